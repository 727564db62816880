/*
 * Runs SpeedTestModel through whole speed tests and checks its blockers, progress, messages,
 * stored results and the records of test files that may be left on a volume. ModelFixture builds
 * the model on fakes for volumes, mounts and settings, while the test file is really written in a
 * temporary folder. The model's main-thread work waits in a manual executor, so a test has to run
 * the pending jobs, mostly through finish(), before it can see an outcome. Two tests use the real
 * settings store under a redirected environment, one for damaged values and one for a process
 * killed in mid-write.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "ChildProcess.h"
#include "Environment.h"
#include "FakeVolumeInfoProvider.h"
#include "InMemoryUserDefaults.h"
#include "ManualMainExecutor.h"
#include "ProcessProbe.h"
#include "QuickConfiguration.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "health/SpeedTestModel.h"
#include "health/SpeedTestRunner.h"
#include "platform/Base64.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

SpeedTestConfiguration quick() { return test::quickConfiguration(); }

// Runs until the person stops it.
SpeedTestConfiguration endless() {
    // Within a test's life neither the long durations nor a minimum write of INT64_MAX can be
    // reached, so a run with this configuration is still going when the test cancels or kills it.
    auto c = quick();
    c.sequentialDuration = c.randomDuration = c.longestWrite = 36'000;
    c.minimumWrite = INT64_MAX;
    return c;
}

class FakeMountWatcher final : public MountWatcher {
public:
    // The count lives in the fixture and rises and falls with the watcher, so it tells whether the
    // model holds a subscription at that moment.
    explicit FakeMountWatcher(int& alive) : m_alive(alive) { ++m_alive; }
    ~FakeMountWatcher() override { --m_alive; }

private:
    int& m_alive;
};

struct ModelFixture {
    test::TempTree tree;
    // The guard points the environment into `tree`, so it is declared after it and is undone
    // before the folder goes.
    test::EnvironmentGuard environment{tree.path("env")};
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::InMemoryUserDefaults> defaults = std::make_shared<test::InMemoryUserDefaults>();
    test::FakeVolumeInfoProvider volumes;
    int watchers = 0;
    // The model's own callback, caught when it subscribes. A test calls it to play a mount change,
    // so it is of use only once a record has made the model watch.
    MountWatcher::Changed mountsChanged;
    // Read through `this` when the model asks for it, so a test may replace it after the fixture
    // is built but before start().
    SpeedTestConfiguration configuration = quick();
    std::string testFolder = tree.makeDir("Volume");

    static StorageVolume volume(const std::string& id = "data", const std::string& name = "Data") {
        // The mount path is only a key for the fakes. The test file goes to testFolder, whatever
        // the volume's path.
        return StorageVolume{.id = id, .name = name, .mountPath = "/media/me/" + name, .isWritable = true};
    }

    std::shared_ptr<SpeedTestModel> make(bool withDefaults = true) {
        // The functions passed here capture the fixture, so the model must not outlive it; the
        // tests declare the fixture first. The 1 << 40 bytes of free space are far above the
        // 805,306,368 that the blocker test needs.
        return SpeedTestModel::create(
            withDefaults ? defaults : nullptr,
            {.executor = executor,
             .watchMounts =
                 [this](MountWatcher::Changed changed) {
                     mountsChanged = std::move(changed);
                     return std::make_unique<FakeMountWatcher>(watchers);
                 },
             .volumes = &volumes},
            [](const StorageVolume&) { return std::int64_t{1} << 40; },
            [this](const StorageVolume& v) { return testFolder + "/" + v.id + " Dravik Speed Test"; },
            [this](std::int64_t) { return configuration; });
    }

    // Runs main-thread jobs until the test ends.
    void finish(SpeedTestModel& model) {
        while (model.isRunning()) {
            // FAIL returns from finish() alone, so the caller's later checks still run after a run
            // that did not end.
            if (!executor->waitForJob()) FAIL() << "the test never ended";
            executor->runPending();
        }
    }

    std::vector<SpeedTestModel::Leftover> storedLeftovers() const {
        const auto data = defaults->data("speedTestLeftovers");
        // A missing key and an empty list look the same here; tests that care whether the key is
        // gone ask defaults->value().
        if (!data) return {};
        return json::decodeStandard<std::vector<SpeedTestModel::Leftover>>(*data).value();
    }
};

// The first case fails on connection, write access and space at once and shows only the first
// text, which fixes the order of the checks.
TEST(SpeedTestModel, BlockersInTheirOrder) {
    ModelFixture f;
    // No functions for space, path and configuration are given, so the free space comes from the
    // fake volumes.
    auto model = SpeedTestModel::create(nullptr, {.executor = f.executor, .watchMounts = {}, .volumes = &f.volumes});
    struct Case {
        bool connected;
        bool writable;
        std::int64_t available;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {false, false, 0, "Data isn’t connected."},
        {true, false, 0, "Data is read-only, so there’s nowhere to write the test file."},
        {true, true, 805'306'367, "Needs 805.3 MB free on Data."},
        {true, true, 805'306'368, std::nullopt},
    };
    for (const Case& c : cases) {
        auto v = ModelFixture::volume();
        v.isConnected = c.connected;
        v.isWritable = c.writable;
        // With a block size of 1 the number of blocks is the number of bytes. 805,306,367 is one
        // byte short and 805,306,368 is just enough; the text rounds in units of 1,000,000 bytes
        // to 805.3 MB.
        f.volumes.spaces[v.mountPath] = VolumeSpace{.availableBlocks = static_cast<std::uint64_t>(c.available),
                                                    .blockSize = 1};
        EXPECT_EQ(model->blocker(v), c.text) << c.available;
    }
    // A blocked start only shows the text.
    auto v = ModelFixture::volume();
    v.isWritable = false;
    model->start(v);
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->error().value(), "Data is read-only, so there’s nowhere to write the test file.");
    // The generation counts the runs that really started, so a blocked start leaves it at 0.
    EXPECT_EQ(model->generation(), 0);
}

TEST(SpeedTestModel, ATestPublishesProgressAndKeepsItsResult) {
    ModelFixture f;
    auto model = f.make();
    std::vector<SpeedTestProgress> seen;
    // The observer collects the values while finish() runs the main-thread jobs, so `seen` fills
    // during that call.
    auto observation = model->progress().observe([&](const SpeedTestProgress& p) { seen.push_back(p); });
    const auto v = ModelFixture::volume();
    model->start(v);
    ASSERT_TRUE(model->isRunning());
    EXPECT_EQ(model->testing().value(), v);
    EXPECT_EQ(model->testFile(), f.testFolder + "/data Dravik Speed Test");
    // The record is stored by the time start() returns, before a main-thread job has run, so a
    // process that dies later still leaves the path behind. It has no UUID because the fake volume
    // was given none.
    EXPECT_EQ(f.storedLeftovers(), (std::vector<SpeedTestModel::Leftover>{{*model->testFile(), std::nullopt}}));
    EXPECT_EQ(f.watchers, 1);  // a record exists, so mounts are watched

    f.finish(*model);
    ASSERT_TRUE(model->results()->contains("data"));
    EXPECT_GT(model->results()->at("data").randomWrite, 0);
    EXPECT_FALSE(model->error().value());
    EXPECT_FALSE(model->testFile());
    EXPECT_TRUE(model->leftovers().empty());
    EXPECT_FALSE(f.defaults->value("speedTestLeftovers"));
    // With the last record gone there is nothing to wait for, and the subscription is dropped.
    EXPECT_EQ(f.watchers, 0);
    EXPECT_FALSE(pathExistsNoFollow(f.testFolder + "/data Dravik Speed Test"));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back().measured.size(), 4u);

    // Stored as seconds since 2001 and read back by the next launch.
    const auto stored = f.defaults->data("speedTestResults");
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\"date\":"), std::string::npos);
    // A second model on the same defaults stands for the next launch.
    EXPECT_EQ(f.make()->results().value(), model->results().value());
}

TEST(SpeedTestModel, StartWhileATestRunsChangesNothingAndACancelKeepsResultsAndError) {
    ModelFixture f;
    f.configuration = endless();
    auto model = f.make();
    // A result of another volume is stored first, so that the cancelled run has something it could
    // wrongly change.
    model->remember({.date = Date::sinceReferenceDate(1000), .sequentialRead = 5}, "other");
    const auto results = model->results().value();
    const auto first = ModelFixture::volume("data", "Data");
    model->start(first);
    const auto cancellation = model->cancellation();
    // The second start names another volume. The same volume, generation and cancellation
    // afterwards show that it was ignored and did not restart the run.
    model->start(ModelFixture::volume("usb", "Stick"));
    EXPECT_EQ(model->testing().value(), first);
    EXPECT_EQ(model->generation(), 1);
    EXPECT_EQ(model->cancellation(), cancellation);

    // Waiting for the first job makes sure that the cancel meets a test that is already under way.
    ASSERT_TRUE(f.executor->waitForJob());  // progress arrives
    f.executor->runPending();
    cancellation->cancel();
    // The cancel only asks the run to stop; the model learns of the end through a main-thread job,
    // which finish() runs.
    f.finish(*model);
    EXPECT_EQ(model->results().value(), results);
    EXPECT_FALSE(model->error().value());
    EXPECT_FALSE(model->testFile());
    EXPECT_TRUE(model->leftovers().empty());
    EXPECT_FALSE(pathExistsNoFollow(f.testFolder + "/data Dravik Speed Test"));
}

TEST(SpeedTestModel, AFailedTestShowsItsSentence) {
    ModelFixture f;
    // path() only names the folder and does not make it, so creating the test file in it fails
    // with the error quoted below.
    f.testFolder = f.tree.path("missing folder");
    auto model = f.make();
    model->start(ModelFixture::volume());
    f.finish(*model);
    EXPECT_EQ(model->error().value(), "Dravik couldn’t write a test file on Data: No such file or directory.");
    EXPECT_TRUE(model->results()->empty());
    // The folder is not there, so its record waits for a later pass.
    EXPECT_EQ(model->leftovers().size(), 1u);
}

TEST(SpeedTestModel, DestroyingTheModelCancelsTheRunAndTheRecordStaysForTheNextLaunch) {
    ModelFixture f;
    f.configuration = endless();
    auto model = f.make();
    model->start(ModelFixture::volume());
    const std::string path = *model->testFile();
    // The group is taken before the model goes, as it is the only way left to wait for the run.
    // Without the wait the next check could come before the file is removed.
    const TaskGroup tasks = model->tasks();
    model.reset();
    tasks.waitUntilIdle();
    EXPECT_FALSE(pathExistsNoFollow(path));
    // The file is gone but its record stays, as the model that would have dropped it no longer
    // exists.
    EXPECT_EQ(f.storedLeftovers().size(), 1u);
    EXPECT_TRUE(f.make()->leftovers().empty());  // the next launch finds nothing left and forgets it
}

TEST(SpeedTestModel, TheThirtyNewestVolumesAreKept) {
    ModelFixture f;
    auto model = f.make();
    // The dates run from 1000 to 1029, so volume 0 is the oldest. The next result, dated 5000,
    // makes 31, and volume 0 has to go.
    for (int i = 0; i < 30; ++i)
        model->remember({.date = Date::sinceReferenceDate(1000.0 + i), .sequentialRead = 1.0 * i},
                        "volume " + std::to_string(i));
    EXPECT_EQ(model->results()->size(), 30u);
    model->remember({.date = Date::sinceReferenceDate(5000)}, "volume 30");
    EXPECT_EQ(model->results()->size(), 30u);
    EXPECT_FALSE(model->results()->contains("volume 0"));
    EXPECT_TRUE(model->results()->contains("volume 1"));
    EXPECT_TRUE(model->results()->contains("volume 30"));
    // The stored copy is compared as well, so that a dropped volume does not return at the next
    // launch.
    const auto stored =
        json::decodeStandard<std::map<std::string, SpeedTestResult>>(*f.defaults->data("speedTestResults"));
    EXPECT_EQ(stored, model->results().value());
}

TEST(SpeedTestModel, LeftoverRecordsAreDealtWithByTheirVolume) {
    ModelFixture f;
    const std::string here = f.tree.makeDir("here"), elsewhere = f.tree.makeDir("elsewhere"),
                      later = f.tree.makeDir("later");
    f.volumes.identities[here].uuid = "U-HERE";
    f.volumes.identities[elsewhere].uuid = "U-NEW";  // another volume now mounted at that path
    // `later` reads no UUID: its volume is not mounted.
    const auto file = [&](const std::string& folder) {
        // writeFile takes a path relative to the tree, so the root and the slash after it are cut
        // off first.
        return f.tree.writeFile(folder.substr(f.tree.root().size() + 1) + "/.Dravik Speed Test", "x");
    };
    // A record's file is removed if the volume now at its folder has the recorded UUID, or if none
    // was recorded and the folder is there. With another UUID, none, or a missing folder the
    // record waits. A name that is no test file's is dropped from the list.
    const std::vector<SpeedTestModel::Leftover> records{
        {file(here), "U-HERE"},
        {file(elsewhere), "U-OLD"},
        {file(later), "U-LATER"},
        {f.tree.writeFile("here/notes.txt", "mine"), "U-HERE"},  // not a test file's name
        {f.tree.writeFile("plain/Dravik Speed Test", "x"), std::nullopt},
        {f.tree.path("gone/Dravik Speed Test"), std::nullopt},
    };
    f.defaults->setData("speedTestLeftovers", json::encodeStandard(records));

    // The first pass over the records happens while the model is made, so its outcome can be
    // checked without running a job.
    auto model = f.make();
    EXPECT_FALSE(pathExistsNoFollow(records[0].path));
    EXPECT_TRUE(pathExistsNoFollow(records[1].path));
    EXPECT_TRUE(pathExistsNoFollow(records[2].path));
    EXPECT_TRUE(pathExistsNoFollow(records[3].path));  // dropped without touching the disk
    EXPECT_FALSE(pathExistsNoFollow(records[4].path));
    const std::vector<SpeedTestModel::Leftover> waiting{records[1], records[2], records[5]};
    EXPECT_EQ(model->leftovers(), waiting);
    EXPECT_EQ(f.storedLeftovers(), waiting);
    EXPECT_EQ(f.watchers, 1);

    // A change without a new mount does nothing; mounting the volume at
    // `later` removes its file.
    f.volumes.identities[later].uuid = "U-LATER";
    f.mountsChanged();
    // Zero jobs means that the change was dismissed at once, although the UUID at `later` would
    // now match: a new mount is what starts another pass.
    EXPECT_EQ(f.executor->runPending(), 0);
    EXPECT_TRUE(pathExistsNoFollow(records[2].path));
    // The new mount has a path other than `later`, and the record there is still settled: the pass
    // looks at the waiting records, not just at the path that was mounted.
    f.volumes.mount("/media/me/Later");
    f.mountsChanged();
    f.executor->runPending();
    EXPECT_FALSE(pathExistsNoFollow(records[2].path));
    EXPECT_EQ(model->leftovers(), (std::vector<SpeedTestModel::Leftover>{records[1], records[5]}));

    // Once the last record is gone, so are the key and the subscription.
    f.volumes.identities[elsewhere].uuid = "U-OLD";
    // The folder now exists without a test file in it, so there is nothing left to remove and its
    // record is forgotten. While the folder was missing, that could not be told.
    f.tree.makeDir("gone");
    f.volumes.mount("/media/me/Old");
    f.mountsChanged();
    f.executor->runPending();
    EXPECT_TRUE(model->leftovers().empty());
    EXPECT_FALSE(f.defaults->value("speedTestLeftovers"));
    EXPECT_EQ(f.watchers, 0);
}

TEST(SpeedTestModel, TheInProgressPathIsReadOnceAndRecordedOnce) {
    // The folder of the path does not exist, so the record stays in the list and can be seen.
    // Whether or not the path was already recorded, one record results and the in-progress key is
    // removed.
    for (const bool alreadyRecorded : {true, false}) {
        ModelFixture f;
        const std::string path = f.tree.path("absent folder/Dravik Speed Test");
        if (alreadyRecorded)
            f.defaults->setData("speedTestLeftovers",
                                json::encodeStandard(std::vector<SpeedTestModel::Leftover>{{path, std::nullopt}}));
        f.defaults->set("speedTestInProgress", path);
        auto model = f.make();
        EXPECT_EQ(model->leftovers(), (std::vector<SpeedTestModel::Leftover>{{path, std::nullopt}}));
        EXPECT_FALSE(f.defaults->value("speedTestInProgress"));
    }
}

// A damaged value reads as empty, and the settings file holding it is kept
// aside with it, once, before the value is written over or removed; the
// other settings stay where they are.
TEST(SpeedTestModel, UndecodableStoredValuesReadAsEmptyAndAreKeptAsideBeforeTheyAreWrittenOver) {
    struct Case {
        const char* what;
        std::string stored;  // the speed-test entry of the settings file
    };
    // Each case spoils another layer: JSON that lacks keys, a string where data is expected, data
    // that is no base64, and a number where a path should be text.
    const Case cases[] = {
        {"results with keys missing", R"("speedTestResults": {"data": ")" + base64Encode(R"({"data": {"date": 1}})") + "\"}"},
        {"results that are no data", R"("speedTestResults": {"string": "not data"})"},
        {"results that are not base64", R"("speedTestResults": {"data": "no base64!"})"},
        {"leftovers of the wrong type", R"("speedTestLeftovers": {"data": ")" + base64Encode(R"([{"path": 7}])") + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        const std::string folder = f.environment.configHome() + "/Dravik";
        const std::string original = "{" + c.stored + R"(, "other": {"string": "kept"}})";
        // The damaged file has to be in place before openSuite below, so that the suite starts
        // from it.
        f.tree.writeFile("env/xdg/config/Dravik/lk.norvane.dravik.json", original);
        // Lists the copies set aside next to the settings file; a folder that cannot be opened
        // counts as having none.
        auto kept = [&] {
            std::vector<std::string> copies;
            auto dir = DirectoryHandle::open(folder);
            for (const std::string& name : dir ? entryNames(*dir) : std::vector<std::string>{})
                if (name.starts_with("lk.norvane.dravik.unreadable-")) copies.push_back(name);
            return copies;
        };
        std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
        auto model = SpeedTestModel::create(
            defaults, {.executor = f.executor, .watchMounts = {}, .volumes = &f.volumes},
            [](const StorageVolume&) { return std::int64_t{1} << 40; },
            [&](const StorageVolume& v) { return f.testFolder + "/" + v.id + " Dravik Speed Test"; },
            [](std::int64_t) { return quick(); });
        EXPECT_TRUE(model->results()->empty());
        EXPECT_TRUE(model->leftovers().empty());

        // One run writes both keys, the leftover record at the start and the result at the end, so
        // whichever value is damaged gets replaced.
        model->start(ModelFixture::volume());
        while (model->isRunning()) {
            ASSERT_TRUE(f.executor->waitForJob()) << "the test never ended";
            f.executor->runPending();
        }
        ASSERT_EQ(model->results()->size(), 1u);
        EXPECT_TRUE(defaults->data("speedTestResults"));
        EXPECT_EQ(defaults->string("other"), "kept");
        const std::vector<std::string> copies = kept();
        // One copy, although the run changes the settings several times: later writes must not set
        // aside another.
        ASSERT_EQ(copies.size(), 1u);
        // As it stood, though perhaps written again in another layout by an earlier change of another key.
        EXPECT_EQ(nlohmann::json::parse(readRegularFile(folder + "/" + copies[0], 1 << 16).value_or("")),
                  nlohmann::json::parse(original));
    }
}

TEST(SpeedTestModel, WithoutDefaultsNothingIsStored) {
    ModelFixture f;
    auto model = f.make(/*withDefaults*/ false);
    model->start(ModelFixture::volume());
    f.finish(*model);
    EXPECT_EQ(model->results()->size(), 1u);
    // Counting writes also catches a value that was stored and removed again, which the final
    // contents would not show.
    EXPECT_EQ(f.defaults->writeCount(), 0);
}

