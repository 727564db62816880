// The Debian package, built as the README says (the release preset and
// cpack), checked as Debian checks packages, and, as root, installed with
// apt-get, used as a person does and removed again without a trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessDesktop.h"
#include "InstalledLayout.h"
#include "MissingTool.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "core/PreferencesStore.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

// Bounds for a broken build or tool, not timings: a cold release build on
// a small machine takes many minutes.
constexpr auto kBuildLimit = std::chrono::minutes(50);
constexpr auto kToolLimit = std::chrono::minutes(10);
constexpr auto kWaitLimit = std::chrono::seconds(120);

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// The environment this program was started with, before its test main
// pointed HOME and the XDG folders at a private folder: the package is
// built as the person's own build would be, with their compiler cache.
std::vector<std::string> startingEnvironment() {
    std::ifstream in("/proc/self/environ", std::ios::binary);
    std::vector<std::string> environment;
    for (std::string entry; std::getline(in, entry, '\0');)
        if (!entry.empty()) environment.push_back(entry);
    return environment;
}

ProcessResult run(const std::string& program, std::vector<std::string> arguments,
                  std::chrono::nanoseconds limit = kToolLimit, std::vector<std::string> environment = currentEnvironment(),
                  std::optional<std::string> input = std::nullopt) {
    ProcessRequest request;
    request.launch.executable = findExecutable(program, searchPath()).value_or(program);
    request.launch.arguments = std::move(arguments);
    request.launch.environment = std::move(environment);
    request.launch.workingDirectory = DRAVIK_SOURCE_DIR;
    request.mergeOutput = !input.has_value();
    request.input = std::move(input);
    request.timeout = limit;
    return ProcessRunner::system().run(request, {});
}

