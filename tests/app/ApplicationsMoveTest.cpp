/*
 * Tests the offer to move the application into an Applications folder without touching a disk, a
 * process or real time. A World holds what the fakes answer and a log of what they were asked, and
 * the fixture's `move` builds an ApplicationsMove over it. Most tests arrange the World, call
 * `offerIfNeeded` and compare the whole log, so both the steps and their order are checked.
 * Process runs and starts go into the same log through the fake runner's handlers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "FakeProcessRunner.h"
#include "InMemoryUserDefaults.h"
#include "ManualClock.h"
#include "platform/PosixError.h"
#include "app/ApplicationsMove.h"

namespace dravik {
namespace {

// Everything outside a move, recorded in one log in the order asked.
struct World {
    // Shared by the fakes and the process handlers, so that one list shows, for example, whether
    // the copy came before the Trash. Failure messages are kept apart, in `failures`.
    std::vector<std::string> log;
    std::optional<std::string> bundle = "/Users/ana/Downloads/Dravik.app";
    // Empty means that no original location is known; the move then copies from the bundle path
    // itself.
    std::optional<std::string> translocatedFrom;
    std::string home = "/Users/ana";
    // One answer for whatever path is asked. False sends the move to the Applications folder in
    // the home.
    bool systemWritable = true;
    std::map<std::string, std::string> links;  // path → where it resolves
    // Set by the test alone: putting a path in the Trash is logged but does not take it out of
    // here.
    std::set<std::string> existing;
    std::set<std::string> failTrash;
    std::map<std::string, ApplicationsMove::FileOperations::Volume> volumes;  // by path prefix
    ApplicationsMove::Alerts::Answer answer{.move = true};
    std::vector<std::string> failures;  // the informative texts shown
};

// Reads the World through a reference, so a test can change the bundle between moves. The World
// has to outlive the fakes, which it does as a member of the fixture.
class FakeBundle final : public ApplicationsMove::BundleLocator {
public:
    explicit FakeBundle(World& w) : m_w(w) {}
    std::optional<std::string> mainBundlePath() override { return m_w.bundle; }
    std::string bundleIdentifier() override { return "lk.norvane.dravik"; }
    std::optional<std::string> originalPath(const std::string&) override { return m_w.translocatedFrom; }

private:
    World& m_w;
};

class FakeFiles final : public ApplicationsMove::FileOperations {
public:
    explicit FakeFiles(World& w) : m_w(w) {}
    std::string homeFolder() override { return m_w.home; }
    bool isWritable(const std::string&) override { return m_w.systemWritable; }
    std::string resolved(const std::string& path) override {
        // A link covers the path itself and what lies below it. The added slash keeps a link for
        // /Users/ana from catching /Users/anabel.
        for (const auto& [from, to] : m_w.links)
            if (path == from || path.starts_with(from + "/")) return to + path.substr(from.size());
        return path;
    }
    void createDirectories(const std::string& folder) override { m_w.log.push_back("mkdir " + folder); }
    bool exists(const std::string& path) override { return m_w.existing.contains(path); }
    void moveToTrash(const std::string& path) override {
        // Throws before logging, so a refused Trash leaves no line in the log.
        if (m_w.failTrash.contains(path)) throw std::system_error(EACCES, std::generic_category(), path);
        m_w.log.push_back("trash " + path);
    }
    std::optional<Volume> volume(const std::string& path) override {
        // A plain prefix test, taking the first match in the order of the map's keys.
        for (const auto& [prefix, volume] : m_w.volumes)
            if (path.starts_with(prefix)) return volume;
        return std::nullopt;
    }

private:
    World& m_w;
};

// A copy running from the destination that quits after `quitsAfter` steps
// of the wait (never, when absent).
class FakeCopy final : public ApplicationsMove::RunningApplication {
public:
    FakeCopy(World& w, std::string path, std::optional<int> quitsAfter)
        : m_w(w), m_path(std::move(path)), m_quitsAfter(quitsAfter) {}
    std::string bundlePath() override { return m_path; }
    // Only records the request. Whether the copy then quits depends on `quitsAfter` alone.
    void terminate() override { m_w.log.push_back("quit " + m_path); }
    // With `quitsAfter` 3 this is false at steps 0 to 2 and true from 3 on.
    bool isTerminated() override { return m_quitsAfter && *m_quitsAfter <= steps; }
    // Public because the fixture's run loop raises it, once for each turn of the wait.
    int steps = 0;

private:
    World& m_w;
    std::string m_path;
    std::optional<int> m_quitsAfter;
};

class FakeApplications final : public ApplicationsMove::RunningApplications {
public:
    std::vector<std::shared_ptr<ApplicationsMove::RunningApplication>> running(const std::string& id) override {
        EXPECT_EQ(id, "lk.norvane.dravik");
        // Hands out the same objects the fixture holds, so the steps counted there are seen by the
        // move that waits on them.
        return {copies.begin(), copies.end()};
    }
    std::vector<std::shared_ptr<FakeCopy>> copies;
};

class FakeAlerts final : public ApplicationsMove::Alerts {
public:
    explicit FakeAlerts(World& w) : m_w(w) {}
    Answer offer() override {
        m_w.log.push_back("offer");
        return m_w.answer;
    }
    void showFailure(const std::string& informative) override { m_w.failures.push_back(informative); }

private:
    World& m_w;
};

class MoveIntoApplications : public ::testing::Test {
protected:
    World w;
    std::shared_ptr<test::InMemoryUserDefaults> defaults = std::make_shared<test::InMemoryUserDefaults>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<FakeApplications> applications = std::make_shared<FakeApplications>();
    test::FakeProcessRunner processes;
    // Read when the handler runs, so a test can set it at any time before the move.
    int dittoStatus = 0;

    // Also called by hand in the failure test, to put back handlers that a case has replaced.
    void SetUp() override {
        // Answers the runs that the move waits for, which here is the copying with ditto; the
        // handler below answers processes started and left to themselves, such as the closing
        // script.
        processes.onRun([this](const ProcessRequest& request, std::stop_token) {
            std::string line = "run " + request.launch.executable;
            for (const auto& a : request.launch.arguments) line += " " + a;
            w.log.push_back(line);
            ProcessResult result;
            result.status = ExitStatus{ExitStatus::Kind::exited, dittoStatus};
            return result;
        });
        processes.onStart([this](const ProcessLaunch& launch, int) {
            w.log.push_back("start " + launch.executable);
            return ChildProcess();
        });
    }

    // Builds a new object for each call over the same World and defaults. What one offer leaves
    // behind for the next therefore has to go through the defaults, as "don't ask again" does.
    ApplicationsMove move() {
        return ApplicationsMove({.defaults = defaults,
                                 .bundle = std::make_shared<FakeBundle>(w),
                                 .files = std::make_shared<FakeFiles>(w),
                                 .applications = applications,
                                 .alerts = std::make_shared<FakeAlerts>(w),
                                 .processes = &processes,
                                 .clock = clock,
                                 .runLoop =
                                     [this](double seconds) {
                                         // Stands in for waiting: each turn counts a step for the
                                         // copies and moves the clock on by the seconds asked, so
                                         // a wait of 30 seconds passes at once.
                                         for (auto& copy : applications->copies) ++copy->steps;
                                         clock->advance(seconds);
                                     },
                                 .processID = 4242,
                                 .terminate = [this] { w.log.push_back("terminate"); }});
    }
    std::vector<std::string> launched() const {
        std::vector<std::string> out;
        for (const auto& launch : processes.launches()) out.push_back(launch.executable);
        return out;
    }
};

TEST(ApplicationsDestination, StaysInAnApplicationsFolderOrABuildFolder) {
    const auto none = [](const std::string& p) { return p; };
    const auto linkedHome = [](const std::string& p) {
        // "/Users/ana" is 10 characters long, so /Users/ana/Applications becomes
        // /Volumes/Home/ana/Applications.
        return p.starts_with("/Users/ana") ? "/Volumes/Home/ana" + p.substr(10) : p;
    };
    struct Case {
        const char* app;
        bool writable;
        ApplicationsMove::Resolve resolve;
        // Empty means that the application stays where it is.
        std::optional<std::string> destination;
    };
    // The linked row matches only once the home folder is resolved. The ApplicationsOld rows guard
    // against comparing by prefix alone, since that name begins with "/Applications" but is
    // another folder. The same Downloads path appears twice to show that writability alone picks
    // between the two destinations.
    const Case cases[] = {
        {"/Applications/Dravik.app", true, none, std::nullopt},
        {"/Applications/Tools/Dravik.app", true, none, std::nullopt},
        {"/Users/ana/Applications/Dravik.app", true, none, std::nullopt},
        {"/Volumes/Home/ana/Applications/Dravik.app", false, linkedHome, std::nullopt},
        {"/Users/ana/src/dravik/.build/release/Dravik.app", true, none, std::nullopt},
        {"/Users/ana/Library/Developer/Xcode/DerivedData/Dravik/Build/Dravik.app", true, none, std::nullopt},
        {"/Users/ana/Downloads/Dravik.app", true, none, "/Applications"},
        {"/Users/ana/Downloads/Dravik.app", false, none, "/Users/ana/Applications"},
        {"/ApplicationsOld/Dravik.app", true, none, "/Applications"},
        {"/Users/ana/ApplicationsOld/Dravik.app", false, none, "/Users/ana/Applications"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationsMove::destinationFolder(c.app, "/Users/ana", c.writable, c.resolve), c.destination)
            << c.app << " writable " << c.writable;
}

TEST_F(MoveIntoApplications, NoOfferOutsideABundleAfterDontAskAgainOrFromApplications) {
    w.bundle = std::nullopt;  // what every Linux build says
    move().offerIfNeeded();
    w.bundle = "/opt/dravik/bin/dravik";
    move().offerIfNeeded();
    w.bundle = "/Applications/Dravik.app";
    move().offerIfNeeded();
    // Back to a path that would be offered, so that only the stored key can be what stops this
    // one.
    w.bundle = "/Users/ana/Downloads/Dravik.app";
    defaults->set(ApplicationsMove::kDontOfferMoveKey, true);
    move().offerIfNeeded();
    // Not even "offer" may be logged: each of the four calls has to end before the person is
    // asked.
    EXPECT_TRUE(w.log.empty());
    EXPECT_TRUE(processes.launches().empty());

    // The live locator: no bundle, so none of the move's services is needed.
    ApplicationsMove({.defaults = defaults, .bundle = ApplicationsMove::noBundle()}).offerIfNeeded();
    // The other services may be left out when there is no bundle, but the locator that says so may
    // not; leaving it out fails at construction.
    EXPECT_THROW(ApplicationsMove({.defaults = defaults}), std::invalid_argument);
}

TEST_F(MoveIntoApplications, DontAskAgainWithMoveStoresTheKeyAndMovesWithTheExactScript) {
    w.answer = {.move = true, .dontAskAgain = true};
    move().offerIfNeeded();
    EXPECT_EQ(defaults->boolean(ApplicationsMove::kDontOfferMoveKey), true);
    // The order protects the person's copy: the original goes to the Trash only after ditto has
    // succeeded, and the script is started before the application quits, since nothing could start
    // it afterwards.
    EXPECT_EQ(w.log, (std::vector<std::string>{"offer", "mkdir /Applications",
                                               "run /usr/bin/ditto --noqtn /Users/ana/Downloads/Dravik.app "
                                               "/Applications/Dravik.app",
                                               "trash /Users/ana/Downloads/Dravik.app", "start /bin/sh",
                                               "terminate"}));
    const ProcessLaunch script = processes.launches().back();
    EXPECT_EQ(script.executable, "/bin/sh");
    // The "sh" after the script is its $0, so the process ID is $1, the new bundle $2 and the
    // volume to detach $3. The script polls with kill -0 until this process is gone, then opens
    // the new copy. $3 is empty here, so nothing is detached.
    EXPECT_EQ(script.arguments,
              (std::vector<std::string>{
                  "-c",
                  "while /bin/kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.2; done; /usr/bin/open \"$2\"; [ -z \"$3\" ] "
                  "|| /usr/bin/hdiutil detach \"$3\" -quiet",
                  "sh", "4242", "/Applications/Dravik.app", ""}));
    EXPECT_TRUE(w.failures.empty());
}

TEST_F(MoveIntoApplications, NotNowMovesNothingAndAsksAgainUnlessTicked) {
    w.answer = {.move = false, .dontAskAgain = false};
    move().offerIfNeeded();
    // Absent, not false: an unticked box writes nothing at all.
    EXPECT_EQ(defaults->boolean(ApplicationsMove::kDontOfferMoveKey), std::nullopt);
    move().offerIfNeeded();
    EXPECT_EQ(w.log, (std::vector<std::string>{"offer", "offer"}));

    w.answer = {.move = false, .dontAskAgain = true};
    move().offerIfNeeded();
    move().offerIfNeeded();
    // Two offers from before, one more with the box ticked, and none for the last call.
    EXPECT_EQ(w.log.size(), 3u);
    EXPECT_TRUE(processes.launches().empty());
}

TEST_F(MoveIntoApplications, DiskImagesTranslocationAndAPersonalFolder) {
    // From a read-only disk image into the personal folder: the image is
    // detached by the script, not put in the Trash.
    w.bundle = "/Volumes/Dravik/Dravik.app";
    // Stays false for the rest of this test, so each later part also goes to the personal folder.
    w.systemWritable = false;
    w.volumes["/Volumes/Dravik"] = {"/Volumes/Dravik", true};
    move().offerIfNeeded();
    EXPECT_EQ(w.log, (std::vector<std::string>{"offer", "mkdir /Users/ana/Applications",
                                               "run /usr/bin/ditto --noqtn /Volumes/Dravik/Dravik.app "
                                               "/Users/ana/Applications/Dravik.app",
                                               "start /bin/sh", "terminate"}));
    EXPECT_EQ(processes.launches().back().arguments.back(), "/Volumes/Dravik");

    // A writable volume is not an image.
    w.log.clear();
    w.volumes["/Volumes/Dravik"] = {"/Volumes/Dravik", false};
    move().offerIfNeeded();
    // Index 3 follows the offer, the mkdir and the run of ditto. For the read-only image, "start
    // /bin/sh" stood in this place.
    EXPECT_EQ(w.log[3], "trash /Volumes/Dravik/Dravik.app");
    EXPECT_EQ(processes.launches().back().arguments.back(), "");

    // Translocated: copied from where it lay before.
    w.log.clear();
    w.bundle = "/private/var/folders/x/AppTranslocation/ABC/d/Dravik.app";
    // Only the source changes; the offer still starts from the translocated bundle path.
    w.translocatedFrom = "/Users/ana/Downloads/Dravik.app";
    move().offerIfNeeded();
    EXPECT_EQ(w.log[2], "run /usr/bin/ditto --noqtn /Users/ana/Downloads/Dravik.app /Users/ana/Applications/Dravik.app");

    // Without the translocation query, the translocated path itself.
    w.log.clear();
    w.translocatedFrom = std::nullopt;
    move().offerIfNeeded();
    EXPECT_EQ(w.log[2], "run /usr/bin/ditto --noqtn /private/var/folders/x/AppTranslocation/ABC/d/Dravik.app "
                        "/Users/ana/Applications/Dravik.app");
}

TEST_F(MoveIntoApplications, ACopyRunningFromTheTargetQuitsFirstOrNothingIsCopied) {
    // Makes the destination occupied, so the old bundle has to go to the Trash before ditto runs.
    w.existing.insert("/Applications/Dravik.app");
    w.links["/Applications/Dravik.app"] = "/Applications/Dravik.app";
    // Quits after the third 0.2-second turn: its bundle goes to the Trash, then the copy.
    applications->copies = {std::make_shared<FakeCopy>(w, "/Applications/Dravik.app", 3),
                            std::make_shared<FakeCopy>(w, "/Users/ana/Other/Dravik.app", std::nullopt)};
    move().offerIfNeeded();
    // The copy in /Users/ana/Other has the same identifier but is never asked to quit, because
    // only one running from the destination is in the way.
    EXPECT_EQ(w.log, (std::vector<std::string>{"offer", "mkdir /Applications", "quit /Applications/Dravik.app",
                                               "trash /Applications/Dravik.app",
                                               "run /usr/bin/ditto --noqtn /Users/ana/Downloads/Dravik.app "
                                               "/Applications/Dravik.app",
                                               "trash /Users/ana/Downloads/Dravik.app", "start /bin/sh",
                                               "terminate"}));

    // One that refuses for 30 seconds: nothing copied, the person told.
    w.log.clear();
    // The first half has already moved the clock, so the wait is measured as a difference.
    const std::uint64_t start = clock->continuousNanoseconds();
    applications->copies = {std::make_shared<FakeCopy>(w, "/Applications/Dravik.app", std::nullopt)};
    move().offerIfNeeded();
    // The log ends at the request to quit: the bundle of a copy still running is neither put in
    // the Trash nor overwritten.
    EXPECT_EQ(w.log, (std::vector<std::string>{"offer", "mkdir /Applications", "quit /Applications/Dravik.app"}));
    EXPECT_GE(clock->continuousNanoseconds() - start, 30'000'000'000ULL);
    // Allows less than two turns of 0.2 seconds beyond the 30, so a wait that overshoots by more
    // fails.
    EXPECT_LT(clock->continuousNanoseconds() - start, 30'400'000'000ULL);
    EXPECT_EQ(w.failures, std::vector<std::string>{"The Dravik already in Applications didn’t quit. Move it into "
                                                   "Applications in Files instead."});
}

TEST_F(MoveIntoApplications, FailuresReachThePersonAndTheApplicationRunsOn) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string informative;
        // The executables expected to be launched, in order. A ditto that cannot start is still
        // listed, because the attempt is recorded; the refused Trash comes before copying, so its
        // list is empty.
        std::vector<std::string> launched;
    };
    const Case cases[] = {
        {"ditto exits 1", [this] { dittoStatus = 1; },
         "The copy into Applications didn’t finish. Move it into Applications in Files instead.",
         {"/usr/bin/ditto"}},
        {"ditto cannot start", [this] { processes.onRun({}); },
         std::string(PosixError(ENOENT, "/usr/bin/ditto").what()) +
             " Move it into Applications in Files instead.",
         {"/usr/bin/ditto"}},
        {"the old copy cannot go to the Trash",
         [this] {
             w.existing.insert("/Applications/Dravik.app");
             w.failTrash.insert("/Applications/Dravik.app");
         },
         std::string(std::system_error(EACCES, std::generic_category(), "/Applications/Dravik.app").what()) +
             " Move it into Applications in Files instead.",
         {}},
    };
    for (const Case& c : cases) {
        // The second case empties the run handler, so the handlers are set anew for each case.
        SetUp();
        // Assigned in place, so the handlers that captured the fixture go on using the same World.
        // It has to come before `arrange`, whose settings it would otherwise wipe.
        w = World{};
        dittoStatus = 0;
        c.arrange();
        // The fake runner keeps its launches from case to case, so only those after this point
        // belong to the current one.
        const std::size_t before = processes.launches().size();
        move().offerIfNeeded();
        ASSERT_EQ(w.failures.size(), 1u) << c.what;
        EXPECT_EQ(w.failures[0], c.informative) << c.what;
        // After a failure the application must not quit, or the person would be left with nothing
        // running.
        EXPECT_EQ(std::find(w.log.begin(), w.log.end(), "terminate"), w.log.end()) << c.what;
        std::vector<std::string> now;
        for (std::size_t i = before; i < processes.launches().size(); ++i)
            now.push_back(processes.launches()[i].executable);
        EXPECT_EQ(now, c.launched) << c.what;
    }

    // The new copy is in place even when the one started from cannot go to the Trash.
    w = World{};
    dittoStatus = 0;
    // Unlike the old copy at the destination, this one is put in the Trash after the copying, when
    // the move has already succeeded. The refusal is therefore passed over without a message and
    // the application still quits.
    w.failTrash.insert("/Users/ana/Downloads/Dravik.app");
    move().offerIfNeeded();
    EXPECT_TRUE(w.failures.empty());
    EXPECT_EQ(w.log.back(), "terminate");
}

}  // namespace
}  // namespace dravik
