// The built dravik installed into a prefix as `cmake --install` lays it
// out, beside the copy in the build tree: each finds the files it was
// installed with from where it lies, however it is started, and the two
// keep to one running instance between them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "HeadlessDesktop.h"
#include "InstalledLayout.h"
#include "MissingTool.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "agent/AgentMailbox.h"
#include "core/PreferencesStore.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

// Bounds for a broken build or tool, not timings.
constexpr auto kRunLimit = std::chrono::seconds(120);
constexpr auto kWaitLimit = std::chrono::seconds(120);

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

ProcessResult runTool(const std::string& program, std::vector<std::string> arguments) {
    ProcessRequest request;
    request.launch.executable = findExecutable(program, searchPath()).value_or(program);
    request.launch.arguments = std::move(arguments);
    request.launch.environment = currentEnvironment();
    request.timeout = kRunLimit;
    return ProcessRunner::system().run(request, {});
}

bool succeeded(const ProcessResult& result) { return result.status && result.status->succeeded(); }

// The build tree's files installed under `prefix`, as a person does.
::testing::AssertionResult install(const std::string& prefix) {
    const ProcessResult result = runTool(CMAKE_COMMAND, {"--install", DRAVIK_BINARY_DIR, "--prefix", prefix});
    if (succeeded(result)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cmake --install failed:\n" << result.output;
}

std::string logOf(const std::string& path) { return readRegularFile(path, 1 << 20).value_or("(no log)"); }

// A start of dravik as a person makes it, its output kept in `log`.
ChildProcess start(ProcessLaunch launch, const std::string& log) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ChildProcess child = ProcessRunner::system().start(launch, fd);
    ::close(fd);
    return child;
}

// Ends a running dravik as the desktop does at log-out, and tells how it ended.
::testing::AssertionResult endsCleanly(ChildProcess& child, const std::string& log) {
    if (::kill(child.pid(), SIGTERM) != 0) return ::testing::AssertionFailure() << "it is gone:\n" << logOf(log);
    if (child.waitForExit(kWaitLimit) != ChildWait::exited)
        return ::testing::AssertionFailure() << "it did not end:\n" << logOf(log);
    const ExitStatus status = child.reap();
    const std::string output = logOf(log);
    if (status != ExitStatus{ExitStatus::Kind::exited, 0} || output.find("Sanitizer") != std::string::npos ||
        output.find("runtime error") != std::string::npos)
        return ::testing::AssertionFailure() << "it ended with status " << status.value << ":\n" << output;
    return ::testing::AssertionSuccess();
}

TEST(InstalledCopy, APrefixWithSpacesHoldsEveryFileWhereTheDesktopLooks) {
    test::TempTree tree;
    const std::string prefix = tree.root() + "/a prefix/with spaces";
    ASSERT_TRUE(install(prefix));
    EXPECT_EQ(test::filesUnder(prefix), test::installedFiles());

    const auto program = statFollow(prefix + "/bin/dravik");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->mode & 0111, 0111u);
    const std::string icons = prefix + "/share/icons/hicolor/";
    for (const int size : test::kIconSizes) {
        const std::string side = std::to_string(size);
        EXPECT_EQ(test::pngSize(icons + side + "x" + side + "/apps/" + test::kApplicationID + ".png"),
                  std::pair(size, size))
            << size;
    }
    const std::string svg = readRegularFile(icons + "scalable/apps/" + test::kApplicationID + ".svg", 1 << 20).value_or("");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_EQ(readRegularFile(prefix + "/share/dravik/Privacy.md", 1 << 20),
              readRegularFile(std::string(DRAVIK_SOURCE_DIR) + "/data/Privacy.md", 1 << 20));
}

