#pragma once

// The welcome sheet shown until onboarding is done: the product in three
// points (scan, review, recover) and two ways on, "Not now" and
// "Scan <volume>" (the default action, Return). It has no close control and
// Escape does not end it: only its two buttons do, through the model.
//
// Threads: main thread only.

#include <QWidget>

#include <memory>

namespace dravik {

class SheetHeading;
class TessikButton;
class WelcomePort;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 560;

    explicit WelcomeView(std::shared_ptr<WelcomePort> port, QWidget* parent = nullptr);
    // Follows the selected volume's name.
    void refresh();

    SheetHeading* heading() const { return m_heading; }
    TessikButton* scanButton() const { return m_scan; }
    TessikButton* notNowButton() const { return m_notNow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<WelcomePort> m_port;
    SheetHeading* m_heading;
    TessikButton* m_scan;
    TessikButton* m_notNow;
};

}  // namespace dravik
