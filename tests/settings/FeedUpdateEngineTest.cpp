// The feed-reading update engine against a real HTTP server on the loopback
// (through libcurl), on a manual clock and main thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Environment.h"
#include "FakeEngineServer.h"
#include "InMemoryUserDefaults.h"
#include "ScriptedUpdatePrompter.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "settings/FeedUpdateEngine.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

using ScriptedPrompter = test::ScriptedUpdatePrompter;

// The argument is the raw inside of the array, so feedOf("") is a valid feed that lists no
// releases, which the engine reports as up to date rather than as a failure.
std::string feedOf(const std::string& releases) { return R"({"releases": [)" + releases + "]}"; }

const std::string kFeed = feedOf(
    R"json({"version": "0.9", "notesURL": "https://dravik.example/notes/0.9", "downloadURL": "https://dravik.example/0.9"},
       {"version": "2.0", "notesURL": "https://dravik.example/notes/2.0", "downloadURL": "https://dravik.example/get/2.0"},
       {"version": "3.0"},
       {"version": "1.5", "notesURL": "javascript:alert(1)", "downloadURL": "https://dravik.example/get/1.5"},
       {"version": "next", "notesURL": "https://dravik.example/notes/next"})json");

// Engines made in one test share the settings, clock, prompter and event list, so a test that
// makes several either clears the lists in between or relies on what an earlier engine left.
class FeedEngine : public ::testing::Test {
protected:
    test::FakeEngineServer server{test::FakeEngineServer::Loopback{}};
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::InMemoryUserDefaults> settings = std::make_shared<test::InMemoryUserDefaults>();
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::vector<std::string> opened;
    // In the order reported. finishCheck() counts the CycleFinished entries in here, so the list
    // may be cleared between checks but not during one.
    std::vector<UpdateEvent> events;

    // Returns an engine that is neither started nor checking, so each test picks start(),
    // checkNow() or both. Its callbacks write into this fixture, so an engine must not outlive the
    // test.
    std::shared_ptr<FeedUpdateEngine> make(std::optional<std::string> feed, std::string version = "1.0") {
        FeedUpdateEngine::Dependencies d;
        d.mainExecutor = executor;
        d.clock = clock;
        d.settings = settings;
        d.prompter = prompter;
        d.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        d.currentVersion = version;
        d.feedAddress = std::move(feed);
        d.limits.totalTimeout = 2;  // bounds the stalled server's case
        auto engine = FeedUpdateEngine::create(std::move(d));
        // Attached before the engine is handed out, so that no event of the first check is missed.
        engine->setOnEvent([this](const UpdateEvent& e) { events.push_back(e); });
        return engine;
    }
    // Runs the main thread until the check in flight reported its end.
    void finishCheck() {
        // Earlier cycles leave their ends in the list, so the number of ends is compared rather
        // than the last event looked at.
        const auto ended = [&] {
            return std::count_if(events.begin(), events.end(), [](const UpdateEvent& e) {
                return std::holds_alternative<update::CycleFinished>(e);
            });
        };
        // The count is taken before any job runs here. If a test ran the check's last job itself
        // and then called this, it would wait for an end that had already come.
        const auto before = ended();
        while (ended() == before) {
            // The transfer runs off this thread and posts its outcome as a job, so this waits for
            // a job and then runs it. A failed assertion leaves only this helper; the test goes on
            // and fails on its own checks.
            ASSERT_TRUE(executor->waitForJob()) << "the check never finished";
            executor->runPending();
        }
    }
    // Plain http, which the engine accepts only because the server is on the loopback.
    std::string feedAddress() const { return server.origin() + "/feed.json"; }
};

