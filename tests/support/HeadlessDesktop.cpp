#include "HeadlessDesktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "ProcessProbe.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Bounds for a broken tool, not timings.
constexpr auto kToolLimit = std::chrono::seconds(30);
// One poll in start may use up kToolLimit on its own, so this is longer and leaves room for
// another.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Debian's own interpreter: the Atspi bindings are its package's, and
// another python3 first on PATH may not have them.
constexpr const char* kPython = "/usr/bin/python3";

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// A tool that is not found keeps its bare name, so the failure shows when it is started;
// missingTool is the place to learn of it beforehand.
std::string tool(const std::string& name) { return findExecutable(name, searchPath()).value_or(name); }

// Success needs an exit status that is present and good; a run that yields no status counts as
// failed.
bool runs(ProcessRequest request) {
    request.timeout = kToolLimit;
    const ProcessResult result = ProcessRunner::system().run(request, {});
    return result.status && result.status->succeeded();
}

}  // namespace

std::string HeadlessDesktop::missingTool() {
    for (const char* name : {"weston", "weston-debug", "dbus-daemon"})
        if (!findExecutable(name, searchPath())) return name;
    // The import is tried for real, since an installed interpreter says nothing about whether the
    // bindings are there.
    ProcessRequest probe;
    probe.launch.executable = kPython;
    probe.launch.arguments = {"-c", "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"};
    probe.launch.environment = currentEnvironment();
    if (!pathExistsNoFollow(kPython) || !runs(probe)) return "Debian's python3 with the Atspi bindings";
    if (!pathExistsNoFollow("/usr/libexec/at-spi-bus-launcher")) return "the accessibility bus (at-spi2-core)";
    return {};
}

// The process id in the socket name keeps the displays of test processes running side by side
// apart. m_busSocket is built from m_folder, so m_folder has to stay declared before it.
HeadlessDesktop::HeadlessDesktop(std::string folder)
    : m_folder(std::move(folder)),
      m_waylandSocket("wayland-test-" + std::to_string(::getpid())),
      m_busSocket(m_folder + "/bus") {}

HeadlessDesktop::~HeadlessDesktop() {
    for (ChildProcess* child : {&m_weston, &m_bus})
        if (child->isActive()) child->terminate();
}

ChildProcess HeadlessDesktop::startLogged(ProcessLaunch launch, const std::string& log) {
    // An older log is emptied, so describe shows only what this run wrote.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ChildProcess child = ProcessRunner::system().start(launch, fd);
    ::close(fd);
    return child;
}

::testing::AssertionResult HeadlessDesktop::start() {
    // The stand-in opener, first on the programs' PATH.
    const std::string opener = m_folder + "/bin/xdg-open";
    createDirectories(m_folder + "/bin");
    const int fd = ::open(opener.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    // Each opening appends one line, so several are kept in order. The folder stands between
    // single quotes in the shell text, so its path must not contain one.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_folder + "/opened'\n";
    // A short write counts as a failure too: half a script would run and note nothing useful.
    const bool written = fd >= 0 && ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    if (fd >= 0) ::close(fd);
    if (!written) return ::testing::AssertionFailure() << "cannot write " << opener;

    // Services the bus starts on demand (the accessibility bus) end with it.
    m_bus = startLogged({.executable = tool("dbus-daemon"),
                         .arguments = {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + m_busSocket},
                         .environment = currentEnvironment()},
                        m_folder + "/dbus-daemon.log");
    // --debug serves the scene graph to weston-debug; the output is larger
    // than the main window's default size, which a smaller one would clamp.
    m_weston = startLogged({.executable = tool("weston"),
                            .arguments = {"--backend=headless-backend.so", "--use-pixman", "--no-config", "--debug",
                                          "--width=1600", "--height=1000", "--socket=" + m_waylandSocket,
                                          "--log=" + m_folder + "/weston.log"},
                            .environment = {"XDG_RUNTIME_DIR=" + m_folder, "PATH=" + searchPath()}},
                           m_folder + "/weston.out");
    // An early exit of either program ends the wait at once instead of using up the limit. The bus
    // is taken as ready when its socket exists, the compositor when it answers a scene graph
    // request.
    const bool up = eventually(
        [&] { return m_bus.hasExited() || m_weston.hasExited() || (pathExistsNoFollow(m_busSocket) && readSceneGraph()); },
        kStartLimit);
    // The wait also ends with true when a program has died, so the exits are asked for again here.
    if (!up || m_bus.hasExited() || m_weston.hasExited())
        return ::testing::AssertionFailure() << "the desktop did not start:\n" << describe();
    return ::testing::AssertionSuccess();
}

std::vector<std::string> HeadlessDesktop::environment(std::vector<std::string> base) const {
    // The old entries go before the new ones are added: with a name listed twice, it would depend
    // on the program which value it sees.
    std::erase_if(base, [](const std::string& entry) {
        // The equals sign makes each prefix match one whole name: "DISPLAY=" does not catch
        // WAYLAND_DISPLAY, which needs its own entry, and "PATH=" leaves longer names that begin
        // with PATH alone.
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=",
                                 "DBUS_SESSION_BUS_ADDRESS=", "PATH="})
            if (entry.starts_with(name)) return true;
        return false;
    });
    base.push_back("XDG_RUNTIME_DIR=" + m_folder);
    base.push_back("WAYLAND_DISPLAY=" + m_waylandSocket);
    base.push_back("QT_QPA_PLATFORM=wayland");
    base.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_busSocket);
    base.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    base.push_back("PATH=" + m_folder + "/bin:" + searchPath());
    // A leak inside Qt's Wayland platform may pass through a graphics
    // driver that Mesa unloads before the leak check: only the full stack
    // names the libraries that tests/lsan.supp holds.
    for (std::string& entry : base)
        if (entry.starts_with("ASAN_OPTIONS=")) entry += ":fast_unwind_on_malloc=0";
    return base;
}