bool succeeded(const ProcessResult& result) { return result.status && result.status->succeeded(); }

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Holds `path` locked (flock) while it lives: one build in a source tree,
// one package installed on the machine at a time.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The tools the package is built and checked with; empty when all are there.
std::string missingPackageTool() {
    for (const char* name : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli", "desktop-file-validate"})
        if (!findExecutable(name, searchPath())) return name;
    return {};
}

std::string packagePath() {
    return std::string(DRAVIK_SOURCE_DIR) + "/build/release/dravik_" + DRAVIK_VERSION + "_" +
           trimmed(run("dpkg", {"--print-architecture"}).output) + ".deb";
}

// Builds the package of this source tree into build/release with the
// README's three commands (quick when the tree is up to date).
::testing::AssertionResult buildPackage() {
    HeldLock lock(std::string(DRAVIK_SOURCE_DIR) + "/build/.release-package.lock");
    if (!lock.held()) return ::testing::AssertionFailure() << "cannot lock the release build";
    const std::vector<std::vector<std::string>> steps = {
        {CMAKE_COMMAND, "--preset", "release"},
        {CMAKE_COMMAND, "--build", "--preset", "release"},
        {CPACK_COMMAND, "--preset", "release"},
    };
    for (const auto& step : steps) {
        const ProcessResult result =
            run(step.front(), {step.begin() + 1, step.end()}, kBuildLimit, startingEnvironment());
        if (!succeeded(result)) {
            std::string command;
            for (const auto& word : step) command += word + " ";
            return ::testing::AssertionFailure() << command << "failed:\n" << result.output;
        }
    }
    if (!pathExistsNoFollow(packagePath())) return ::testing::AssertionFailure() << "no " << packagePath();
    return ::testing::AssertionSuccess();
}

// The MCP handshake of a client with `program mcp`: initialize, the
// initialized notification, the list of tools.
void expectHandshake(const std::string& program) {
    const std::string input =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
        R"("clientInfo":{"name":"package-test","version":"1"}}})" "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";
    const ProcessResult result = run(program, {"mcp"}, kToolLimit, currentEnvironment(), input);
    ASSERT_TRUE(succeeded(result)) << result.errorOutput;
    std::istringstream lines(result.output);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << result.errorOutput;
    const Json initialized = json::parse(line);
    EXPECT_EQ(initialized["id"], 1);
    EXPECT_EQ(initialized["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(initialized["result"]["serverInfo"]["name"], "dravik");
    EXPECT_EQ(initialized["result"]["serverInfo"]["version"], DRAVIK_VERSION);
    ASSERT_TRUE(std::getline(lines, line)) << result.output;
    const Json tools = json::parse(line);
    EXPECT_EQ(tools["id"], 2);
    EXPECT_EQ(tools["result"]["tools"].size(), 9u) << line;
    EXPECT_FALSE(std::getline(lines, line)) << "an answer to the notification: " << line;
}

// The value of `key` in the main group of a desktop entry.
std::string entryValue(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

TEST(Package, IsBuiltWithItsFilesItsDependenciesAndNoMaintainerScripts) {
    if (const std::string missing = missingPackageTool(); !missing.empty())
        DRAVIK_SKIP_MISSING_TOOL() << missing << " is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(buildPackage());
    const std::string deb = packagePath();
    const auto status = statFollow(deb);
    ASSERT_TRUE(status);
    std::cout << "package: " << deb << ", " << status->size << " bytes\n";
    RecordProperty("package_bytes", std::to_string(status->size));

    const auto field = [&](const char* name) { return trimmed(run("dpkg-deb", {"--field", deb, name}).output); };
    EXPECT_EQ(field("Package"), "dravik");
    EXPECT_EQ(field("Version"), DRAVIK_VERSION);
    const std::string depends = field("Depends");
    for (const char* library : {"qt6-wayland", "libqt6widgets6", "libqt6svg6", "libc6", "libsystemd0"})
        EXPECT_NE((", " + depends + ",").find(", " + std::string(library)), std::string::npos) << library << " in " << depends;

    test::TempTree tree;
    // Nothing runs at install or removal: the control part holds only its
    // description and the files' checksums.
    ASSERT_TRUE(succeeded(run("dpkg-deb", {"--control", deb, tree.path("control")})));
    EXPECT_EQ(test::filesUnder(tree.path("control")), (std::vector<std::string>{"control", "md5sums"}));

    ASSERT_TRUE(succeeded(run("dpkg-deb", {"--extract", deb, tree.path("root")})));
    std::vector<std::string> expected;
    for (const std::string& file : test::installedFiles()) expected.push_back("usr/" + file);
    EXPECT_EQ(test::filesUnder(tree.path("root")), expected);

    const std::string share = tree.path("root/usr/share/");
    const std::string id = test::kApplicationID;
    const ProcessResult entryCheck = run("desktop-file-validate", {share + "applications/" + id + ".desktop"});
    EXPECT_TRUE(succeeded(entryCheck) && entryCheck.output.empty()) << entryCheck.output;
    const ProcessResult metadataCheck = run("appstreamcli", {"validate", "--no-net", share + "metainfo/" + id + ".metainfo.xml"});
    EXPECT_TRUE(succeeded(metadataCheck)) << metadataCheck.output;
    // The launcher starts the program on PATH and shows the icon by the
    // id, and its window (the class Qt gives X11 windows, the application
    // id on Wayland) is matched to it.
    const std::string entry = readRegularFile(share + "applications/" + id + ".desktop", 1 << 16).value_or("");
    EXPECT_EQ(entryValue(entry, "Exec"), "dravik");
    EXPECT_EQ(entryValue(entry, "Icon"), id);
    EXPECT_EQ(entryValue(entry, "StartupWMClass"), "Dravik");

    const ProcessResult lint = run("lintian", {"--no-tag-display-limit", deb});
    std::cout << "lintian:\n" << lint.output;
    std::istringstream lines(lint.output);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with("E: ")) << line;

    // The packed program runs where it was unpacked, without being installed.
    expectHandshake(tree.path("root/usr/bin/dravik"));
}

// Removes the package on every way out of the test that installed it.
struct InstalledPackage {
    ~InstalledPackage() {
        if (installed) run("dpkg", {"--purge", "dravik"});
    }
    bool installed = false;
};

// The package's state as dpkg abbreviates it ("ii": installed); empty when
// dpkg keeps no record of it.
std::string packageStatus() {
    ProcessRequest query;
    query.launch = {.executable = findExecutable("dpkg-query", searchPath()).value_or("dpkg-query"),
                    .arguments = {"--show", "--showformat=${db:Status-Abbrev}", "dravik"},
                    .environment = currentEnvironment()};
    query.mergeOutput = false;
    query.timeout = kToolLimit;
    return trimmed(ProcessRunner::system().run(query, {}).output);
}

TEST(Package, InstallsWithAptRunsFromTheSystemAndIsRemovedWithoutATrace) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    std::string missing = missingPackageTool();
    if (missing.empty()) missing = test::HeadlessDesktop::missingTool();
    if (missing.empty() && !findExecutable("apt-get", searchPath())) missing = "apt-get";
    if (!missing.empty()) DRAVIK_SKIP_MISSING_TOOL() << missing << " is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(buildPackage());

    // One package on the machine at a time, whichever source tree it comes from.
    HeldLock machine("/run/lock/dravik-package-test.lock");
    ASSERT_TRUE(machine.held());
    // A person's own installation is not this test's to replace.
    ASSERT_NE(packageStatus().substr(0, 2), "ii") << "a dravik package is already installed on this machine";
    InstalledPackage package;
    std::vector<std::string> apt = currentEnvironment();
    apt.push_back("DEBIAN_FRONTEND=noninteractive");
    const ProcessResult installed = run("apt-get", {"install", "--yes", "--no-install-recommends", packagePath()}, kToolLimit, apt);
    package.installed = true;
    ASSERT_TRUE(succeeded(installed)) << installed.output;
    ASSERT_EQ(packageStatus(), "ii");
    std::vector<std::string> owned;
    {
        std::istringstream lines(run("dpkg", {"--listfiles", "dravik"}).output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line != "/.") owned.push_back(line);
    }
    for (const std::string& file : test::installedFiles())
        EXPECT_NE(std::find(owned.begin(), owned.end(), "/usr/" + file), owned.end()) << file;

    expectHandshake("/usr/bin/dravik");

    // Offscreen for a few seconds: it starts, serves later starts and ends cleanly.
    test::TempTree tree;
    {
        std::vector<std::string> environment = currentEnvironment();
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        const std::string log = tree.root() + "/offscreen.log";
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ChildProcess dravik = ProcessRunner::system().start({.executable = "/usr/bin/dravik", .environment = environment}, fd);
        ::close(fd);
        const std::string socket = *Paths::runtimeDirectory() + "/lk.norvane.dravik/instance.socket";
        ASSERT_TRUE(test::eventually([&] { return pathExistsNoFollow(socket); }, kWaitLimit))
            << readRegularFile(log, 1 << 20).value_or("");
        // The build tree's copy hands over to the installed one and ends.
        ProcessRequest second;
        second.launch = {.executable = DRAVIK_EXECUTABLE, .environment = environment};
        second.timeout = kWaitLimit;
        EXPECT_TRUE(succeeded(ProcessRunner::system().run(second, {})));
        EXPECT_EQ(dravik.waitForExit(std::chrono::seconds(3)), ChildWait::timedOut);
        ASSERT_EQ(::kill(dravik.pid(), SIGTERM), 0);
        ASSERT_EQ(dravik.waitForExit(kWaitLimit), ChildWait::exited);
        EXPECT_EQ(dravik.reap(), (ExitStatus{ExitStatus::Kind::exited, 0})) << readRegularFile(log, 1 << 20).value_or("");
    }

    // On a Wayland desktop its window is the launcher's (the compositor
    // sees the entry's id), and it opens its installed privacy notice.
    {
        AppPreferences preferences;
        preferences.completedOnboarding = true;
        preferences.lastSection = AppSection::settings;
        PreferencesStore().save(preferences);
        test::HeadlessDesktop desktop(*Paths::runtimeDirectory());
        ASSERT_TRUE(desktop.start());
        const std::string log = tree.root() + "/wayland.log";
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ChildProcess dravik = ProcessRunner::system().start(
            {.executable = "/usr/bin/dravik", .environment = desktop.environment(currentEnvironment())}, fd);
        ::close(fd);
        std::optional<test::HeadlessDesktop::Toplevel> window;
        ASSERT_TRUE(test::eventually([&] { return (window = desktop.windowOf(dravik.pid())).has_value(); }, kWaitLimit))
            << desktop.describe() << "\ndravik:\n" << readRegularFile(log, 1 << 20).value_or("");
        EXPECT_EQ(window->appID, test::kApplicationID);
        ASSERT_TRUE(desktop.press(dravik.pid(), {"View privacy notice"}));
        ASSERT_TRUE(test::eventually([&] { return !desktop.opened().empty(); }, kWaitLimit));
        EXPECT_EQ(desktop.opened(), "file:///usr/share/dravik/Privacy.md\n");
        ASSERT_EQ(::kill(dravik.pid(), SIGTERM), 0);
        ASSERT_EQ(dravik.waitForExit(kWaitLimit), ChildWait::exited);
        EXPECT_EQ(dravik.reap(), (ExitStatus{ExitStatus::Kind::exited, 0})) << readRegularFile(log, 1 << 20).value_or("");
    }

    const ProcessResult removed = run("apt-get", {"remove", "--yes", "dravik"}, kToolLimit, apt);
    ASSERT_TRUE(succeeded(removed)) << removed.output;
    package.installed = false;
    // No state of it is kept (it has no configuration files), and of what
    // it owned only folders that other packages share are left.
    EXPECT_EQ(packageStatus(), "");
    for (const std::string& path : owned) {
        const auto status = statNoFollow(path);
        if (!status) continue;
        EXPECT_EQ(status->type, FileType::directory) << path << " is left behind";
        EXPECT_TRUE(succeeded(run("dpkg-query", {"--search", path}))) << path << " is left and no other package owns it";
    }
}

}  // namespace
}  // namespace dravik
