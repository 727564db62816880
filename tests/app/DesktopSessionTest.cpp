// The built dravik on a real X server with a window manager and a tray host,
// driven as a person does with the mouse and the keyboard. Offscreen Qt has
// no tray and no window manager, so what happens to the tray menu once the
// window is gone shows only here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FakeNotificationServer.h"
#include "MissingTool.h"
#include "ProcessProbe.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

// Bounds for a broken build or a stuck tool, not timings.
constexpr auto kToolLimit = std::chrono::seconds(30);
constexpr auto kWaitLimit = std::chrono::seconds(90);

struct Window {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
    bool isMainWindow() const { return width >= 600 && height >= 400; }
    bool isTrayIcon() const { return width <= 64 && height <= 64; }
};

class Desktop {
public:
    explicit Desktop(test::TempTree& tree) : m_tree(tree) {}
    // The tray host is the window manager's child, in its process group.
    ~Desktop() {
        for (ChildProcess* child : {&m_dravik, &m_openbox, &m_xvfb})
            if (child->isActive()) child->terminate();
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The first of `names` that is not on PATH; empty when all are there.
    static std::string missingTool(const std::vector<std::string>& names) {
        const char* path = std::getenv("PATH");
        for (const std::string& name : names)
            if (!findExecutable(name, path ? path : "")) return name;
        return {};
    }

    static std::string tool(const std::string& name) {
        const char* path = std::getenv("PATH");
        return findExecutable(name, path ? path : "").value_or(name);
    }

    // Starts Xvfb on a free display, then the window manager, which starts
    // the tray host once it is up (a panel mapped while the manager still
    // starts may stay unmapped); false, with the logs, when one does not come.
    ::testing::AssertionResult start() {
        // Display numbers from a base of this process's own, away from the
        // low ones other X servers on the machine take.
        const int base = 200 + static_cast<int>(::getpid() % 500);
        const std::string log = m_tree.root() + "/xvfb.log";
        for (int n = base; n < base + 20 && m_display.empty(); ++n) {
            const std::string number = std::to_string(n);
            // Ready once it writes its number back, on a line of its own
            // among its messages; it ends at once when the display is taken.
            // Without -noreset the server resets whenever its last client
            // leaves: a client that connects meanwhile (the window manager
            // after a probe of ours) is refused.
            m_xvfb = startLogged({tool("Xvfb"), ":" + number, "-displayfd", "1", "-noreset", "-screen", "0",
                                  "1600x1000x24", "-nolisten", "tcp"},
                                 log, {});
            const auto ready = [&] {
                std::istringstream lines(readRegularFile(log, 1 << 16).value_or(""));
                for (std::string line; std::getline(lines, line);)
                    if (line == number) return true;
                return false;
            };
            test::eventually([&] { return ready() || m_xvfb.hasExited(); }, kWaitLimit);
            if (ready() && !m_xvfb.hasExited())
                m_display = ":" + number;
            else
                m_xvfb.terminate();
        }
        if (m_display.empty()) return ::testing::AssertionFailure() << "no X server started:\n" << logOf("xvfb.log");
        // Its number written, the server may still refuse the first of two
        // clients that connect at once: one client of ours gets through
        // before the manager and our probes race for it.
        if (!test::eventually([&] { return !run("xdotool", {"getdisplaygeometry"}).empty(); }, kWaitLimit))
            return ::testing::AssertionFailure() << "the X server on " << m_display << " took no client:\n"
                                                 << logOf("xvfb.log");
        m_openbox = startLogged({tool("openbox"), "--startup",
                                 tool("trayer") + " --edge top --align right --widthtype pixel --width 120 "
                                                  "--heighttype pixel --height 30"},
                                m_tree.root() + "/openbox.log", {});
        // The manager is up once it names itself on the root window; the
        // tray host, once its panel shows.
        if (!test::eventually([&] { return run("wmctrl", {"-m"}).find("Name: Openbox") != std::string::npos; },
                              kWaitLimit) ||
            !test::eventually([&] { return panel().has_value(); }, kWaitLimit))
            return ::testing::AssertionFailure() << "the manager or the tray host did not show on " << m_display
                                                 << ":\n" << logOf("openbox.log") << "\nXvfb:\n" << logOf("xvfb.log");
        return ::testing::AssertionSuccess();
    }

    // Starts the built dravik on the display, as a plain start.
    void startDravik() {
        std::vector<std::string> environment;
        for (const std::string& entry : currentEnvironment())
            if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("DISPLAY=")) environment.push_back(entry);
        environment.push_back("QT_QPA_PLATFORM=xcb");
        m_dravik = startLogged({DRAVIK_EXECUTABLE}, m_tree.root() + "/dravik.log", std::move(environment));
    }