// EACCES and EPERM share one sentence about permissions, while another write error, such as EROFS,
// is named by its system text. The name in the nameTaken sentence has a leading dot, except on the
// startup volume.
TEST(SpeedTestModel, MessagesForEachError) {
    const auto data = ModelFixture::volume();
    StorageVolume startup{.id = "s", .name = "Computer", .mountPath = "/", .isStartup = true};
    const char* const denied =
        "Dravik isn’t allowed to write to Data. Check the disk’s permissions in Files, then try again.";
    struct Case {
        SpeedTestError error;
        StorageVolume volume;
        std::string text;
    };
    const Case cases[] = {
        {SpeedTestError::cannotWrite(EACCES), data, denied},
        {SpeedTestError::cannotWrite(EPERM), data, denied},
        {SpeedTestError::cannotWrite(EROFS), data, "Dravik couldn’t write a test file on Data: Read-only file system."},
        {SpeedTestError::failed(5), data,
         "Data stopped responding during the test (input/output error). If it was disconnected, connect it and try "
         "again."},
        {SpeedTestError::notEnoughSpace(), data,
         "Data ran low on space during the test, so it stopped. The test file was removed."},
        {SpeedTestError::nameTaken(), data,
         "Data already has an item named “.Dravik Speed Test” that Dravik didn’t make, so it was left alone. Remove "
         "it, then try again."},
        {SpeedTestError::nameTaken(), startup,
         "Computer already has an item named “Dravik Speed Test” that Dravik didn’t make, so it was left alone. "
         "Remove it, then try again."},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeedTestModel::message(c.error, c.volume), c.text);
}

