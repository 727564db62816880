#pragma once

namespace dravik {

// The application's windows as the agent bridge brings them forward. There
// is no activation policy on Linux: a "regular" application is one whose
// main window exists and shows (the tray icon stays either way).
//
// Threads: main thread only.
class MainWindowPresenter {
public:
    virtual ~MainWindowPresenter() = default;
    // Brings the first window that can be the main window to the front and
    // gives it focus; false when there is none.
    virtual bool bringMainWindowForward() = 0;
    // Asks the desktop to give the application focus. A window manager may
    // refuse (focus-stealing prevention, Wayland without a token): the
    // window still shows.
    virtual void activate() = 0;
};

}  // namespace dravik