    ChildProcess& dravik() { return m_dravik; }
    std::string logOf(const std::string& name) const {
        return readRegularFile(m_tree.root() + "/" + name, 1 << 20).value_or("(no log)");
    }

    // dravik's visible windows.
    std::vector<Window> dravikWindows() {
        std::vector<Window> windows;
        for (const std::string& id : search({"--onlyvisible", "--classname", "^dravik$"}))
            if (const Window w = geometry(id); w.width > 0) windows.push_back(w);
        return windows;
    }
    // The tray host's panel.
    std::optional<Window> panel() {
        for (const std::string& id : search({"--onlyvisible", "--classname", "^panel$"}))
            if (const Window w = geometry(id); w.width > 0 && w.height > 0) return w;
        return std::nullopt;
    }
    std::optional<Window> mainWindow() { return first([](const Window& w) { return w.isMainWindow(); }); }
    // The icon once the tray host has embedded it: mapped, of some size,
    // inside the panel.
    std::optional<Window> trayIcon() {
        const std::optional<Window> host = panel();
        if (!host) return std::nullopt;
        return first([&](const Window& w) {
            return w.isTrayIcon() && w.height > 0 && w.x >= host->x && w.y >= host->y &&
                   w.x + w.width <= host->x + host->width && w.y + w.height <= host->y + host->height;
        });
    }
    // An open menu: a window of dravik's that is neither the icon, a tooltip nor the main window.
    std::optional<Window> menu() {
        return first([](const Window& w) { return !w.isTrayIcon() && !w.isMainWindow() && w.height > 40; });
    }

    // What a failure message shows: dravik's windows, the active one, its log.
    std::string describe() {
        std::ostringstream out;
        out << "dravik's windows:";
        for (const Window& w : dravikWindows()) out << " " << w.id << " " << w.width << "x" << w.height << "+" << w.x << "+" << w.y;
        out << "; active: " << xdotool({"getactivewindow"}) << "dravik's log:\n" << logOf("dravik.log");
        return out.str();
    }

    std::string xdotool(std::vector<std::string> arguments) { return run("xdotool", std::move(arguments)); }
    // Runs an X client on the display to its end; its standard output.
    std::string run(const std::string& name, std::vector<std::string> arguments) {
        ProcessRequest request;
        request.launch.executable = tool(name);
        request.launch.arguments = std::move(arguments);
        request.launch.environment = {"DISPLAY=" + m_display, "PATH=/usr/bin:/bin"};
        request.mergeOutput = false;
        request.timeout = kToolLimit;
        return ProcessRunner::system().run(request, {}).output;
    }
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW).
    void closeThroughTheWindowManager(const std::string& id) { run("wmctrl", {"-i", "-c", id}); }
    // Moves the pointer onto the window and waits until it is there before
    // the click, so that the press lands on the window under it.
    void click(const Window& w) {
        const std::string x = std::to_string(w.x + w.width / 2), y = std::to_string(w.y + w.height / 2);
        xdotool({"mousemove", "--sync", x, y});
        xdotool({"click", "1"});
    }

