#pragma once

// A desktop with no screen for a test to run dravik on as a person's
// desktop would: a Wayland compositor (weston's headless backend, drawing
// with pixman), a session bus of its own, the accessibility bus through
// which the test presses buttons as a screen reader does
// (tests/support/press-button.py, Debian's Atspi bindings), and a stand-in
// for xdg-open that notes what it was asked to open. What the compositor
// itself says of its windows comes from its scene graph, read through
// weston's debug protocol. Everything lives in `folder`, which must be
// private (0700) as a runtime folder is; every program ends with the object.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace dravik::test {

class HeadlessDesktop {
public:
    // A top-level window of the client `pid`, with its title and
    // application id, and whether it is mapped: shown on an output.
    struct Toplevel {
        int pid = 0;
        std::string title;
        std::string appID;
        bool onOutput = false;
    };

    // What is missing of the programs it runs; empty when nothing is.
    static std::string missingTool();

    explicit HeadlessDesktop(std::string folder);
    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // Starts the bus and the compositor and waits until both take clients.
    ::testing::AssertionResult start();

    // The environment of a program on this desktop: `base` without a display,
    // platform, bus or runtime folder of its own, plus this desktop's, with Qt's
    // accessibility on and the stand-in opener first on PATH.
    std::vector<std::string> environment(std::vector<std::string> base) const;

    // The top-level windows the compositor has now.
    std::vector<Toplevel> toplevels() const;
    // The mapped window of `pid`, if it has one now.
    std::optional<Toplevel> windowOf(int pid) const;

    // Presses the push buttons of those names in the program `pid`, one
    // after the other, each once it shows; a failure tells what its tree held.
    ::testing::AssertionResult press(int pid, const std::vector<std::string>& names) const;

    // The addresses the stand-in opener was given, one a line.
    std::string opened() const;
    void clearOpened() const;

    // The compositor's and the bus's logs and the last scene graph, for failures.
    std::string describe() const;

private:
    bool readSceneGraph() const;
    ChildProcess startLogged(ProcessLaunch launch, const std::string& log);

    std::string m_folder;
    std::string m_waylandSocket;
    std::string m_busSocket;
    ChildProcess m_bus;
    ChildProcess m_weston;
    mutable std::string m_lastSceneGraph;
};

}  // namespace dravik::test
