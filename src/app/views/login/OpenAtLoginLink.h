#pragma once

// The Drive Health page's "Turn on Open at login in Settings" link, shown
// only while the application does not open at login. The status is read
// again every time it comes on screen.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>

#include "app/login/OpenAtLoginPresentation.h"
#include "core/Observable.h"

namespace dravik {

class TessikLinkButton;

class OpenAtLoginLink : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<OpenAtLoginLinkPresentation()> present{};
        std::function<void()> openSettings{};
        std::function<void()> refreshStatus{};
        std::function<Observation(std::function<void()> changed)> observe{};
    };

    explicit OpenAtLoginLink(Callbacks callbacks, QWidget* parent = nullptr);

    void apply();
    TessikLinkButton* button() const { return m_button; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Callbacks m_callbacks;
    TessikLinkButton* m_button;
    Observation m_observation;
};

}  // namespace dravik
