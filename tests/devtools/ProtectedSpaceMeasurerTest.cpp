/*
 * Checks the measurement of protected folders, which sets what an administrator's du run can read
 * against what the person's own run can. The measurer runs both side by side, turns du's lines
 * into sizes by path and reports, area by area, the space that counts as protected. Some tests
 * replace the two runs with lambdas given to measuring; others start real processes through small
 * scripts, /bin/sh, /bin/sleep or du. A run that throws ends the measurement with its error
 * instead of a partial result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "TempTree.h"
#include "devtools/ProtectedSpaceMeasurer.h"
#include "devtools/ProtectedSpaceProcess.h"
#include "devtools/ProtectedSpaceStatus.h"
#include "platform/Cancellation.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

using Sizes = std::map<std::string, std::int64_t>;
using Area = ProtectedSpaceArea;

// Other exception types are not caught here and fail the test on their own. The value after
// ADD_FAILURE is there because something must be returned; the failure is already recorded, so a
// later comparison with failed cannot hide it.
ProtectedSpaceError::Kind errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ProtectedSpaceError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no ProtectedSpaceError";
    return ProtectedSpaceError::Kind::failed;
}

// With -s du prints one total per folder, -k counts in units of 1024 bytes and -x stays on one
// file system. du exits with an error when it cannot read some entry; exit 0 keeps such a run from
// looking like a refused one, so success has to be judged by the sizes in the output.
TEST(ProtectedSpaceMeasurer, TheAdministratorsCommand) {
    EXPECT_EQ(ProtectedSpaceMeasurer::adminCommand(),
              "/usr/bin/du -skx '/System/Volumes/Data/.Spotlight-V100' "
              "'/System/Volumes/Data/.DocumentRevisions-V100' '/System/Volumes/Data/.fseventsd' "
              "'/System/Volumes/Data/MobileSoftwareUpdate' '/private/var' '/Library' '/System/Library' "
              "2>/dev/null; exit 0");
    EXPECT_EQ(ProtectedSpaceMeasurer::duArguments(), std::vector<std::string>{"-skx"});
}

// A line needs a whole number, a tab and a path; others are skipped. Spaces around the number are
// trimmed, and CR ends a line as LF does. 123 units become 123 * 1024 = 125,952 bytes.
// 9007199254740991 is the largest count whose byte size fits a signed 64-bit integer; one more
// would make 2^63, so that line is dropped instead of overflowing.
TEST(ProtectedSpaceMeasurer, ReadsDuLines) {
    const struct {
        std::string output;
        Sizes sizes;
    } cases[] = {
        {"123\t/Library\n", {{"/Library", 125'952}}},
        {"  42\t/private/var\n", {{"/private/var", 43'008}}},
        {"123\t/Library\r\n  42 \t/private/var\r", {{"/Library", 125'952}, {"/private/var", 43'008}}},
        {"123 /Library\nabc\t/x\n\t/y\n12a\t/z\n", {}},
        {"1\t/a\n2\t/a\n", {{"/a", 2048}}},                             // a later line wins
        {"1\tname\twith tab \n", {{"name\twith tab ", 1024}}},          // the path is taken as it stands
        {"9007199254740991\t/big\n9007199254740992\t/too big\n", {{"/big", 9'223'372'036'854'774'784}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ProtectedSpaceMeasurer::sizes(c.output), c.sizes) << c.output;
}

// For /Library and /private/var the person's size is subtracted: 5,000,000,000 - 4,000,000,000
// leaves 1,000,000,000. Without a person's size for /System/Library there is no part, as the whole
// folder would otherwise count as hidden. The file events area keeps the administrator's
// 20,000,000 although the person's map holds the same figure. Parts under 10,000,000 bytes and
// paths outside the areas are left out.
TEST(ProtectedSpaceMeasurer, FormsPartsFromBothRuns) {
    const struct {
        const char* what;
        Sizes admin;
        Sizes user;
        std::vector<ProtectedSpacePart> parts;
    } cases[] = {
        {"just below the minimum", {{"/System/Volumes/Data/.Spotlight-V100", 9'999'999}}, {}, {}},
        {"the minimum", {{"/System/Volumes/Data/.Spotlight-V100", 10'000'000}}, {},
         {{Area::spotlight, 10'000'000}}},
        {"the part the person cannot see",
         {{"/Library", 5'000'000'000}},
         {{"/Library", 4'000'000'000}},
         {{Area::sharedLibrary, 1'000'000'000}}},
        {"the person sees more", {{"/Library", 4'000'000'000}}, {{"/Library", 5'000'000'000}}, {}},
        {"the person measured nothing", {{"/System/Library", 4'000'000'000}}, {}, {}},
        {"only what the administrator measured, in area order",
         {{"/private/var", 30'000'000},
          {"/System/Volumes/Data/.fseventsd", 20'000'000},
          {"/System/Volumes/Data/MobileSoftwareUpdate", 40'000'000},
          {"/elsewhere", 90'000'000}},
         {{"/private/var", 10'000'000}, {"/System/Volumes/Data/.fseventsd", 20'000'000}},
         {{Area::fileEvents, 20'000'000}, {Area::softwareUpdates, 40'000'000}, {Area::systemData, 20'000'000}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ProtectedSpaceMeasurer::parts(c.admin, c.user), c.parts) << c.what;
}

TEST(ProtectedSpaceMeasurer, MeasuresWithBothRuns) {
    std::mutex mutex;
    std::vector<std::string> userArguments;
    std::string command;
    const auto measurer = ProtectedSpaceMeasurer::measuring(
        [&](const std::string& c) {
            // The callbacks may run on different threads, so their writes are locked. The checks
            // below read without the lock, which relies on measure returning after both callbacks
            // have ended.
            std::lock_guard lock(mutex);
            command = c;
            return "20000\t/System/Volumes/Data/.Spotlight-V100\n5000000\t/Library\n";
        },
        [&](const std::vector<std::string>& arguments, std::stop_token) {
            std::lock_guard lock(mutex);
            userArguments = arguments;
            return std::string("4000000\t/Library\n");
        });
    // Spotlight is 20,000 * 1024 = 20,480,000 bytes; the library is (5,000,000 - 4,000,000) * 1024
    // = 1,024,000,000.
    EXPECT_EQ(measurer.measure(), (std::vector<ProtectedSpacePart>{{Area::spotlight, 20'480'000},
                                                                    {Area::sharedLibrary, 1'024'000'000}}));
    EXPECT_EQ(command, ProtectedSpaceMeasurer::adminCommand());
    EXPECT_EQ(userArguments, (std::vector<std::string>{"-skx", "/private/var", "/Library", "/System/Library"}));

    // No administrator's size: a failure, whatever the person's run found.
    const auto empty = ProtectedSpaceMeasurer::measuring(
        [](const std::string&) { return std::string("du: cannot read\n"); },
        [](const std::vector<std::string>&, std::stop_token) { return std::string("4000000\t/Library\n"); });
    EXPECT_EQ(errorOf([&] { empty.measure(); }), ProtectedSpaceError::Kind::failed);

    // The person's run failing ends the measurement with its error.
    const auto userFails = ProtectedSpaceMeasurer::measuring(
        [](const std::string&) { return std::string("20000\t/Library\n"); },
        [](const std::vector<std::string>&, std::stop_token) -> std::string { throw PosixError(ENOENT, "/usr/bin/du"); });
    EXPECT_THROW(userFails.measure(), PosixError);
}

// The administrator's callback spins until the person's has started, so its error arrives while
// the other run is busy. This needs the two to overlap: finishing the administrator's run before
// starting the person's would hang here.
TEST(ProtectedSpaceMeasurer, AnAdministratorFailureStopsThePersonsRunAndWaitsForIt) {
    for (const auto kind : {ProtectedSpaceError::Kind::cancelled, ProtectedSpaceError::Kind::failed}) {
        std::atomic<bool> userStarted{false};
        std::atomic<bool> userReturned{false};
        std::atomic<bool> userStopped{false};
        const auto measurer = ProtectedSpaceMeasurer::measuring(
            [&](const std::string&) -> std::string {
                while (!userStarted) std::this_thread::yield();
                throw ProtectedSpaceError(kind);
            },
            [&](const std::vector<std::string>&, std::stop_token stop) {
                userStarted = true;
                std::mutex mutex;
                std::condition_variable_any woken;
                std::unique_lock lock(mutex);
                // The predicate stays false, so the wait ends on the stop request or after 20
                // seconds. The limit turns a lost stop request into a failed userStopped check
                // instead of a hang.
                woken.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; });
                userStopped = stop.stop_requested();
                userReturned = true;
                return std::string();
            });
        EXPECT_EQ(errorOf([&] { measurer.measure(); }), kind);
        // Being true straight after measure shows that it waited. Returning sooner would leave the
        // callback using this loop pass's locals after they are gone.
        EXPECT_TRUE(userReturned);
        EXPECT_TRUE(userStopped);
    }
}

// Launchers that stand in for pkexec: each records its arguments and ends
// as the real one does when the prompt is dismissed (126), authorisation
// fails (127) or the command ran (0).
class ProtectedSpaceAdminLauncher : public ::testing::Test {
protected:
    // The arguments are written, one per line, before body runs, so they are recorded even though
    // body ends the script with exit.
    std::string launcher(const std::string& name, const std::string& body) {
        const std::string path = tree.writeFile(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + tree.path(name + ".args") +
                                                          "\n" + body + "\n");
        // The script is started as a program, so it needs execute permission.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    std::string argumentsOf(const std::string& name) {
        std::ifstream in(tree.path(name + ".args"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    test::TempTree tree;
};

TEST_F(ProtectedSpaceAdminLauncher, ExitStatusesAndOutput) {
    const auto dismissed = launcher("dismissed", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126");
    const auto refused = launcher("refused", "echo 'Not authorized.' >&2; exit 127");
    const auto ran = launcher("ran", "printf '123\\t/Library\\n'; exit 0");
    const auto silent = launcher("silent", "exit 0");

    EXPECT_EQ(errorOf([&] { ProtectedSpaceProcess::runAsAdmin("true", dismissed); }),
              ProtectedSpaceError::Kind::cancelled);
    EXPECT_EQ(errorOf([&] { ProtectedSpaceProcess::runAsAdmin("true", refused); }), ProtectedSpaceError::Kind::failed);
    EXPECT_EQ(ProtectedSpaceProcess::runAsAdmin("the command", ran), "123\t/Library\n");
    // The command stays one argument despite its space, so sh -c receives it whole.
    EXPECT_EQ(argumentsOf("ran"), "/bin/sh\n-c\nthe command\n");
    // Success without output is no error at this level; the measurer rejects it, as the end of
    // this test checks.
    EXPECT_EQ(ProtectedSpaceProcess::runAsAdmin("true", silent), "");
    try {
        // A launcher that cannot be started raises PosixError, which keeps it apart from one that
        // ran and refused.
        ProtectedSpaceProcess::runAsAdmin("true", tree.path("no-pkexec"));
        ADD_FAILURE() << "a missing launcher must not pass";
    } catch (const PosixError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
    }

    // Through the measurer: a launcher that printed nothing is a failure.
    const auto measurer = ProtectedSpaceMeasurer::measuring(
        [&](const std::string& command) { return ProtectedSpaceProcess::runAsAdmin(command, silent); },
        [](const std::vector<std::string>&, std::stop_token) { return std::string("1\t/Library\n"); });
    EXPECT_EQ(errorOf([&] { measurer.measure(); }), ProtectedSpaceError::Kind::failed);
}

// The third argument chooses whether error output is kept; with false, errors stays empty. A
// process ended by a signal reports 128 plus the signal number, as shells do, so kill -9 gives
// 137.
TEST(ProtectedSpaceProcess, RunsAProgramWithItsOutputsApart) {
    const auto both = ProtectedSpaceProcess::run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, true, {});
    EXPECT_EQ(both.status, 3);
    EXPECT_EQ(both.output, "out\n");
    EXPECT_EQ(both.errors, "err\n");
    EXPECT_EQ(ProtectedSpaceProcess::run("/bin/sh", {"-c", "echo err >&2"}, false, {}).errors, "");
    EXPECT_EQ(ProtectedSpaceProcess::run("/bin/sh", {"-c", "kill -9 $$"}, true, {}).status, 128 + 9);

    // The stop comes about 100 ms into a 30-second sleep and must end run with CancellationError.
    // The thread is declared after the stop source, so it is joined before the source is
    // destroyed.
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    EXPECT_THROW(ProtectedSpaceProcess::run("/bin/sleep", {"30"}, true, stop.get_token()), CancellationError);
}

// du complains about the missing path and exits with an error, yet the line for the readable
// folder must still come back. du counts whole allocated blocks and adds the folder's own, so the
// size is checked as a lower bound.
TEST(ProtectedSpaceProcess, ThePersonsDuReportsWhatItCouldRead) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("folder");
    tree.makeAllocatedFile("folder/data", 2'000'000);
    const std::string missing = tree.path("missing");
    const auto sizes = ProtectedSpaceMeasurer::sizes(
        ProtectedSpaceProcess::runAsUser({"-skx", folder, missing}, {}));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GE(sizes.at(folder), 2'000'000);
}

// One existing protected folder is enough for the measurer to be offered, so the expected answer
// is worked out from the file system of the machine running the test.
TEST(ProtectedSpaceMeasurer, OfferedOnlyWhereAProtectedFolderExists) {
    const bool anyExists = std::any_of(kProtectedSpaceAreas.begin(), kProtectedSpaceAreas.end(), [](Area area) {
        return std::filesystem::exists(std::string(protectedSpaceFolder(area)));
    });
    EXPECT_EQ(ProtectedSpaceMeasurer::liveIfAvailable().has_value(), anyExists);
    if (anyExists) GTEST_SKIP() << "this system has a protected folder: the live measurer would ask for a password";
    // No prompt for nothing: the live measurer fails before starting a process.
    EXPECT_EQ(errorOf([] { ProtectedSpaceMeasurer::live().measure(); }), ProtectedSpaceError::Kind::failed);
}

}  // namespace
}  // namespace dravik
