#pragma once

// The one path of every quit: the menus, Ctrl+Q, SIGTERM/SIGINT/SIGHUP, and
// a start without a menu-bar item whose window closes. It asks the delegate,
// and ends the application at once, later, or not at all. Requests that come
// while a quit waits for running work, or once the application is ending,
// are ignored.
//
// Threads: main thread only.

#include <functional>

#include "app/DravikAppDelegate.h"

namespace dravik {

class QuitCoordinator {
public:
    enum class State { running, waiting, ending };

    // `delegate` is not owned and outlives the coordinator; `endApplication`
    // leaves the main loop (the process then tears down and ends).
    QuitCoordinator(DravikAppDelegate& delegate, std::function<void()> endApplication)
        : m_delegate(delegate), m_endApplication(std::move(endApplication)) {}

    void requestQuit();
    State state() const { return m_state; }

private:
    void end();

    DravikAppDelegate& m_delegate;
    std::function<void()> m_endApplication;
    State m_state = State::running;
};

}  // namespace dravik
