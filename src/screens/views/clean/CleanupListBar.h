#pragma once

#include <QWidget>

#include <memory>

#include "screens/clean/CleanPort.h"
#include "screens/clean/CleanupListBarPresentation.h"

class QShortcut;

namespace dravik {

class Clock;
class DesignLabel;
class ModelChangeRelay;
class TessikButton;
class CleanModelAdapter;
class TessikLinkButton;
class TessikModel;

// The selection bar: how much is in the cleanup and how it came about, "Remove
// all" and "Review cleanup" (also Ctrl+Return). One accessible group, "Cleanup".
class CleanupListBar : public QWidget {
    Q_OBJECT
public:
    explicit CleanupListBar(CleanPort& model, QWidget* parent = nullptr);
    void setPresentation(const CleanupListBarPresentation& p);

    QString title() const;
    QString detail() const;
    TessikLinkButton* removeAllButton() const { return m_removeAll; }
    TessikButton* reviewButton() const { return m_review; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CleanPort& m_model;
    DesignLabel* m_title;
    DesignLabel* m_detail;
    TessikLinkButton* m_removeAll;
    TessikButton* m_review;
    QShortcut* m_shortcut;
    QShortcut* m_keypadShortcut;
};

// The bottom inset of a page that holds the selection bar on its frosted
// background, in the page column, 10 points above and below; it takes no
// room while the bar is hidden. `always`: the Clean page's rule; otherwise
// the rule for other pages. Follows the model by itself.
class CleanupListBarInset : public QWidget {
    Q_OBJECT
public:
    CleanupListBarInset(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock, bool always,
                        QWidget* parent = nullptr);
    ~CleanupListBarInset() override;

    CleanupListBar* bar() const { return m_bar; }
    // Reads the model again (the relay calls it once per event-loop turn).
    void refresh();

private:
    std::unique_ptr<CleanModelAdapter> m_port;
    std::unique_ptr<ModelChangeRelay> m_relay;
    bool m_always;
    CleanupListBar* m_bar;
};

// The inset for a page that lets the person add items (`always` false:
// shown once the person changed the selection).
CleanupListBarInset* cleanupListBar(bool always, std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock,
                                    QWidget* parent = nullptr);

}  // namespace dravik
