/*
 * Exercises the login-item service that keeps one desktop entry in an autostart folder: writing
 * it, judging what is found there, and removing it. The fixture gives each test its own temporary
 * tree and builds services over the same folder, so a new service has to learn the state from the
 * file. Tests either register through the service or plant an entry by hand, then compare the
 * status read back. The last one uses the system workspace and a recording opener script to see
 * which folder is shown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "Environment.h"
#include "FakeWorkspace.h"
#include "FaultFs.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "platform/AtomicFile.h"
#include "platform/Workspace.h"
#include "platform/linux/AutostartLoginItemService.h"

namespace dravik {
namespace {

class AutostartEntry : public ::testing::Test {
protected:
    test::TempTree tree;
    // Takes the tree's root, so tree must be declared first: members are built in declaration
    // order and destroyed in reverse.
    test::EnvironmentGuard env{tree.root()};
    test::FakeWorkspace workspace;
    std::string folder = tree.path("xdg/config/autostart");

    // A real executable at `relative`, so the entry's program exists.
    std::string program(const std::string& relative) {
        const std::string path = tree.writeFile(relative, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    AutostartLoginItemService service(const std::string& executable) {
        return AutostartLoginItemService(folder, executable, workspace);
    }
    std::string entryPath() const { return folder + "/lk.norvane.dravik.desktop"; }
    // The relative path must stay in step with folder and entryPath(), or planted entries land
    // where the service does not look.
    void writeEntry(const std::string& text) { tree.writeFile("xdg/config/autostart/lk.norvane.dravik.desktop", text); }
};

// desktop-file-validate's verdict on a file: its exit status and what it said.
std::pair<int, std::string> validate(const std::string& path) {
    const std::string validator = test::findOnPath("desktop-file-validate");
    // Negative codes cannot collide with a real exit status (0 to 255), so a caller expecting 0
    // fails and prints the reason.
    if (validator.empty()) return {-2, "desktop-file-validate is missing"};
    std::string output;
    // Single quotes stop the shell from splitting or expanding the paths, which must therefore
    // hold no single quote themselves. Standard error is folded in so that complaints reach the
    // returned text.
    FILE* pipe = ::popen(("'" + validator + "' '" + path + "' 2>&1").c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(AutostartEntry, WritesAValidEntryWhoseProgramReadsBackEqualWhateverItsPathHolds) {
    // Each name after the first carries a character that needs care in an Exec value, or bytes
    // beyond ASCII.
    const char* names[] = {"plain/dravik", "with space/dravik", "quote\"d/dravik", "dollar$HOME/dravik",
                           "back`tick`/dravik", "back\\slash/dravik", "per%cent%u/dravik", "all \" ` $ \\ %/dravik",
                           "caf\xc3\xa9/dravik"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string executable = program(std::string("bin/") + name);
        auto login = service(executable);
        EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
        login.registerItem();
        EXPECT_EQ(login.status(), LoginItemStatus::enabled);

        const std::string bytes = AtomicFile::read(entryPath(), 1 << 16).value();
        const auto [status, said] = validate(entryPath());
        EXPECT_EQ(status, 0) << said << bytes;
        // The validator can exit with 0 and still print warnings or hints, so silence is required
        // as well.
        EXPECT_EQ(said, "") << bytes;
        const std::size_t exec = bytes.find("\nExec=");
        ASSERT_NE(exec, std::string::npos);
        // exec is the index of the newline before the key, and the searched text is 6 characters
        // long. With exec at 20 and the next newline at 50, the value starts at 26 and is 50 - 20
        // - 6 = 24 characters long. Searching from exec + 1 skips the leading newline.
        const std::string value = bytes.substr(exec + 6, bytes.find('\n', exec + 1) - exec - 6);
        EXPECT_EQ(AutostartLoginItemService::execArguments(value),
                  (std::vector<std::string>{executable, "--launched-at-login"}));

        login.unregisterItem();
        EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
        EXPECT_NE(::access(entryPath().c_str(), F_OK), 0);
        login.unregisterItem();  // nothing left to remove: no error
    }
}

TEST_F(AutostartEntry, APathThatCannotBeWrittenInAnEntryIsRefusedAndNothingIsWritten) {
    for (const std::string& bad : {tree.path("bin/new\nline"), tree.path("bin/tab\tbed"), tree.path("bin/\xff\xfe"),
                                  std::string("relative/dravik"), std::string()}) {
        auto login = service(bad);
        // The exception type separates a refused path from a failed file operation, which the
        // other tests expect as std::system_error.
        EXPECT_THROW(login.registerItem(), std::invalid_argument) << bad;
        EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    }
}

TEST_F(AutostartEntry, ReadsEveryEntryAsAStatusNeverAsACrash) {
    const std::string executable = program("bin/dravik");
    // Planted by hand, but quoted with the service's own execArgument so that the program matches.
    // It has a single group and ends in a newline, so a line appended to it still belongs to
    // [Desktop Entry].
    const std::string ours = "[Desktop Entry]\nType=Application\nName=Dravik\nExec=" +
                             AutostartLoginItemService::execArgument(executable) + " --launched-at-login\n";
    struct Case {
        const char* what;
        std::string text;
        LoginItemStatus status;
    };
    // A row gives notFound when the entry does not start exactly this program with the login
    // argument, or cannot be parsed. In the binary row the literal is split because E is a hex
    // digit and would be absorbed into \x7f; the length 12 counts the 11 written bytes and the
    // closing NUL, and keeps the embedded NULs.
    const Case cases[] = {
        {"ours", ours, LoginItemStatus::enabled},
        {"turned off by the desktop", ours + "Hidden=true\n", LoginItemStatus::requiresApproval},
        {"turned off the GNOME way", ours + "X-GNOME-Autostart-enabled=false\n", LoginItemStatus::requiresApproval},
        {"turned on the GNOME way", ours + "X-GNOME-Autostart-enabled=true\n", LoginItemStatus::enabled},
        {"Hidden in another group", ours + "[Desktop Action x]\nHidden=true\n", LoginItemStatus::enabled},
        {"another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other --launched-at-login\n",
         LoginItemStatus::notFound},
        {"ours without the login argument",
         "[Desktop Entry]\nExec=" + AutostartLoginItemService::execArgument(executable) + "\n",
         LoginItemStatus::notFound},
        {"a field code", "[Desktop Entry]\nExec=" + AutostartLoginItemService::execArgument(executable) + " %U\n",
         LoginItemStatus::notFound},
        {"an open quote", "[Desktop Entry]\nExec=\"" + executable + " --launched-at-login\n",
         LoginItemStatus::notFound},
        {"no Exec", "[Desktop Entry]\nType=Application\n", LoginItemStatus::notFound},
        {"empty", "", LoginItemStatus::notFound},
        {"binary", std::string("\x7f" "ELF\0\0\x01\xff\n=\\", 12), LoginItemStatus::notFound},
        {"huge", std::string(AutostartLoginItemService::kMaximumEntrySize + 1, 'x'), LoginItemStatus::notFound},
    };
    for (const Case& c : cases) {
        writeEntry(c.text);
        EXPECT_EQ(service(executable).status(), c.status) << c.what;
    }

    // The loop leaves its oversized entry behind. The checks below start from a good one, so that
    // notFound comes from what each of them changes.
    writeEntry(ours);
    EXPECT_EQ(service(executable + "-gone").status(), LoginItemStatus::notFound) << "our entry for a missing program";

    {
        // The block limits the injected error, since later checks must read this same path
        // successfully.
        test::FaultFs faults;
        faults.fail(test::FaultFs::Operation::read, entryPath(), EACCES);
        EXPECT_EQ(service(executable).status(), LoginItemStatus::notFound) << "unreadable";
    }

    // The linked file holds the very text that counted as enabled above, so only the link itself
    // can explain notFound.
    const std::string elsewhere = tree.writeFile("elsewhere.desktop", ours);
    ::unlink(entryPath().c_str());
    ASSERT_EQ(::symlink(elsewhere.c_str(), entryPath().c_str()), 0);
    EXPECT_EQ(service(executable).status(), LoginItemStatus::notFound) << "a link";

    // Registering replaces the link; the file it pointed at is left alone.
    service(executable).registerItem();
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a surviving link and report a regular
    // file either way.
    ASSERT_EQ(::lstat(entryPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(AtomicFile::read(elsewhere, 1 << 16), ours);
    EXPECT_EQ(service(executable).status(), LoginItemStatus::enabled);

    ::unlink(entryPath().c_str());
    ASSERT_EQ(::mkdir(entryPath().c_str(), 0700), 0);
    EXPECT_EQ(service(executable).status(), LoginItemStatus::notFound) << "a folder";
    // Removing an absent entry is quiet, but one that cannot be removed must be reported.
    EXPECT_THROW(service(executable).unregisterItem(), std::system_error);
}

TEST_F(AutostartEntry, AFolderThatCannotBeMadeFailsTheRegistration) {
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::create, folder, EACCES);
    EXPECT_THROW(service(program("bin/dravik")).registerItem(), std::system_error);
}

// Through the real opener: a recording xdg-open first on PATH.
TEST_F(AutostartEntry, OpenLoginItemsShowsTheAutostartFolder) {
    const std::string record = tree.path("opened");
    // The script writes to a .part file and renames it, so the polling below never reads half a
    // record. printf '%s' adds no newline, which lets the comparison be exact.
    const std::string opener = tree.writeFile("opener/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record +
                                                                      ".part' && mv '" + record + ".part' '" + record +
                                                                      "'\n");
    ::chmod(opener.c_str(), 0755);
    // The script's folder comes first so that its xdg-open is found before an installed one; the
    // system folders remain because the script needs mv.
    env.set("PATH", tree.path("opener") + ":/usr/bin:/bin");
    // Nothing listens at this path, so a request sent over the session bus cannot reach a real
    // desktop.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.path("no-bus"));

    AutostartLoginItemService(folder, program("bin/dravik"), Workspace::system()).openLoginItemsSettings();
    std::optional<std::string> opened;
    // Waits at most 500 times 10 ms, about 5 seconds of sleep. If no record appears, opened stays
    // empty and the comparison fails instead of hanging.
    for (int i = 0; i < 500 && !opened; ++i) {
        opened = AtomicFile::read(record, 4096);
        if (!opened) ::usleep(10'000);
    }
    EXPECT_EQ(opened, Workspace::fileURL(folder));
}

}  // namespace
}  // namespace dravik