TEST(SpeedTestModel, TheFileOfARunKilledMidWriteIsRemovedAtTheNextStart) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.path("env"));
    const std::string folder = tree.makeDir("Volume");
    const std::string path = folder + "/Dravik Speed Test";
    test::FakeVolumeInfoProvider volumes;
    const auto makeModel = [&](const std::shared_ptr<MainExecutor>& executor) {
        // The child and the parent open the same suite in the same redirected folder, so the
        // record one stores is the one the other finds.
        std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
        return SpeedTestModel::create(
            defaults, {.executor = executor, .watchMounts = {}, .volumes = &volumes},
            [](const StorageVolume&) { return std::int64_t{1} << 40; }, [&](const StorageVolume&) { return path; },
            [](std::int64_t) { return endless(); });
    };

    // A fork copies just the calling thread, so it is done before this test makes an executor or a
    // model.
    const pid_t child = test::forkWhenQuiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto executor = std::make_shared<test::ManualMainExecutor>();
        auto model = makeModel(executor);
        model->start(ModelFixture::volume());
        // The child stays in this loop until it is killed. If it left, it would go on with the
        // test runner's work as a second process.
        for (;;) {
            executor->waitForJob(std::chrono::seconds(1));
            executor->runPending();
        }
    }
    // Killed once it writes.
    test::eventually([&] { return statNoFollow(path) && statNoFollow(path)->size > 0; });
    ::kill(child, SIGKILL);
    // SIGKILL cannot be caught, so the child has no chance to remove its file or its record.
    // Waiting for it here makes sure that it is gone before the file is looked at.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without a file left behind, the removal checked below would prove nothing.
    ASSERT_TRUE(pathExistsNoFollow(path)) << "the child never wrote";

    auto executor = std::make_shared<test::ManualMainExecutor>();
    // Making the model is enough to remove the file and drop its record; no job has to run in
    // between.
    auto model = makeModel(executor);
    EXPECT_FALSE(pathExistsNoFollow(path));
    EXPECT_TRUE(model->leftovers().empty());
    // The suite is opened again to check the stored settings and not just the model's own list.
    EXPECT_FALSE(UserDefaults::openSuite(UserDefaults::kStandardSuite)->value("speedTestLeftovers"));
}

}  // namespace
}  // namespace dravik