bool HeadlessDesktop::readSceneGraph() const {
    ProcessRequest request;
    request.launch.executable = tool("weston-debug");
    request.launch.arguments = {"scene-graph"};
    request.launch.environment = {"XDG_RUNTIME_DIR=" + m_folder, "WAYLAND_DISPLAY=" + m_waylandSocket};
    request.mergeOutput = false;
    request.timeout = kToolLimit;
    const ProcessResult result = ProcessRunner::system().run(request, {});
    if (!result.status || !result.status->succeeded()) return false;
    // Stored only after a good read, so that describe can still show the last graph when the
    // compositor no longer answers.
    m_lastSceneGraph = result.output;
    return true;
}

std::vector<HeadlessDesktop::Toplevel> HeadlessDesktop::toplevels() const {
    // A failed read gives the same empty list as a desktop without windows; callers that wait
    // simply ask again.
    if (!readSceneGraph()) return {};
    // "View 0 (role xdg_toplevel, PID 42, surface ID 3, top-level window 'Dravik' of lk.norvane.dravik, 0x…):"
    // and below it, indented, its facts: "outputs: 0 (headless) (primary)" once mapped.
    std::vector<Toplevel> windows;
    // Fact lines carry no window name, so they belong to the last view seen. The flag drops at a
    // view of another role or at a new layer, which keeps their outputs from being credited to the
    // previous window.
    bool inToplevel = false;
    std::istringstream lines(m_lastSceneGraph);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("View ") != std::string::npos && line.find(" (role ") != std::string::npos) {
            inToplevel = line.find("(role xdg_toplevel, PID ") != std::string::npos;
            if (!inToplevel) continue;
            Toplevel window;
            // atoi stops at the comma, so "PID 42, surface" gives 42. The role check above has
            // made sure that "PID " is in the line.
            window.pid = std::atoi(line.c_str() + line.find("PID ") + 4);
            const auto title = line.find("top-level window '");
            // The last match is taken because a title may hold the same text: for the title "a' of
            // b" the first match would cut it down to "a".
            const auto of = line.rfind("' of ");
            if (title != std::string::npos && of != std::string::npos && of > title) {
                window.title = line.substr(title + 18, of - title - 18);
                // Searched from behind the title, so a ", 0x" inside the title does no harm.
                // Without an address the application id runs to the end of the line.
                const auto end = line.find(", 0x", of);
                window.appID = line.substr(of + 5, end == std::string::npos ? std::string::npos : end - of - 5);
            }
            windows.push_back(std::move(window));
        } else if (line.starts_with("Layer ")) {
            inToplevel = false;
        } else if (const auto outputs = line.find("outputs: "); inToplevel && outputs != std::string::npos) {
            // An output number means the window is mapped: "outputs: 0 (headless)" gives '0' and
            // true. Other text, or nothing after the colon, leaves it unmapped.
            const char next = outputs + 9 < line.size() ? line[outputs + 9] : '\0';
            windows.back().onOutput = next >= '0' && next <= '9';
        }
    }
    return windows;
}

std::optional<HeadlessDesktop::Toplevel> HeadlessDesktop::windowOf(int pid) const {
    // Windows not yet on an output are passed over; of several mapped ones, the first in scene
    // graph order is returned.
    for (const Toplevel& window : toplevels())
        if (window.pid == pid && window.onOutput) return window;
    return std::nullopt;
}

::testing::AssertionResult HeadlessDesktop::press(int pid, const std::vector<std::string>& names) const {
    // The script gets the process id and then each name as an argument of its own, so names may
    // contain spaces. Two names give a limit of 180 seconds.
    ProcessRequest press;
    press.launch.executable = kPython;
    press.launch.arguments = {DRAVIK_PRESS_BUTTON_SCRIPT, std::to_string(pid)};
    press.launch.arguments.insert(press.launch.arguments.end(), names.begin(), names.end());
    press.launch.environment = environment(currentEnvironment());
    // Each button's own wait is a minute; this bounds a stuck bus.
    press.timeout = std::chrono::seconds(60 * (names.size() + 1));
    const ProcessResult result = ProcessRunner::system().run(press, {});
    if (result.status && result.status->succeeded()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pressing the buttons failed:\n" << result.output;
}

// Empty both when nothing was opened and when the file could not be read.
std::string HeadlessDesktop::opened() const { return readRegularFile(m_folder + "/opened", 1 << 16).value_or(""); }

// The opener's script creates the file again at its next call, so removing it is enough to start
// over.
void HeadlessDesktop::clearOpened() const { removeFile(m_folder + "/opened"); }

std::string HeadlessDesktop::describe() const {
    const auto log = [&](const char* name) {
        return std::string(name) + ":\n" + readRegularFile(m_folder + "/" + name, 1 << 20).value_or("(none)") + "\n";
    };
    return log("weston.log") + log("dbus-daemon.log") + "the last scene graph:\n" + m_lastSceneGraph;
}

}  // namespace dravik::test