TEST_F(FeedEngine, AUserCheckOffersTheNewestUsableReleaseAndOpensItsDownloadPage) {
    server.route("GET", "/feed.json", 200, kFeed);
    auto engine = make(feedAddress());
    // Switched off before start(), so that no scheduled check can mix its events with those of the
    // user's check.
    engine->setAutomaticChecks(false);
    engine->start();
    EXPECT_TRUE(engine->canCheckNow());
    engine->checkNow();
    EXPECT_FALSE(engine->canCheckNow()) << "one check at a time";
    finishCheck();

    const AvailableRelease offered{"2.0", "https://dravik.example/notes/2.0"};
    // The order matters: checking becomes possible again before the outcome is reported, and
    // CycleFinished comes last. The true in Found says that the engine's own window shows the
    // release.
    EXPECT_EQ(events, (std::vector<UpdateEvent>{update::CanCheckChanged{false}, update::CanCheckChanged{true},
                                                update::Found{offered, true}, update::CycleFinished{}}));
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].title, "Dravik 2.0 is available");
    EXPECT_EQ(prompter->prompts[0].buttons, (std::vector<std::string>{"Open Download Page", "Later"}));
    // Answers are button indexes, so 0 presses "Open Download Page". That opens the download link,
    // not the notes link, and reports the release as attended.
    prompter->answers[0](0);
    EXPECT_EQ(opened, std::vector<std::string>{"https://dravik.example/get/2.0"});
    EXPECT_EQ(events.back(), UpdateEvent(update::Attended{"2.0"}));
    // The clock has not been moved, so the date of the check is exactly now.
    EXPECT_EQ(engine->lastCheckDate(), clock->now());
    EXPECT_FALSE(engine->hasScheduledCheck()) << "automatic checks are off";
}

TEST_F(FeedEngine, ScheduledChecksRunAMinuteAfterStartThenDailyWithoutAWindow) {
    server.route("GET", "/feed.json", 200, feedOf(""));
    auto engine = make(feedAddress());
    engine->start();
    EXPECT_TRUE(events.empty()) << "nothing is reported before a change";
    ASSERT_TRUE(engine->hasScheduledCheck());
    // The schedule has to be asleep on the clock before time moves; a sleep begun after the
    // advance would count from the later time and end too late.
    clock->waitForSleepers(1);
    clock->advance(59);
    clock->waitForSleepers(1);
    // At 59 s nothing may be queued for the main thread; the last second, advanced below, makes
    // the check due at exactly 60 s.
    EXPECT_EQ(executor->runPending(), 0);
    clock->advance(1);
    finishCheck();
    // The last event is CycleFinished, so the outcome of the check is the one before it.
    EXPECT_TRUE(std::holds_alternative<update::UpToDate>(events[events.size() - 2]));
    EXPECT_TRUE(prompter->prompts.empty());
    EXPECT_EQ(server.requests().size(), 1u);

    // The next one a day later; turning automatic checks off drops it.
    server.route("GET", "/feed.json", 200, kFeed);
    clock->advance(FeedUpdateEngine::kCheckSpacing);
    finishCheck();
    // The false marks a release found by the schedule, with no window of the engine's own showing
    // it.
    EXPECT_EQ(events[events.size() - 2], UpdateEvent(update::Found{{"2.0", "https://dravik.example/notes/2.0"}, false}));
    // A finished check plans the next one, so the schedule keeps going until automatic checks are
    // turned off.
    EXPECT_TRUE(engine->hasScheduledCheck());
    engine->setAutomaticChecks(false);
    EXPECT_FALSE(engine->hasScheduledCheck());
    EXPECT_FALSE(engine->automaticChecks());
}

TEST_F(FeedEngine, AUserCheckThatFindsNothingNewSaysSo) {
    server.route("GET", "/feed.json", 200, kFeed);
    // The running version equals the newest usable release in the feed, and an equal version is
    // not offered.
    auto engine = make(feedAddress(), "2.0");
    engine->checkNow();
    finishCheck();
    EXPECT_EQ(events, (std::vector<UpdateEvent>{update::UpToDate{}, update::CycleFinished{}}))
        << "can-check changes are reported only after start()";
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].title, "You’re up to date.");
    EXPECT_EQ(prompter->prompts[0].message, "Dravik 2.0 is the newest version.");
}