private:
    std::vector<std::string> search(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "search");
        std::vector<std::string> ids;
        std::istringstream lines(xdotool(std::move(arguments)));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }
    Window geometry(const std::string& id) {
        Window w{id};
        std::istringstream lines(xdotool({"getwindowgeometry", "--shell", id}));
        for (std::string entry; std::getline(lines, entry);) {
            const auto equals = entry.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = entry.substr(0, equals);
            const int value = std::atoi(entry.c_str() + equals + 1);
            if (key == "X") w.x = value;
            if (key == "Y") w.y = value;
            if (key == "WIDTH") w.width = value;
            if (key == "HEIGHT") w.height = value;
        }
        return w;
    }
    template <class Predicate>
    std::optional<Window> first(Predicate predicate) {
        for (const Window& w : dravikWindows())
            if (predicate(w)) return w;
        return std::nullopt;
    }
    ChildProcess startLogged(std::vector<std::string> argv, const std::string& log, std::vector<std::string> environment) {
        if (environment.empty()) environment = {"HOME=" + m_tree.root(), "PATH=/usr/bin:/bin"};
        if (!m_display.empty()) environment.push_back("DISPLAY=" + m_display);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ProcessLaunch launch;
        launch.executable = argv.front();
        launch.arguments.assign(argv.begin() + 1, argv.end());
        launch.environment = std::move(environment);
        ChildProcess child = ProcessRunner::system().start(launch, fd);
        ::close(fd);
        return child;
    }

    test::TempTree& m_tree;
    std::string m_display;
    ChildProcess m_xvfb, m_openbox, m_dravik;
};

// Start, close the window, open the tray menu, reopen the window from it,
// quit from it.
TEST(DesktopSession, TheTrayMenuWorksWithTheWindowClosedReopensItAndQuits) {
    const std::string missing = Desktop::missingTool({"Xvfb", "openbox", "trayer", "xdotool", "wmctrl"});
    if (!missing.empty())
        DRAVIK_SKIP_MISSING_TOOL() << missing << " is not installed (scripts/setup.sh installs xvfb, openbox, trayer, "
                                                 "xdotool and wmctrl)";
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    test::FakeNotificationServer notifications;
    ASSERT_TRUE(notifications.serving());
    test::TempTree tree;
    Desktop desktop(tree);
    ASSERT_TRUE(desktop.start());
    desktop.startDravik();
    const auto shown = [&] { return desktop.mainWindow().has_value() && desktop.trayIcon().has_value(); };
    ASSERT_TRUE(test::eventually(shown, kWaitLimit)) << desktop.describe();

    // Closed by the window manager, as its close button does (a key binding
    // of the manager would race with its grabs after a keyboard change).
    desktop.closeThroughTheWindowManager(desktop.mainWindow()->id);
    ASSERT_TRUE(test::eventually([&] { return !desktop.mainWindow(); }, kWaitLimit)) << desktop.describe();
    EXPECT_FALSE(desktop.dravik().hasExited()) << desktop.describe();

    // The menu opens from the icon and stays open to be used: the last
    // items are "Open Dravik", a separator and "Quit Dravik".
    std::optional<Window> icon;
    ASSERT_TRUE(test::eventually([&] { return (icon = desktop.trayIcon()).has_value(); }, kWaitLimit))
        << desktop.describe();
    desktop.click(*icon);
    ASSERT_TRUE(test::eventually([&] { return desktop.menu().has_value(); }, kWaitLimit))
        << "the tray menu did not open with the window closed\n" << desktop.describe();
    desktop.xdotool({"key", "Up", "Up", "Return"});
    ASSERT_TRUE(test::eventually([&] { return desktop.mainWindow().has_value(); }, kWaitLimit))
        << "Open Dravik did not bring the window back\n" << desktop.describe();
    EXPECT_FALSE(desktop.menu());

    ASSERT_TRUE(test::eventually([&] { return (icon = desktop.trayIcon()).has_value(); }, kWaitLimit))
        << desktop.describe();
    desktop.click(*icon);
    ASSERT_TRUE(test::eventually([&] { return desktop.menu().has_value(); }, kWaitLimit)) << desktop.describe();
    desktop.xdotool({"key", "Up", "Return"});
    ASSERT_EQ(desktop.dravik().waitForExit(kWaitLimit), ChildWait::exited) << "Quit Dravik did not end it\n"
                                                                            << desktop.describe();
    EXPECT_EQ(desktop.dravik().reap(), (ExitStatus{ExitStatus::Kind::exited, 0})) << desktop.logOf("dravik.log");
}

}  // namespace
}  // namespace dravik
