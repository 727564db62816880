#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "FakeFileManager1.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "platform/Processes.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

TEST(Workspace, CountsOurRunningProgramsInsideTheBundleWithTheIdentifier) {
    test::TempTree tree;
    tree.writeFile("Apps/Demo.app/Contents/Info.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                   "<string>com.example.demo</string></dict></plist>");
    tree.makeDir("Apps/Demo.app/Contents/MacOS");
    const std::string program = tree.path("Apps/Demo.app/Contents/MacOS/Demo");
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    Workspace& workspace = Workspace::system();
    EXPECT_EQ(workspace.runningApplicationCount("com.example.demo"), 0);

    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    ProcessLaunch launch;
    launch.executable = program;
    launch.arguments = {"600"};
    ChildProcess first = ProcessRunner::system().start(launch, devNull);
    ChildProcess second = ProcessRunner::system().start(launch, devNull);
    ::close(devNull);
    EXPECT_EQ(workspace.runningApplicationCount("com.example.demo"), 2);
    EXPECT_EQ(workspace.runningApplicationCount("com.example"), 0);

    first.terminate();
    second.terminate();
    EXPECT_EQ(workspace.runningApplicationCount("com.example.demo"), 0);
}

TEST(Workspace, ListsEachRunningProgramOnceAndNamesAReplacedOneAsItWas) {
    test::TempTree tree;
    tree.makeDir("Apps/Tool.app/Contents/MacOS");
    const std::string program = tree.path("Apps/Tool.app/Contents/MacOS/Tool");
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    Workspace& workspace = Workspace::system();
    auto count = [&](const std::vector<std::string>& paths) { return std::count(paths.begin(), paths.end(), program); };
    EXPECT_EQ(count(workspace.runningApplicationPaths()), 0);

    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    ProcessLaunch launch;
    launch.executable = program;
    launch.arguments = {"600"};
    ChildProcess first = ProcessRunner::system().start(launch, devNull);
    ChildProcess second = ProcessRunner::system().start(launch, devNull);
    ::close(devNull);
    EXPECT_EQ(count(workspace.runningApplicationPaths()), 1);
    ::unlink(program.c_str());  // the kernel now adds " (deleted)"
    EXPECT_EQ(count(workspace.runningApplicationPaths()), 1);

    first.terminate();
    second.terminate();
    EXPECT_EQ(count(workspace.runningApplicationPaths()), 0);
}

TEST(Workspace, FileAddressesEncodeEveryByteThatIsNotPlain) {
    EXPECT_EQ(Workspace::fileURL("/home/a/My Files/r%port.txt"), "file:///home/a/My%20Files/r%25port.txt");
    EXPECT_EQ(Workspace::fileURL("/tmp/caf\xc3\xa9/\xff#?"), "file:///tmp/caf%C3%A9/%FF%23%3F");
    EXPECT_EQ(Workspace::fileURL("/a-b_c.d~/"), "file:///a-b_c.d~/");
}

// A stand-in xdg-open first on PATH writes its argument into a FIFO that the
// test reads: the read waits exactly until the opener ran. The test holds the
// FIFO open for writing too, so a finished opener never ends the stream.
class FakeOpener : public ::testing::Test {
protected:
    test::TempTree tree;
    test::EnvironmentGuard env{tree.path("env")};
    std::string fifo = tree.path("opened");

    int reader = -1;

    void SetUp() override {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        reader = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        tree.writeFile("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + fifo + "'\n");
        ::chmod(tree.path("bin/xdg-open").c_str(), 0755);
        env.set("PATH", tree.path("bin") + ":/usr/bin:/bin");
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.path("no-bus"));
        env.set("XDG_CURRENT_DESKTOP", "");
    }
    void TearDown() override {
        if (reader >= 0) ::close(reader);
    }
    std::string nextOpened() {
        std::string line;
        char c = 0;
        while (::read(reader, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
};

TEST_F(FakeOpener, OpensAddressesWithTheOpenerOnPathAndShowsTheFolderWithoutAFileManager) {
    EXPECT_TRUE(Workspace::system().open("mailto:help@example.org?subject=Dravik%202.4"));
    EXPECT_EQ(nextOpened(), "mailto:help@example.org?subject=Dravik%202.4");

    // No session bus, so no FileManager1: the first item's folder opens.
    Workspace::system().reveal({"/srv/My Disk/a.log", "/srv/b.log"});
    EXPECT_EQ(nextOpened(), "file:///srv/My%20Disk");

    // The other system's settings pages have nothing to open here.
    EXPECT_FALSE(Workspace::system().open("x-apple.systempreferences:com.apple.Notifications-Settings.extension"));
    EXPECT_TRUE(Workspace::system().canOpen("https://example.org/after"));
    EXPECT_TRUE(Workspace::system().open("https://example.org/after"));
    EXPECT_EQ(nextOpened(), "https://example.org/after");

    env.set("PATH", tree.path("empty"));
    EXPECT_FALSE(Workspace::system().open("https://example.org/"));
}

// The notifications address opens the notifications panel of the desktop
// the session runs, when its settings program is on PATH, by its path and
// with its panel as the one argument; another desktop's program, or none,
// leaves it with nothing to open. Privacy addresses never open anything.
TEST_F(FakeOpener, TheNotificationsAddressOpensTheDesktopsOwnPanel) {
    const std::string notifications = "x-apple.systempreferences:com.apple.Notifications-Settings.extension";
    const std::string privacy = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
    const struct {
        const char* desktop;
        std::vector<std::string> programs;  // on PATH
        std::optional<std::string> opened;  // program|argument count|first argument
    } rows[] = {
        {"GNOME", {"gnome-control-center"}, "gnome-control-center|1|notifications"},
        {"ubuntu:GNOME", {"gnome-control-center", "systemsettings"}, "gnome-control-center|1|notifications"},
        {"KDE", {"gnome-control-center", "systemsettings"}, "systemsettings|1|kcm_notifications"},
        {"XFCE", {"xfce4-notifyd-config"}, "xfce4-notifyd-config|0|"},
        {"KDE", {"gnome-control-center"}, std::nullopt},
        {"GNOME", {}, std::nullopt},
        {"", {"gnome-control-center", "systemsettings"}, std::nullopt},
    };
    int folder = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.desktop) + " with " + std::to_string(row.programs.size()) + " programs");
        const std::string bin = "panels" + std::to_string(++folder);
        tree.makeDir(bin);
        for (const std::string& program : row.programs) {
            tree.writeFile(bin + "/" + program,
                           "#!/bin/sh\nprintf '%s|%s|%s\\n' '" + program + "' \"$#\" \"$1\" > '" + fifo + "'\n");
            ::chmod(tree.path(bin + "/" + program).c_str(), 0755);
        }
        env.set("PATH", tree.path(bin));
        env.set("XDG_CURRENT_DESKTOP", row.desktop);
        EXPECT_EQ(Workspace::system().canOpen(notifications), row.opened.has_value());
        EXPECT_EQ(Workspace::system().open(notifications), row.opened.has_value());
        if (row.opened) {
            EXPECT_EQ(nextOpened(), *row.opened);
        }
        EXPECT_FALSE(Workspace::system().canOpen(privacy));
        EXPECT_FALSE(Workspace::system().open(privacy));
    }
}

// Without a file manager the Trash folder opens in its place; with neither
// a file manager nor an opener, the caller hears that nothing was shown.
TEST_F(FakeOpener, WithoutAFileManagerTheTrashFolderOpensAndWithoutAnOpenerNothingClaimsSuccess) {
    env.set("XDG_DATA_HOME", tree.path("data"));
    EXPECT_TRUE(Workspace::system().showTrashInFileManager());
    EXPECT_EQ(nextOpened(), Workspace::fileURL(tree.path("data/Trash/files")));

    env.set("PATH", tree.path("empty"));
    EXPECT_FALSE(Workspace::system().showTrashInFileManager());
    EXPECT_FALSE(Workspace::system().reveal({"/srv/a.log"}));
    EXPECT_FALSE(Workspace::system().reveal({}));
}

// The application's desktop entry goes to gio as one argument, never
// through a shell; without gio nothing starts.
TEST_F(FakeOpener, LaunchesADesktopEntryWithGio) {
    tree.writeFile("bin/gio", "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" > '" + fifo + "'\n");
    ::chmod(tree.path("bin/gio").c_str(), 0755);
    const std::string entry = tree.path("apps/My App; $(touch x).desktop");
    EXPECT_TRUE(Workspace::system().launchApplication(entry));
    EXPECT_EQ(nextOpened(), "2|launch|" + entry);

    env.set("PATH", tree.path("empty"));
    EXPECT_FALSE(Workspace::system().launchApplication(entry));
}

// With a file manager on the session bus, the items themselves are shown,
// their paths' bytes percent-encoded.
TEST(WorkspaceOnTheSessionBus, ShowsTheItemsThroughTheFileManager) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    test::FakeFileManager1 fileManager;
    ASSERT_TRUE(fileManager.serving());
    Workspace::system().reveal({"/srv/My Disk/a.log", "/srv/\xff.bin"});
    EXPECT_EQ(fileManager.shown(),
              (std::vector<std::vector<std::string>>{{"file:///srv/My%20Disk/a.log", "file:///srv/%FF.bin"}}));
}

// The Trash's own address goes only to a file manager that owns the name.
TEST(WorkspaceOnTheSessionBus, ShowsTheTrashOnlyThroughAnOwnedFileManager) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    test::FakeFileManager1 fileManager;
    ASSERT_TRUE(fileManager.serving());
    EXPECT_TRUE(Workspace::system().showTrashInFileManager());
    EXPECT_EQ(fileManager.foldersShown(), (std::vector<std::vector<std::string>>{{"trash:///"}}));
    EXPECT_TRUE(fileManager.shown().empty());
}

}  // namespace
}  // namespace dravik