// Whatever goes wrong, the cycle reports neither Found nor UpToDate, only its end, and the person
// who asked gets a message. The engines share one settings store, so a date written by one failure
// would show in the following cases too.
TEST_F(FeedEngine, AFailedCheckEndsTheCycleOnlyAndKeepsTheLastCheckDate) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        std::vector<std::string> headers;
        // Null where the wording is left open; those cases check only the title.
        const char* message;
    };
    // 2u << 20 is 2,097,152 bytes, more than the engine takes for a feed. Being spaces, the body
    // gives the parser nothing to find, and the expected message shows that the size was what
    // stopped it.
    const std::string big(2u << 20, ' ');
    const std::vector<Case> cases = {
        {"missing", 404, "{}", 0ms, {}, "The update server answered with status 404."},
        {"redirect to http", 302, "", 0ms, {"Location: " + server.origin() + "/elsewhere.json"}, nullptr},
        {"oversize", 200, big, 0ms, {}, "The server sent more than expected."},
        {"not JSON", 200, "<html>", 0ms, {}, "The update feed could not be understood."},
        {"mistyped", 200, R"({"releases": "soon"})", 0ms, {}, "The update feed could not be understood."},
        {"version not a text", 200, feedOf(R"({"version": 2})"), 0ms, {}, "The update feed could not be understood."},
        // Last: the server answers one connection at a time and this one keeps it busy.
        {"stalled", 200, kFeed, 5000ms, {}, nullptr},
    };
    // The redirect leads to a good feed, so an engine that followed it would report Found and fail
    // the case.
    server.route("GET", "/elsewhere.json", 200, kFeed);
    for (const auto& c : cases) {
        // Cleared for each case, because the checks below compare the whole list.
        events.clear();
        prompter->prompts.clear();
        server.route("GET", "/feed.json", c.status, c.body, c.delay, c.headers);
        auto engine = make(feedAddress());
        engine->checkNow();
        finishCheck();
        EXPECT_EQ(events, std::vector<UpdateEvent>{update::CycleFinished{}}) << c.name;
        EXPECT_FALSE(engine->lastCheckDate()) << c.name;
        ASSERT_EQ(prompter->prompts.size(), 1u) << c.name;
        EXPECT_EQ(prompter->prompts[0].title, "Dravik couldn’t check for updates.") << c.name;
        if (c.message) { EXPECT_EQ(prompter->prompts[0].message, c.message) << c.name; }
    }
}

