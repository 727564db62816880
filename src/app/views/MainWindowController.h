#pragma once

// Finds or builds the main window, shows it and brings it forward: the one
// opener used by the menu-bar menu, a second start, notification clicks and
// the agent bridge.
//
// Threads: main thread only.

#include <QPointer>

#include <functional>
#include <optional>

#include "app/views/MainWindow.h"
#include "core/AppSection.h"

namespace dravik {

class MainWindowController {
public:
    struct Callbacks {
        // The window came on screen (each time it is shown after being hidden or built).
        std::function<void()> appeared;
        // The window was closed (and is gone).
        std::function<void()> closed;
        // Chooses a page before the window shows.
        std::function<void(AppSection)> selectSection;
        // Builds the content of a new window; the window keeps its backdrop when empty.
        std::function<QWidget*(MainWindow& window)> makeContent;
    };

    explicit MainWindowController(Callbacks callbacks);
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    void show(std::optional<AppSection> section = std::nullopt);
    // The window on show; null when none is open.
    MainWindow* window() const { return m_window; }
    // Closes the window without asking anything of the application.
    void close();

private:
    Callbacks m_callbacks;
    QPointer<MainWindow> m_window;
};

}  // namespace dravik
