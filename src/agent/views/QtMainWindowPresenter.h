#pragma once

#include "agent/MainWindowPresenter.h"

class QWidget;

namespace dravik {

// The application's top-level windows through Qt. A window can be the main
// window when it is a QMainWindow that is not on its way out (a closed
// window that deletes itself is passed over); the tray menu and dialogs
// never are.
//
// Threads: main thread only.
class QtMainWindowPresenter final : public MainWindowPresenter {
public:
    bool bringMainWindowForward() override;
    void activate() override;

private:
    static QWidget* firstMainWindow(bool shownOnly);
};

}  // namespace dravik