// Started from the build tree, from the installed prefix by a relative
// path and through a link to it, dravik maps its window on Wayland with
// the desktop entry's id, and "View privacy notice" opens the notice that
// copy was built or installed with.
TEST(InstalledCopy, EachCopyOpensItsOwnPrivacyNoticeHoweverItIsStarted) {
#ifdef __SANITIZE_THREAD__
    // Under Wayland Qt unloads the X11 libraries it probed, and ThreadSanitizer
    // ends a process that unloads a library its suppressions name.
    GTEST_SKIP() << "ThreadSanitizer cannot follow the application under the Wayland compositor";
#endif
    if (const std::string missing = test::HeadlessDesktop::missingTool(); !missing.empty())
        DRAVIK_SKIP_MISSING_TOOL() << missing << " is not installed (scripts/setup.sh installs it)";
    test::TempTree tree;
    const std::string prefix = tree.root() + "/a prefix/usr";
    ASSERT_TRUE(install(prefix));
    tree.symlink(prefix + "/bin/dravik", "links/dravik");
    // Straight to Settings, the welcome done.
    AppPreferences preferences;
    preferences.completedOnboarding = true;
    preferences.lastSection = AppSection::settings;
    PreferencesStore().save(preferences);
    test::HeadlessDesktop desktop(*Paths::runtimeDirectory());
    ASSERT_TRUE(desktop.start());
    const std::vector<std::string> environment = desktop.environment(currentEnvironment());

    const std::string built = DRAVIK_EXECUTABLE;
    const std::string installedNotice = prefix + "/share/dravik/Privacy.md";
    const struct {
        const char* name;
        ProcessLaunch launch;
        std::string notice;
        std::string program;  // where it knows it lies
    } starts[] = {
        {"the build tree's copy", {.executable = built, .environment = environment},
         built.substr(0, built.rfind("/app/")) + "/share/dravik/Privacy.md", built},
        {"the installed copy by a relative path",
         {.executable = "/bin/sh", .arguments = {"-c", "cd \"$0\" && exec ./bin/dravik", prefix}, .environment = environment},
         installedNotice, prefix + "/bin/dravik"},
        {"the installed copy through a link", {.executable = tree.path("links/dravik"), .environment = environment},
         installedNotice, prefix + "/bin/dravik"},
    };
    const AgentMailbox mailbox = AgentMailbox::standard();
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        desktop.clearOpened();
        const std::string log = tree.root() + "/dravik.log";
        ChildProcess dravik = start(s.launch, log);
        std::optional<test::HeadlessDesktop::Toplevel> window;
        ASSERT_TRUE(test::eventually([&] { return (window = desktop.windowOf(dravik.pid())).has_value(); }, kWaitLimit))
            << desktop.describe() << "\ndravik:\n" << logOf(log);
        EXPECT_EQ(window->appID, test::kApplicationID);
        EXPECT_EQ(window->title, "Dravik");
        ASSERT_TRUE(desktop.press(dravik.pid(), {"View privacy notice"})) << logOf(log);
        ASSERT_TRUE(test::eventually([&] { return !desktop.opened().empty(); }, kWaitLimit)) << logOf(log);
        EXPECT_EQ(desktop.opened(), Workspace::fileURL(s.notice) + "\n");
        // What it tells agents of itself is its real place, however it was started.
        Json presence;
        EXPECT_TRUE(test::eventually([&] {
            const auto text = readRegularFile(mailbox.presenceURL(), 1 << 16);
            if (!text) return false;
            presence = json::parse(*text);
            return presence.value("pid", 0) == dravik.pid();
        }, kWaitLimit)) << presence.dump() << logOf(log);
        EXPECT_EQ(presence.value("bundlePath", ""), s.program) << presence.dump();
        EXPECT_TRUE(endsCleanly(dravik, log));
    }
}

// An installed copy runs; a start of the build tree's copy hands over to it
// and ends, as a second start of the same copy does.
TEST(InstalledCopy, TheBuiltAndTheInstalledCopyKeepToOneInstance) {
    test::TempTree tree;
    const std::string prefix = tree.root() + "/prefix";
    ASSERT_TRUE(install(prefix));
    std::vector<std::string> environment = currentEnvironment();
    const std::string log = tree.root() + "/installed.log";
    ChildProcess installed = start({.executable = prefix + "/bin/dravik", .environment = environment}, log);
    const std::string socket = *Paths::runtimeDirectory() + "/lk.norvane.dravik/instance.socket";
    ASSERT_TRUE(test::eventually([&] { return pathExistsNoFollow(socket); }, kWaitLimit)) << logOf(log);

    ProcessRequest second;
    second.launch = {.executable = DRAVIK_EXECUTABLE, .environment = environment};
    second.mergeOutput = false;
    second.timeout = kRunLimit;
    const ProcessResult built = ProcessRunner::system().run(second, {});
    EXPECT_EQ(built.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << built.errorOutput;
    EXPECT_FALSE(installed.hasExited()) << logOf(log);
    EXPECT_TRUE(endsCleanly(installed, log));
}

}  // namespace
}  // namespace dravik