TEST_F(FeedEngine, AFailedScheduledCheckTriesAgainADayLaterAndARestartKeepsTheDay) {
    server.route("GET", "/feed.json", 500, "");
    {
        // The block lets go of the first engine before the second is made, so the second stands
        // for a later run of the app over the same settings.
        auto engine = make(feedAddress());
        engine->start();
        clock->waitForSleepers(1);
        clock->advance(FeedUpdateEngine::kFirstCheckDelay);
        finishCheck();
        EXPECT_TRUE(prompter->prompts.empty()) << "a scheduled check never shows a window";
        clock->waitForSleepers(1);
        // One second short of a day. A failure gets no quicker retry, so neither a job nor a
        // second request may appear.
        clock->advance(FeedUpdateEngine::kCheckSpacing - 1);
        clock->waitForSleepers(1);
        EXPECT_EQ(executor->runPending(), 0) << "no second try within the day";
        EXPECT_EQ(server.requests().size(), 1u);
    }
    // Checked 1,000 s ago in an earlier run: the next is due 85,400 s after start.
    server.route("GET", "/feed.json", 200, feedOf(""));
    // Stored as the engine reads it: seconds since the reference date under "lastCheckDate". It is
    // set before the engine is made, as a value left by an earlier run would be.
    settings->set("lastCheckDate", clock->now().timeIntervalSinceReferenceDate() - 1000);
    auto engine = make(feedAddress());
    engine->start();
    clock->waitForSleepers(1);
    // 86,400 - 1,000 = 85,400 s are left of the day: nothing may run at 85,399, and the next
    // second brings the check.
    clock->advance(85'399);
    clock->waitForSleepers(1);
    EXPECT_EQ(executor->runPending(), 0);
    clock->advance(1);
    finishCheck();
    EXPECT_EQ(engine->lastCheckDate(), clock->now());
}

TEST(FeedAddress, IsTheFirstAcceptableLineOfASmallRegularFile) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.path("env"));
    // Both lookup places point into the temporary tree, so a feed file set up on the machine
    // itself can't change the outcome.
    env.set("XDG_CONFIG_HOME", tree.path("home-config"));
    // The lookup has to get past a folder that holds no file and a relative entry, which the XDG
    // rules say to ignore, to reach the last one.
    env.set("XDG_CONFIG_DIRS", tree.path("etc-a") + ":relative:" + tree.path("etc-b"));
    const std::string own = "home-config/Dravik/update-feed";

    EXPECT_FALSE(FeedUpdateEngine::configuredFeedAddress()) << "no file anywhere";
    tree.writeFile("etc-b/Dravik/update-feed", "https://updates.dravik.example/feed.json\n# comment\n");
    EXPECT_EQ(FeedUpdateEngine::configuredFeedAddress(), "https://updates.dravik.example/feed.json");

    // The person's own file comes first, when it holds an acceptable address.
    struct Case {
        const char* name;
        std::function<void()> make;
        // Nothing here means the person's file is refused, and the lookup then falls back to the
        // address in etc-b.
        std::optional<std::string> expected;
    };
    // The large file starts with a good address, so only its size can rule it out. A fifo would
    // hang a reader that opened it and waited for data, and the link points to itself, so it never
    // resolves.
    const std::vector<Case> cases = {
        {"own https", [&] { tree.writeFile(own, "  https://mine.example/f.json  \n"); }, "https://mine.example/f.json"},
        {"loopback http", [&] { tree.writeFile(own, "http://127.0.0.1:8080/f.json"); }, "http://127.0.0.1:8080/f.json"},
        {"file", [&] { tree.writeFile(own, "file:///srv/feed.json"); }, "file:///srv/feed.json"},
        {"plain http elsewhere", [&] { tree.writeFile(own, "http://mine.example/f.json"); }, std::nullopt},
        {"empty", [&] { tree.writeFile(own, ""); }, std::nullopt},
        {"too large", [&] { tree.writeFile(own, "https://mine.example/f.json\n" + std::string(1 << 20, '#')); },
         std::nullopt},
        {"fifo", [&] { tree.makeFifo(own); }, std::nullopt},
        {"link loop", [&] { tree.symlink(tree.path(own), own); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // Takes away the entry itself, be it a file, fifo or link, so the next case doesn't write
        // into the one before. For the first case there is nothing to remove, which is no error.
        std::filesystem::remove(tree.path(own));
        c.make();
        EXPECT_EQ(FeedUpdateEngine::configuredFeedAddress(), c.expected.value_or("https://updates.dravik.example/feed.json"))
            << c.name;
    }
}

TEST(FeedAddress, NamesItsServerForTheSettings) {
    // User name, port, path and query are dropped, while an IPv6 address keeps its brackets. A
    // file feed has no server and is named as this computer; an address without a host gives no
    // name.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"https://updates.dravik.example/feed.json", "updates.dravik.example"},
        {"https://user@updates.dravik.example:8443/feed.json?x=1", "updates.dravik.example"},
        {"http://127.0.0.1:4711/feed.json", "127.0.0.1"},
        {"http://[::1]:4711/feed.json", "[::1]"},
        {"file:///etc/dravik/feed.json", "this computer"},
        {"https:///feed.json", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [address, server] : cases)
        EXPECT_EQ(FeedUpdateEngine::serverName(address), server) << address.value_or("(none)");
}

TEST_F(FeedEngine, ReadsAFileFeedAndRefusesNoFeed) {
    test::TempTree tree;
    tree.writeFile("feed.json", kFeed);
    auto engine = make("file://" + tree.path("feed.json"));
    engine->checkNow();
    finishCheck();
    // The engine was not started, so no can-check change comes first and the outcome is the first
    // event.
    EXPECT_TRUE(std::holds_alternative<update::Found>(events[0]));

    auto none = make(std::nullopt);
    // Plain http to a host other than the loopback counts as no feed, so this engine can't check
    // any more than the one without an address.
    auto refused = make("http://updates.example/feed.json");
    EXPECT_FALSE(none->canCheckNow());
    EXPECT_FALSE(refused->canCheckNow());
    // Starting without a feed is allowed, but it must not plan checks that have nowhere to go.
    none->start();
    EXPECT_FALSE(none->hasScheduledCheck());
}

}  // namespace
}  // namespace dravik
