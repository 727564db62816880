/*
 * Checks the storage model's parts together: engine probing, reading, ticks, receipts, leftover
 * disks, starting and stopping OrbStack, and waiting at a quit. A test first sets what the service
 * will answer, then makes the model, probes the engines with refresh() and reads the selected one,
 * because reads on opening depend on a known running state. Service calls can be held at a gate,
 * and their results reach the model when the test pumps the main executor, so states in the middle
 * of an operation can be checked. Time moves just when the manual clock is advanced, which lets
 * the age limits be tested to the second. Table tests mostly keep the service from case to case
 * and clear its recorded calls before the action they count.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "containers/FakeContainerService.h"
#include "containers/FakeVirtualMachineService.h"
#include "FakeWorkspace.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStoredJson.h"
#include "platform/DesktopEntryAppRegistry.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

using Availability = ContainerEngineAvailability;
using Work = ContainerStorageModel::Work;
using Issue = ContainerActionIssue;

// These are references to elements of the list, so allCases() has to return a lasting list, and
// its order is part of what these tests depend on.
const ContainerEngine& kOrbStack = ContainerEngine::allCases()[0];
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];
const ContainerEngine& kColima = ContainerEngine::allCases()[2];
const ContainerEngine& kRancher = ContainerEngine::allCases()[3];

// A running container whose one mount ties it to the given volume. The name is the id with a
// leading slash.
ContainerInstance registryContainer(std::string id, std::string volume) {
    ContainerInstance c;
    c.id = std::move(id);
    c.name = "/" + c.id;
    c.imageName = "registry:2";
    c.running = true;
    c.mounts.push_back({"volume", volume, "/var/lib/registry"});
    c.logType = "json-file";
    return c;
}

// Names manifests and layers by digest without any sizes. Sizes are kept once per digest in the
// inventory's blobBytes, which is how a layer shared by two repositories is counted once.
RegistryRepository repository(std::string name, std::set<std::string> manifests, std::set<std::string> layers) {
    return {std::move(name), {}, std::move(manifests), std::move(layers), 0, std::nullopt};
}

// An analysis with two unused images (one of unknown unique size), volumes
// "pg" (300) and "regdata" (200), a build cache of 42 bytes and one
// registry "reg" in "regdata": "web" alone links 1000 bytes, shares 200
// with "api". With `usedInside` the engine reported 2000 bytes used.
ContainerStorageSnapshot analysis(const ContainerEngine& engine, Date date, bool usedInside = true) {
    ContainerStorageSnapshot s;
    s.id = Uuid::random();
    s.date = date;
    s.engine = engine;
    s.daemonID = "daemon";
    // The fourth value is the number of containers using the image, the last one its unique size.
    // "used" has a container and is not offered, "old" would free 50 bytes, and for "odd" the
    // unique size is unknown.
    s.images = {{"used", {"app:1"}, 100, 1, 10}, {"old", {"old:1"}, 60, 0, 50}, {"odd", {}, 40, 0, std::nullopt}};
    s.imageBytes = 100;
    s.volumes = {{"pg", 300, std::nullopt, std::nullopt}, {"regdata", 200, std::nullopt, std::nullopt}};
    s.volumeBytes = 500;
    s.buildCacheBytes = 42;
    s.buildCacheTotalBytes = 42;
    s.containers = {registryContainer("reg", "regdata")};
    RegistryInventory registry;
    registry.container = s.containers[0];
    registry.volume = "regdata";
    registry.repositories = {repository("web", {"sha256:m1"}, {"sha256:l1", "sha256:l2"}),
                             repository("api", {"sha256:m2"}, {"sha256:l2", "sha256:l3"})};
    // Layer l2 belongs to both repositories, so its 200 bytes are freed just when both go: 1000 +
    // 200 + 30 = 1230 for the pair. The manifests have no size here and add nothing.
    registry.blobBytes = {{"sha256:l1", 1000}, {"sha256:l2", 200}, {"sha256:l3", 30}};
    s.registries = {registry};
    // Without this value the engine has not said how much of its disk is in use, so the empty
    // space in it cannot be calculated.
    if (usedInside) s.usedInsideDisk = 2000;
    return s;
}

// The registry and the workspace are passed to the model as plain pointers and are declared before
// it, so that they outlive it. The environment guard comes before the defaults, which are opened
// while it is in place. The service is a shared pointer so that a test can replace it with a fresh
// one between cases.
class ContainerStorageModelTest : public ::testing::Test {
public:  // the cases of a table reach the fixture
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeContainerService> service = std::make_shared<test::FakeContainerService>();
    test::FakeWorkspace workspace;
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    std::shared_ptr<ContainerStorageModel> model;

    // Without defaults the model has no store and starts with no receipts. The tests of stored
    // receipts are the ones that pass the store.
    void make(bool withDefaults = true) {
        model = ContainerStorageModel::create(service, withDefaults ? defaults : nullptr,
                                              {executor, clock, &apps, &workspace, nullptr, nullptr});
    }
    void install(const ContainerEngine& engine) {
        // An app counts as installed when a desktop entry with its bundle identifier exists under
        // the fixture's applications folder. The identifier is optional and is dereferenced here,
        // so this must not be called for an engine without one, such as Colima.
        tree.writeFile("applications/" + *engine.applicationBundleID() + ".desktop", "[Desktop Entry]\nType=Application\n");
    }
    // Runs main-thread jobs until no chain of the model runs and none waits.
    void settle() {
        // Waits for the model's counted tasks. The watch on an opened app is not among them:
        // otherwise nextProbe() could not settle while the watch sleeps before its next probe.
        ASSERT_TRUE(executor->runUntilIdle([&] { return model->tasks().runningCount() > 0; }))
            << "the model's work never ended";
    }
    void refresh() {
        // This one call updates the disk sizes and also the availability of the engines. Later
        // steps such as analyzeIfReady() rely on the availability it finds.
        model->engineWatch().refreshDiskSizes();
        settle();
    }
    // The selected engine read in full, with its disk measured.
    void readSelected() {
        // This read is not a quiet one: it shows the reading status.
        model->analysis().read(false);
        settle();
    }
    int callsOf(const std::string& call) const { return service->callCount(call); }
    // Drains the remaining work while the service and the clock are still there. A test that has
    // reset the model skips this.
    void TearDown() override {
        if (model) settle();
    }
};

// ---- State, restoring and saving ----

TEST_F(ContainerStorageModelTest, AFreshModelShowsOrbStackAndStartsNothing) {
    make(false);
    EXPECT_EQ(model->engineWatch().engine().value(), kOrbStack);
    EXPECT_EQ(model->engineWatch().engines().value(), ContainerEngine::allCases());
    EXPECT_FALSE(model->analysis().snapshot().value());
    EXPECT_TRUE(model->pastCleanups().receipts()->empty());
    EXPECT_TRUE(model->engineWatch().availability()->empty());
    EXPECT_FALSE(model->activity().work().value());
    EXPECT_EQ(model->analysis().selectedEstimate(), 0);
    EXPECT_EQ(model->tasks().runningCount(), 0u);
    // Creating the model asks the service nothing. Probing and reading start on request.
    EXPECT_TRUE(service->calls().empty());

    // Ticks without an analysis count but free nothing.
    model->analysis().setSelectedVolumes({"pg"});
    // The count follows the ticks, the estimate follows the analysis. With no analysis there is no
    // size for "pg", so one item is counted and 0 bytes are promised.
    EXPECT_EQ(model->analysis().selectedCount(), 1);
    EXPECT_EQ(model->analysis().selectedEstimate(), 0);
}

TEST_F(ContainerStorageModelTest, RestoresReceiptsAndFinishesAnInterruptedCleanupOnce) {
    // The age moves the start back from the current time, so receipt(200) is older than
    // receipt(100). The stored lists are written newest first, the order in which they are shown.
    auto receipt = [&](double age) { return ContainerCleanupReceipt::starting(kDocker, clock->now() - age, 100); };
    const auto older = receipt(200), newer = receipt(100), unfinished = receipt(10);
    const std::string list = ContainerStoredJson::encode(std::vector{newer, older});
    const std::string listWithUnfinished = ContainerStoredJson::encode(std::vector{unfinished, newer, older});
    // Cut off in the middle of an object, so decoding fails. It serves both as a damaged list and
    // as a damaged unfinished receipt.
    const std::string damaged = "{\"id\": 3";
    struct Case {
        const char* name;
        std::optional<std::string> receipts, unfinishedData;
        std::vector<Uuid> shown;
        // Whether the unfinished key is still stored after the start. The next field tells whether
        // the newest receipt ends with the sentence about the quit.
        bool unfinishedKept;
        bool quitSentence;
    };
    // A readable unfinished receipt moves to the front of the list, gets the sentence and loses
    // its key. A damaged one cannot be shown, so its data is left alone. If the list already holds
    // a receipt with the same id, the key is just removed and the entry stays as it was saved,
    // without the sentence.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, std::nullopt, {}, false, false},
        {"receipts only", list, std::nullopt, {newer.id, older.id}, false, false},
        {"damaged receipts", damaged, std::nullopt, {}, false, false},
        {"interrupted cleanup", list, ContainerStoredJson::encode(unfinished), {unfinished.id, newer.id, older.id},
         false, true},
        {"damaged interrupted cleanup stays", list, damaged, {newer.id, older.id}, true, false},
        // A quit after the list was stored but before the key went: no second copy.
        {"interrupted cleanup already saved", listWithUnfinished, ContainerStoredJson::encode(unfinished),
         {unfinished.id, newer.id, older.id}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store lives as long as the fixture, so both keys are removed or a case would start
        // with the data of the one before.
        defaults->remove(ContainerCleanupReceipt::kReceiptsKey);
        defaults->remove(ContainerCleanupReceipt::kUnfinishedKey);
        if (c.receipts) defaults->setData(ContainerCleanupReceipt::kReceiptsKey, *c.receipts);
        if (c.unfinishedData) defaults->setData(ContainerCleanupReceipt::kUnfinishedKey, *c.unfinishedData);
        // The restoring happens while the model is created. No executor has to be pumped before
        // the receipts can be checked.
        make();
        std::vector<Uuid> shown;
        for (const auto& r : model->pastCleanups().receipts().value()) shown.push_back(r.id);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(defaults->data(ContainerCleanupReceipt::kUnfinishedKey).has_value(), c.unfinishedKept);
        // The first receipt is looked at below, which needs a list that is not empty. The cases
        // with nothing or damaged data stored end here.
        if (!shown.empty()) {
            const auto& issues = model->pastCleanups().receipts()->front().issues;
            EXPECT_EQ(!issues.empty() && issues.back() == PastContainerCleanups::kQuitBeforeFinishing, c.quitSentence);
            // What is shown is what a later start reads.
            auto stored = ContainerStoredJson::decode<std::vector<ContainerCleanupReceipt>>(
                defaults->data(ContainerCleanupReceipt::kReceiptsKey).value_or(""));
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, model->pastCleanups().receipts().value());
        }
        EXPECT_TRUE(service->calls().empty());
    }
}

TEST_F(ContainerStorageModelTest, SavingKeepsTheNewestThirtyReceipts) {
    std::vector<ContainerCleanupReceipt> stored;
    // Thirty receipts, each one second older than the one before it, so index 0 is the newest and
    // index 29 the oldest.
    for (int i = 0; i < 30; ++i) stored.push_back(ContainerCleanupReceipt::starting(kOrbStack, clock->now() - i, 1));
    defaults->setData(ContainerCleanupReceipt::kReceiptsKey, ContainerStoredJson::encode(stored));
    // It cannot be decoded, so creating the model leaves it in place. It is there to show that
    // save() removes the key whatever it holds.
    defaults->setData(ContainerCleanupReceipt::kUnfinishedKey, "not a receipt");
    make();
    ASSERT_EQ(model->pastCleanups().receipts()->size(), 30u);

    int published = 0;
    auto observation = model->pastCleanups().receipts().observe([&](const auto&) { ++published; });
    const auto latest = ContainerCleanupReceipt::starting(kOrbStack, clock->now(), 1);
    model->pastCleanups().save(latest);
    // The new receipt and the trimming arrive as one change. Observers do not see a list of 31 in
    // between.
    EXPECT_EQ(published, 1);
    ASSERT_EQ(model->pastCleanups().receipts()->size(), 30u);
    EXPECT_EQ(model->pastCleanups().receipts()->front(), latest);
    // Saving makes 31 receipts and the limit is 30, so stored[29] is dropped and stored[28]
    // becomes the last.
    EXPECT_EQ(model->pastCleanups().receipts()->back(), stored[28]);
    EXPECT_FALSE(defaults->data(ContainerCleanupReceipt::kUnfinishedKey));
    // A new start reads the same list back from the file.
    auto reopened = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    EXPECT_EQ(ContainerStoredJson::decode<std::vector<ContainerCleanupReceipt>>(
                  reopened->data(ContainerCleanupReceipt::kReceiptsKey).value_or("")),
              model->pastCleanups().receipts().value());
}

// ---- Selection ----

TEST_F(ContainerStorageModelTest, TheEngineIsLockedWhileOrbStackStartsOrDisksMoveToTheTrash) {
    make(false);
    service->hold("startOrbStack");
    model->analysis().startOrbStack();
    // Blocks until the call has reached the gate in the service, so the checks below are made with
    // the start really under way.
    service->waitUntilWaiting("startOrbStack");
    EXPECT_EQ(model->activity().work().value(), Work::startingOrStopping);
    EXPECT_TRUE(model->activity().locksEngine());
    // A refused selection returns false and leaves the engine as it was. Selecting the engine that
    // is already shown returns true even while the lock is on, since nothing would change.
    EXPECT_FALSE(model->analysis().select(kDocker));
    EXPECT_EQ(model->engineWatch().engine().value(), kOrbStack);
    EXPECT_TRUE(model->analysis().select(kOrbStack));
    service->release("startOrbStack");
    settle();
    EXPECT_FALSE(model->activity().locksEngine());
    EXPECT_TRUE(model->analysis().select(kDocker));
    EXPECT_EQ(model->engineWatch().engine().value(), kDocker);
}

TEST_F(ContainerStorageModelTest, SelectingShowsTheCachedAnalysisOnlyOfARunningEngineWithTicksCleared) {
    service->setRunning(kOrbStack, true);
    service->setRunning(kDocker, true);
    // OrbStack alone gets a reading. Selecting Docker therefore has nothing cached to show, which
    // makes the switch visible.
    service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
    make(false);
    refresh();
    readSelected();
    ASSERT_TRUE(model->analysis().snapshot().value());
    // Ticks of three kinds, so that the count of 0 after switching away and back covers the build
    // cache, the volumes and the repositories.
    model->analysis().setIncludeBuildCache(true);
    model->analysis().setSelectedVolumes({"pg"});
    model->analysis().setRepositoryTicks("reg", {"web"});

    EXPECT_TRUE(model->analysis().select(kDocker));
    EXPECT_FALSE(model->analysis().snapshot().value());
    EXPECT_TRUE(model->analysis().select(kOrbStack));
    ASSERT_TRUE(model->analysis().snapshot().value());
    EXPECT_EQ(model->analysis().snapshot().value()->engine, kOrbStack);
    EXPECT_EQ(model->analysis().selectedCount(), 0);
    EXPECT_FALSE(model->analysis().includeBuildCache().value());

    // Once it stops, its old analysis is no longer shown.
    service->setRunning(kOrbStack, false);
    // The model learns of the stop through this probe. The analysis is then hidden because of the
    // engine's state and not because it was thrown away: the cache still has its entry.
    refresh();
    model->analysis().select(kDocker);
    model->analysis().select(kOrbStack);
    EXPECT_FALSE(model->analysis().snapshot().value());
    EXPECT_EQ(model->analysis().cachedSnapshots().count(kOrbStack.id()), 1u);
}

TEST_F(ContainerStorageModelTest, CountAndEstimateOfTheTicks) {
    struct Case {
        const char* name;
        std::function<void(ContainerStorageModel&)> tick;
        bool usedInside;
        int count;
        std::int64_t estimate;
    };
    // The count is the number of ticked things, the estimate the bytes known to be freed. Two
    // ticked repositories also free the layer they share, so 1230 is more than the 1000 of "web"
    // plus the 30 that "api" has to itself.
    const std::vector<Case> cases = {
        {"nothing", [](auto&) {}, true, 0, 0},
        {"build cache", [](auto& m) { m.analysis().setIncludeBuildCache(true); }, true, 1, 42},
        // One of the two unused images has no unique size: both count, neither adds.
        {"unused images", [](auto& m) { m.analysis().setIncludeUnusedImages(true); }, true, 2, 0},
        {"repository", [](auto& m) { m.analysis().setRepositoryTicks("reg", {"web"}); }, true, 1, 1000},
        {"both repositories", [](auto& m) { m.analysis().setRepositoryTicks("reg", {"web", "api"}); }, true, 2, 1230},
        {"volume", [](auto& m) { m.analysis().setSelectedVolumes({"pg"}); }, true, 1, 300},
        // The registry's volume goes: its bytes count with the volume only.
        {"repository in a ticked volume",
         [](auto& m) {
             // Deleting "regdata" takes the registry's data with it. Adding the 1000 bytes of
             // "web" to the volume's 200 would count the same space twice, so 200 remains, though
             // both ticks are counted.
             m.analysis().setRepositoryTicks("reg", {"web"});
             m.analysis().setSelectedVolumes({"regdata"});
         },
         true, 2, 200},
        // Disk 5000, used inside 2000: 3000 bytes of empty space to return.
        {"empty space", [](auto& m) { m.analysis().setReturnEmptySpace(true); }, true, 1, 3000},
        // Without a usage report the rest is unaccounted: counted, but frees nothing known.
        {"unaccounted space", [](auto& m) { m.analysis().setReturnEmptySpace(true); }, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->setRunning(kOrbStack, true);
        service->setLocations(kOrbStack, {{"/disks/orb.img", 5000}});
        service->setReading(kOrbStack, analysis(kOrbStack, clock->now(), c.usedInside));
        // A new model for each case, so no tick is carried over from the one before.
        make(false);
        refresh();
        readSelected();
        ASSERT_TRUE(model->analysis().snapshot().value());
        // The size comes from the probe, not from the analysis. Without refresh() the empty space
        // of 5000 - 2000 bytes could not be worked out.
        EXPECT_EQ(model->engineWatch().engineDiskBytes(), 5000);
        c.tick(*model);
        EXPECT_EQ(model->analysis().selectedCount(), c.count);
        EXPECT_EQ(model->analysis().selectedEstimate(), c.estimate);
        settle();
    }
}

// Three results have to be told apart: 0 for an engine assumed installed whose disk is not known
// yet, no value for one that was not found, and the sum of its disk files once there are some.
TEST_F(ContainerStorageModelTest, TheEngineDiskCountsAnEngineWithoutAProbeResultAsInstalled) {
    make(false);
    EXPECT_EQ(model->engineWatch().engineDiskBytes(), 0) << "no probe yet: installed, an empty tile";
    refresh();  // nothing answers, nothing installed, no disk
    EXPECT_EQ(model->engineWatch().availability()->at(kOrbStack.id()), Availability::notFound);
    EXPECT_EQ(model->engineWatch().engineDiskBytes(), std::nullopt);
    service->setLocations(kOrbStack, {{"/disks/a", 700}, {"/disks/b", 300}});
    refresh();
    // The two files are added, 700 + 300. Disks without an app are enough to bring the size back.
    EXPECT_EQ(model->engineWatch().engineDiskBytes(), 1000);
}

TEST_F(ContainerStorageModelTest, AQuietRefreshKeepsOnlyTheTicksWhoseTargetsRemain) {
    service->setRunning(kOrbStack, true);
    service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
    make(false);
    refresh();
    readSelected();
    // "gone" is not in the analysis at all, while "api" is there now and loses its manifest in the
    // next one. Both must be gone from the ticks after the refresh.
    model->analysis().setSelectedRepositories({{"reg", {"web", "api"}}, {"gone", {"x"}}});
    model->analysis().setSelectedVolumes({"pg", "regdata"});
    model->analysis().setIncludeBuildCache(true);
    model->analysis().setIncludeUnusedImages(true);
    model->analysis().setReturnEmptySpace(true);

    // Dated 120 seconds later to match the advance of the clock below. By then the analysis on
    // screen is 120 seconds old and due for a new read.
    auto next = analysis(kOrbStack, clock->now() + 120);
    next.registries[0].repositories[1].manifests.clear();  // "api" lost its manifest
    next.volumes.erase(next.volumes.begin());              // "pg" is gone
    next.buildCacheBytes = 0;
    service->setReading(kOrbStack, next);
    clock->advance(120);
    model->analysis().analyzeIfReady();
    // Refreshing means that the old analysis stays on screen during the read. This is the path on
    // which ticks are kept and compared with the new result.
    EXPECT_TRUE(model->activity().isRefreshing());
    settle();
    EXPECT_EQ(model->analysis().snapshot().value(), next);
    EXPECT_EQ(model->analysis().selectedRepositories().value(), (std::map<std::string, std::set<std::string>>{{"reg", {"web"}}}));
    EXPECT_EQ(model->analysis().selectedVolumes().value(), std::set<std::string>{"regdata"});
    // A tick is dropped when nothing is left for it to act on: the build cache is now 0 bytes. The
    // unused images are still there, so their tick stays.
    EXPECT_FALSE(model->analysis().includeBuildCache().value());
    EXPECT_TRUE(model->analysis().includeUnusedImages().value());
    EXPECT_TRUE(model->analysis().returnEmptySpace().value());
}

// ---- Reading ----

TEST_F(ContainerStorageModelTest, AnalyzeIfReadyReadsOnlyAMissingOrStaleAnalysisOfARunningEngine) {
    struct Case {
        const char* name;
        bool probed;
        std::optional<double> analysisAge;  // none: never read
        bool failedBefore;
        int reads;  // what analyzeIfReady starts
        bool quiet;
    };
    // An analysis is stale from 120 seconds on: at 119 nothing is read, at 120 it is read again
    // quietly. Without a probe the engine is not known to run, so it is left alone. After a
    // failure the model does not try again by itself, which keeps a broken engine from being asked
    // over and over.
    const std::vector<Case> cases = {
        {"no probe result", false, std::nullopt, false, 0, false},
        {"never read", true, std::nullopt, false, 1, false},
        {"119 seconds old", true, 119, false, 0, false},
        {"120 seconds old", true, 120, false, 1, true},
        {"after a failed read", true, std::nullopt, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->setRunning(kOrbStack, true);
        service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
        make(false);
        if (c.probed) refresh();
        if (c.analysisAge) {
            readSelected();
            // The analysis is dated at the time of the read, so advancing the clock by this much
            // gives it exactly that age.
            clock->advance(*c.analysisAge);
        }
        if (c.failedBefore) {
            // A text in place of a snapshot makes the service fail the read with this message.
            service->setReading(kOrbStack, std::string("The engine didn’t answer."));
            readSelected();
            ASSERT_EQ(model->activity().error().value(), "The engine didn’t answer.");
            // The service could answer again from here on. No read in this case is then the
            // model's own decision, not another failure.
            service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
        }
        // Drops the calls of the preparation, so that just the reads begun by analyzeIfReady() are
        // counted.
        service->clearCalls();
        model->analysis().analyzeIfReady();
        // Checked before the executor is pumped: whether a read starts is decided inside the call
        // itself.
        EXPECT_EQ(model->activity().work().value() == Work::reading, c.reads > 0);
        EXPECT_EQ(model->activity().isRefreshing(), c.reads > 0 && c.quiet);
        settle();
        EXPECT_EQ(callsOf("readSnapshot OrbStack"), c.reads);
    }
}

TEST_F(ContainerStorageModelTest, AReadWhileTheServiceCleansFailsAndProbesTheEngineAgain) {
    service->setRunning(kOrbStack, true);
    service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
    make(false);
    refresh();
    // Set after the probe, so the engine is known to run and the cleaning is the one thing in the
    // way of the read.
    service->setCleaning(true);
    service->clearCalls();
    model->analysis().read(false);
    EXPECT_EQ(model->activity().status().value(), ContainerAnalysis::kReadingStatus);
    settle();
    EXPECT_EQ(model->activity().error().value(), "Wait for container cleanup to finish.");
    EXPECT_FALSE(model->analysis().snapshot().value());
    EXPECT_EQ(callsOf("readSnapshot OrbStack"), 0);
    const auto calls = service->calls();
    // At least two calls are needed before the first two entries are looked at. Later calls are
    // not compared.
    ASSERT_GE(calls.size(), 2u);
    // The service is asked whether it is cleaning before the engine is read. After the refusal the
    // engine is probed again, so its state on screen does not rest on the failed read.
    EXPECT_EQ(calls[0], "cleaning");
    EXPECT_EQ(calls[1], "acceptsConnections OrbStack");
    EXPECT_FALSE(model->activity().work().value());
    EXPECT_FALSE(model->activity().status().value());
}

TEST_F(ContainerStorageModelTest, AFailedQuietReadDropsTheAnalysisOnScreenAndItsCache) {
    service->setRunning(kOrbStack, true);
    service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
    make(false);
    refresh();
    readSelected();
    ASSERT_TRUE(model->analysis().snapshot().value());
    // Replaces the reading after the first one succeeded, so the analysis is on screen when the
    // quiet read fails.
    service->setReading(kOrbStack, std::string("OrbStack stopped answering."));
    clock->advance(300);
    model->analysis().analyzeIfReady();
    EXPECT_TRUE(model->analysis().snapshot().value()) << "shown while it is read again";
    settle();
    EXPECT_FALSE(model->analysis().snapshot().value());
    // The cached copy has to go too. Otherwise switching to another engine and back would show the
    // analysis that the failed read has just removed.
    EXPECT_EQ(model->analysis().cachedSnapshots().count(kOrbStack.id()), 0u);
    EXPECT_EQ(model->activity().error().value(), "OrbStack stopped answering.");
}

TEST_F(ContainerStorageModelTest, SwitchingEnginesDuringAReadCachesItsResultAndReadsTheNewEngineOnlyWhenItRuns) {
    struct Case {
        const char* name;
        bool dockerRuns;
        bool dockerReadBefore;
        // Empty when the switch finds an analysis to show: the read then counts as quiet and its
        // status text disappears.
        std::optional<std::string> statusAfterSwitch;
        int dockerReadsAfter;
    };
    // Docker is read after the switch when it runs and has no analysis yet. A stopped engine is
    // not read, and a cached analysis of the same clock time is fresh enough to need no new one.
    const std::vector<Case> cases = {
        {"new engine runs", true, false, ContainerAnalysis::kReadingStatus, 1},
        {"new engine stopped", false, false, ContainerAnalysis::kReadingStatus, 0},
        // Its fresh cached analysis shows at once, and the read goes on quietly.
        {"new engine cached", true, true, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->setRunning(kOrbStack, true);
        service->setRunning(kDocker, c.dockerRuns);
        service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
        service->setReading(kDocker, analysis(kDocker, clock->now()));
        make(false);
        if (c.dockerReadBefore) {
            // Reads Docker first and goes back to OrbStack, which leaves Docker's analysis in the
            // cache. The clock does not move, so it is still fresh at the switch.
            model->analysis().select(kDocker);
            refresh();
            readSelected();
            model->analysis().select(kOrbStack);
        }
        refresh();
        service->hold("readSnapshot");
        model->analysis().analyzeIfReady();
        // The switch has to come after the read has reached the service. Otherwise the test would
        // not cover a result that arrives for an engine no longer selected.
        service->waitUntilWaiting("readSnapshot OrbStack");
        ASSERT_TRUE(model->analysis().select(kDocker));
        EXPECT_EQ(model->activity().status().value(), c.statusAfterSwitch);
        EXPECT_EQ(model->analysis().snapshot().value().has_value(), c.dockerReadBefore);
        // OrbStack's read was recorded when it reached the gate. What is counted from here on was
        // started after the switch.
        service->clearCalls();
        service->release("readSnapshot");
        settle();
        // The result is stored under the engine it was read from, even though another one is
        // selected by the time it arrives.
        EXPECT_EQ(model->analysis().cachedSnapshots().count(kOrbStack.id()), 1u);
        EXPECT_EQ(callsOf("readSnapshot Docker Desktop"), c.dockerReadsAfter);
        if (model->analysis().snapshot().value()) {
            // Guards against the late result of OrbStack being shown under Docker's name.
            EXPECT_EQ(model->analysis().snapshot().value()->engine, kDocker);
        }
        EXPECT_EQ(model->analysis().snapshot().value().has_value(), c.dockerReadBefore || c.dockerReadsAfter > 0);
        EXPECT_FALSE(model->activity().work().value());
    }
}

// ---- Availability and disk sizes ----

TEST_F(ContainerStorageModelTest, ProbesTellRunningStoppedAndNotFoundAndFindLeftoverEngines) {
    // An engine known just by its socket. It has neither an app nor disks here, so when its socket
    // does not answer it is not found.
    const ContainerEngine context{"work", "/run/work/docker.sock", {}};
    service->setEngines({kOrbStack, kDocker, kColima, kRancher, context});
    service->setRunning(kOrbStack, true);
    // Two files of one engine. Its size is their sum, 4000 + 1000 = 5000.
    service->setLocations(kDocker, {{"/disks/Docker.raw", 4000}, {"/disks/Docker.qcow2", 1000}});
    service->setLocations(kColima, {{"/disks/colima", 300}});
    install(kRancher);
    make(false);
    refresh();

    const std::map<std::string, Availability> expected{{kOrbStack.id(), Availability::running},
                                                       {kDocker.id(), Availability::stopped},
                                                       {kColima.id(), Availability::stopped},
                                                       {kRancher.id(), Availability::stopped},
                                                       {context.id(), Availability::notFound}};
    // An engine that does not answer counts as stopped if its disks or its app exist: Docker and
    // Colima have disks, Rancher has an app.
    EXPECT_EQ(model->engineWatch().availability().value(), expected);
    // Docker's disks remain while its app is gone; Colima has no app to be gone.
    EXPECT_EQ(model->engineWatch().leftoverEngines().value(), std::set<std::string>{kDocker.id()});
    EXPECT_EQ(model->engineWatch().engines().value().back(), context);
    EXPECT_EQ(model->engineWatch().diskBytes()->at(kDocker), 5000);
    // An engine without disk files has no entry among the sizes, yet it does have one, an empty
    // list, among the locations. Code that looks up a size must allow for the missing entry.
    EXPECT_EQ(model->engineWatch().diskBytes()->count(kRancher), 0u);
    EXPECT_TRUE(model->engineWatch().diskLocations()->at(kRancher).empty());

    // Either change ends a state: with its app back Docker is no longer a leftover, and without a
    // location Colima loses its size.
    install(kDocker);
    service->setLocations(kColima, {});
    refresh();
    EXPECT_TRUE(model->engineWatch().leftoverEngines()->empty());
    EXPECT_EQ(model->engineWatch().diskBytes()->count(kColima), 0u);
}

// ---- Leftover disks ----

class ContainerStorageModelLeftoverTest : public ContainerStorageModelTest {
public:
    // The two sizes differ, so the text about the outcome shows which file was counted: 2 GB
    // stands for this one alone.
    const ContainerDiskLocation raw{"/disks/vms/Docker.raw", 2'000'000'000};
    const ContainerDiskLocation qcow{"/disks/vms/Docker.qcow2", 500'000'000};
    // These lists collect what the model tells its listeners, one entry per call. That way a
    // second call for the same move would show as a second entry.
    std::vector<std::vector<DiskMapMove>> moves;
    std::vector<std::vector<TrashedItem>> trashed;
    std::vector<std::vector<std::string>> begun;
    int ended = 0;

    // Docker Desktop's app is gone and its two disks reviewed.
    LeftoverDiskRemoval review() {
        // Prepares a leftover and returns the plan that is now open. It makes a new model each
        // time, so a table can call it once per case.
        service->setLocations(kDocker, {raw, qcow});
        make(false);
        // The third listener is told the paths before the move starts and returns a function that
        // the model calls when the move is over. Counting both ends shows whether each start is
        // followed by one end.
        model->leftovers().connect({[this](const auto& m) { moves.push_back(m); },
                                    [this](const auto& t) { trashed.push_back(t); },
                                    [this](const std::vector<std::string>& paths) -> std::function<void()> {
                                        begun.push_back(paths);
                                        return [this] { ++ended; };
                                    }});
        // Docker has disks and no app at this probe, which makes it a leftover. Without the probe
        // the review below would not start.
        refresh();
        // Holds one identity text per path beside the disks, and the time of the review, from
        // which the age limit of 15 minutes is counted.
        LeftoverDiskRemoval plan{Uuid::random(), kDocker, {raw, qcow}, {{raw.path, "1:2"}, {qcow.path, "1:3"}},
                                 clock->now()};
        service->setReview(kDocker, plan);
        model->leftovers().reviewLeftover(kDocker);
        settle();
        EXPECT_EQ(model->leftovers().leftoverPlan().value(), plan);
        return plan;
    }
};

TEST_F(ContainerStorageModelLeftoverTest, TrashingTellsTheMovesOnceAndKeepsWhatChanged) {
    const auto plan = review();
    // A partial result: the first file was moved, the second was kept with a reason. The last part
    // maps the old path to the place in the Trash.
    service->setTrashOutcome({{raw}, {"Docker.qcow2 changed since the review and was kept."},
                              {{raw.path, "/trash/files/Docker.raw"}}});
    service->hold("trashLeftoverDisks");
    model->leftovers().trashLeftover(plan);
    EXPECT_EQ(model->activity().status().value(), "Moving Docker Desktop\u2019s disk image to Trash\u2026");
    EXPECT_EQ(model->activity().work().value(), Work::cleaning);
    EXPECT_FALSE(model->leftovers().leftoverPlan().value());
    // Both reviewed paths are announced before the service has moved anything, since it is not
    // known yet which of them will go. The end is not reported while the service is still held.
    EXPECT_EQ(begun, (std::vector<std::vector<std::string>>{{raw.path, qcow.path}}));
    EXPECT_EQ(ended, 0);
    service->release("trashLeftoverDisks");
    settle();

    // Just the file that was moved is passed on, with its size. Reporting the kept one would have
    // the listeners treat a file that is still in place as gone.
    EXPECT_EQ(moves, (std::vector<std::vector<DiskMapMove>>{{{raw.path, "/trash/files/Docker.raw", raw.allocatedBytes}}}));
    EXPECT_EQ(trashed, (std::vector<std::vector<TrashedItem>>{
                           {{"Docker Desktop disk (Docker.raw)", raw.path, "/trash/files/Docker.raw"}}}));
    EXPECT_EQ(begun.size(), 1u);
    EXPECT_EQ(ended, 1);
    // 2,000,000,000 bytes are shown as 2 GB. The 500 MB of the kept file are not part of it.
    EXPECT_EQ(model->leftovers().leftoverOutcome().value(),
              "2 GB from Docker Desktop is in the Trash. Empty the Trash to free the space; until then you can put it "
              "back from History.");
    EXPECT_EQ(model->activity().actionIssue().value(),
              (Issue{"Some files were kept", "Docker.qcow2 changed since the review and was kept.", Issue::Retry::none}));
    EXPECT_FALSE(model->activity().work().value());
    EXPECT_FALSE(model->activity().status().value());
}

TEST_F(ContainerStorageModelLeftoverTest, ARefusedOrStaleTrashMovesNothing) {
    struct Case {
        const char* name;
        // Changes the situation between the review and the move, and returns the plan to be passed
        // on. It gets the fixture so that it can move the clock, install the app or change the
        // service's answer.
        std::function<LeftoverDiskRemoval(ContainerStorageModelLeftoverTest&, LeftoverDiskRemoval)> prepare;
        std::optional<Issue> issue;
        bool planKept;
        int serviceCalls;
    };
    // A count of 0 means that the model refused before asking the service, 1 that the service was
    // asked and moved nothing. A plan that is not the one under review is ignored without a
    // message and the open review stays. The other cases close it and show the reason.
    const std::vector<Case> cases = {
        {"another review", [](auto&, LeftoverDiskRemoval p) { p.id = Uuid::random(); return p; }, std::nullopt, true, 0},
        {"899 seconds old is still fine",
         [](ContainerStorageModelLeftoverTest& t, LeftoverDiskRemoval p) {
             // One second below the limit: the plan reaches the service, so the message shown is
             // the service's and not the one about the age.
             t.clock->advance(899);
             t.service->setTrashOutcome({{}, {"Docker.raw changed since the review and was kept."}, {}});
             return p;
         },
         Issue{"Nothing was moved", "Docker.raw changed since the review and was kept.", Issue::Retry::none}, false,
         1},
        {"900 seconds old",
         [](ContainerStorageModelLeftoverTest& t, LeftoverDiskRemoval p) {
             // 900 seconds are the 15 minutes named in the message, and the limit itself already
             // counts as too old.
             t.clock->advance(900);
             return p;
         },
         Issue{"Nothing was moved", "This review is more than 15 minutes old. Review it again.", Issue::Retry::none},
         false, 0},
        {"app installed again",
         [](ContainerStorageModelLeftoverTest& t, LeftoverDiskRemoval p) {
             // No probe follows the installation, so the refusal shows that the model looks for
             // the app again at the time of the move.
             t.install(kDocker);
             return p;
         },
         Issue{"Nothing was moved", "Docker Desktop is installed again, so its disk is in use.", Issue::Retry::none},
         false, 0},
        {"engine running again",
         [](ContainerStorageModelLeftoverTest& t, LeftoverDiskRemoval p) {
             t.service->setTrashOutcome({{}, {"Docker Desktop started again, so nothing was moved."}, {}});
             return p;
         },
         Issue{"Nothing was moved", "Docker Desktop started again, so nothing was moved.", Issue::Retry::none}, false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists belong to the fixture and would otherwise still hold entries of an earlier
        // case.
        moves.clear();
        trashed.clear();
        const auto reviewed = review();
        const auto plan = c.prepare(*this, reviewed);
        // Clears the calls made for the review. What is counted below comes from the attempt to
        // move.
        service->clearCalls();
        model->leftovers().trashLeftover(plan);
        settle();
        EXPECT_EQ(callsOf("trashLeftoverDisks Docker Desktop"), c.serviceCalls);
        EXPECT_EQ(model->activity().actionIssue().value(), c.issue);
        EXPECT_EQ(model->leftovers().leftoverPlan().value().has_value(), c.planKept);
        EXPECT_FALSE(model->leftovers().leftoverOutcome().value());
        EXPECT_TRUE(moves.empty());
        EXPECT_TRUE(trashed.empty());
        EXPECT_FALSE(model->activity().work().value());
        // Removes the app that one case installs, as Docker would no longer be a leftover in the
        // case after it. In the other cases there is no such file and the result is ignored.
        std::remove(tree.path("applications/com.docker.docker.desktop").c_str());
    }
}

TEST_F(ContainerStorageModelLeftoverTest, AReviewThatCannotBeMadeIsReportedAndOnlyLeftoverEnginesAreReviewed) {
    service->setLocations(kDocker, {raw});
    make(false);
    refresh();
    // A text in place of a plan makes the review fail with this reason.
    service->setReview(kDocker, std::string("Docker Desktop is running, so its disk is in use."));
    model->leftovers().reviewLeftover(kDocker);
    settle();
    EXPECT_EQ(model->activity().actionIssue().value(), (Issue{"The review didn\u2019t open",
                                                   "Docker Desktop is running, so its disk is in use.",
                                                   Issue::Retry::none}));
    EXPECT_FALSE(model->leftovers().leftoverPlan().value());
    service->clearCalls();
    // Neither engine has disks without an app, so neither is a leftover. The request ends in the
    // model and the service is not called.
    model->leftovers().reviewLeftover(kColima);
    model->leftovers().reviewLeftover(kOrbStack);
    settle();
    EXPECT_TRUE(service->calls().empty());
}

// ---- Opening an engine's app ----

class ContainerStorageModelWatchTest : public ContainerStorageModelTest {
protected:
    // One sleep of the watch passes and its probe is answered.
    void nextProbe() {
        // The watch has to be asleep before the clock moves, or the advance would be lost on it.
        // The probe's answer then arrives as a job from another thread, so the test waits for that
        // job before it settles.
        clock->waitForSleepers(1);
        clock->advance(ContainerEngineWatch::kWatchInterval);
        ASSERT_TRUE(executor->waitForJob());
        settle();
    }
};

TEST_F(ContainerStorageModelWatchTest, OpeningAnAppWatchesItsSocketUntilItAnswers) {
    install(kOrbStack);
    make(false);
    EXPECT_EQ(model->engineWatch().applicationURL(), tree.path("applications/dev.tovrin5.MacVirt.desktop"));
    model->engineWatch().openEngineApplication();
    model->engineWatch().openEngineApplication();  // a second open replaces the watch
    // Both calls launch the app, but just one watch goes on.
    EXPECT_EQ(workspace.launched().size(), 2u);
    EXPECT_TRUE(model->engineWatch().isWatchingAvailability());
    nextProbe();
    nextProbe();
    // Two sleeps passed and two probes were made. A first watch still alive would have doubled the
    // number.
    EXPECT_EQ(callsOf("acceptsConnections OrbStack"), 2) << "one watch, one probe per sleep";
    EXPECT_EQ(model->engineWatch().availability()->at(kOrbStack.id()), Availability::stopped);
    service->setRunning(kOrbStack, true);
    // The first probe after the start is answered, which ends the watch: no further sleep is
    // begun, as the last check of the sleepers shows.
    nextProbe();
    EXPECT_EQ(model->engineWatch().availability()->at(kOrbStack.id()), Availability::running);
    EXPECT_FALSE(model->engineWatch().isWatchingAvailability());
    EXPECT_EQ(callsOf("readSnapshot OrbStack"), 0) << "the watch starts no read";
    EXPECT_EQ(clock->sleepers(), 0);
}

TEST_F(ContainerStorageModelWatchTest, AWatchEndsAfterFortyProbesOrWithTheModel) {
    install(kOrbStack);
    make(false);
    model->engineWatch().openEngineApplication();
    // The engine is never set running, so the watch uses up its probes. The 40 written out below
    // pins the value of the constant.
    for (int i = 0; i < ContainerEngineWatch::kWatchProbes; ++i) nextProbe();
    EXPECT_FALSE(model->engineWatch().isWatchingAvailability());
    EXPECT_EQ(callsOf("acceptsConnections OrbStack"), 40);
    EXPECT_EQ(clock->sleepers(), 0);

    model->engineWatch().openEngineApplication();
    // Makes sure that the second watch is really sleeping when the model is let go. Otherwise the
    // check would say nothing about what a running watch holds.
    clock->waitForSleepers(1);
    std::weak_ptr<ContainerStorageModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired()) << "the watch does not keep the model";
    // Wakes the sleep that may still be left and runs what it posts. The number of probes stays at
    // 40, so a watch without its model asks nothing.
    clock->advance(ContainerEngineWatch::kWatchInterval);
    executor->runPending();
    EXPECT_EQ(callsOf("acceptsConnections OrbStack"), 40);
}

TEST_F(ContainerStorageModelWatchTest, AnEngineWithoutAnAppOpensNothing) {
    make(false);
    model->analysis().select(kColima);
    model->engineWatch().openEngineApplication();
    // Each condition is covered on its own: Colima has no app to look for, Docker has an
    // identifier but no desktop entry in the test's folders.
    model->analysis().select(kDocker);  // known by identifier, but not installed
    model->engineWatch().openEngineApplication();
    EXPECT_TRUE(workspace.launched().empty());
    EXPECT_FALSE(model->engineWatch().isWatchingAvailability());
}

// ---- OrbStack ----

TEST_F(ContainerStorageModelTest, StartingOrbStackCopiesWhetherThisAppStartedIt) {
    struct Case {
        const char* name;
        // What the service says about ownership before the call, and below what it says once a
        // start has worked.
        bool ownsBefore;
        bool startOwns;
        std::optional<std::string> failure;
        bool started;
        bool reads;
    };
    // The model takes over the service's answer instead of assuming that a start makes OrbStack
    // its own: if it was running already, it is not. After a failed start an earlier ownership
    // remains, and no read follows.
    const std::vector<Case> cases = {
        {"already running", false, false, std::nullopt, false, true},
        {"started here", false, true, std::nullopt, true, true},
        {"failed start", true, true, "OrbStack is changing state. Check its app before starting it here.", true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ownership is kept in the service, so each case gets a new one and does not inherit the
        // start of the case before.
        service = std::make_shared<test::FakeContainerService>();
        service->setRunning(kOrbStack, true);
        service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
        service->setOwnsOrbStackStart(c.ownsBefore);
        service->setStartOwns(c.startOwns);
        service->setStartFailure(c.failure);
        make(false);
        model->analysis().startOrbStack();
        EXPECT_EQ(model->activity().status().value(), "Starting OrbStack\u2026");
        settle();
        EXPECT_EQ(model->analysis().startedOrbStack().value(), c.started);
        EXPECT_EQ(callsOf("readSnapshot OrbStack"), c.reads ? 1 : 0);
        if (c.failure)
            EXPECT_EQ(model->activity().actionIssue().value(), (Issue{"OrbStack didn\u2019t start", *c.failure, Issue::Retry::none}));
        else
            EXPECT_FALSE(model->activity().actionIssue().value());
        // Applies to the case in which OrbStack was running already. Without ownership
        // stopOrbStack() returns before it asks the service anything.
        if (!c.started) {
            service->clearCalls();
            model->analysis().stopOrbStack();  // OrbStack the person started is never stopped here
            settle();
            EXPECT_TRUE(service->calls().empty());
        }
    }
    // With another engine selected nothing starts.
    service->clearCalls();
    // The button's action is tied to the selected engine. Called while Docker is selected, it
    // neither marks work nor reaches the service.
    model->analysis().select(kDocker);
    model->analysis().startOrbStack();
    EXPECT_FALSE(model->activity().work().value());
    EXPECT_TRUE(service->calls().empty());
}

TEST_F(ContainerStorageModelTest, StoppingOrbStackDropsItsAnalysisOnlyWhenItStopped) {
    service->setRunning(kOrbStack, true);
    service->setReading(kOrbStack, analysis(kOrbStack, clock->now()));
    make(false);
    refresh();
    // Marks OrbStack as started here, which stopping requires, and also reads it, so there is an
    // analysis in the cache that can be dropped.
    model->analysis().startOrbStack();
    settle();
    ASSERT_TRUE(model->analysis().startedOrbStack().value());
    ASSERT_EQ(model->analysis().cachedSnapshots().count(kOrbStack.id()), 1u);

    service->setStopFailure("OrbStack could not be stopped. Check its app.");
    model->analysis().stopOrbStack();
    EXPECT_EQ(model->activity().status().value(), "Stopping OrbStack\u2026");
    settle();
    // OrbStack is still running after the failed stop. Its analysis stays valid and the ownership
    // has to remain, or the second attempt below would be ignored.
    EXPECT_TRUE(model->analysis().startedOrbStack().value());
    EXPECT_EQ(model->analysis().cachedSnapshots().count(kOrbStack.id()), 1u);
    EXPECT_EQ(model->activity().actionIssue().value(), (Issue{"OrbStack couldn\u2019t be stopped",
                                                   "OrbStack could not be stopped. Check its app.", Issue::Retry::none}));

    service->setStopFailure(std::nullopt);
    model->analysis().stopOrbStack();
    settle();
    EXPECT_FALSE(model->analysis().startedOrbStack().value());
    // After a real stop the cached analysis goes together with the one on screen, so selecting the
    // engine again cannot bring it back.
    EXPECT_EQ(model->analysis().cachedSnapshots().count(kOrbStack.id()), 0u);
    EXPECT_FALSE(model->analysis().snapshot().value());
    EXPECT_FALSE(model->activity().work().value());
}

// ---- Quitting ----

TEST_F(ContainerStorageModelTest, FinishingWorkWaitsForTheRunningWorkUpToTheLimit) {
    make(false);
    // With nothing running there is nothing to wait for, and the caller gets a null pointer
    // instead of a finished task. It has to be checked before use.
    EXPECT_EQ(model->cleanupJob().finishingWork(45), nullptr);

    // A cleanup longer than the limit: the wait ends at the limit, the cleanup goes on.
    model->cleanupJob().setCleanupTask(std::make_shared<TaskCompletion>(executor));
    auto waiting = model->cleanupJob().finishingWork(45);
    ASSERT_NE(waiting, nullptr);
    clock->waitForSleepers(1);
    clock->advance(44.9);
    // The wait is still asleep after 44.9 of its 45 seconds. The remaining 0.1 brings it exactly
    // to the limit.
    clock->waitForSleepers(1);
    executor->runPending();
    EXPECT_FALSE(waiting->isFinished());
    clock->advance(0.1);
    ASSERT_TRUE(executor->waitForJob());
    executor->runPending();
    EXPECT_TRUE(waiting->isFinished());
    // Reaching the limit ends just the wait. The task is not finished or cancelled by it, so it is
    // finished by hand before the model is replaced.
    EXPECT_FALSE(model->cleanupJob().cleanupTask()->isFinished());
    model->cleanupJob().cleanupTask()->finish();

    // A cleanup and a machine removal: the wait ends when both have.
    auto machines = std::make_shared<test::FakeVirtualMachineService>();
    machines->holdRemovals();
    // This model gets a machine model of its own, so that a removal can run beside the cleanup
    // task.
    model = ContainerStorageModel::create(
        service, nullptr,
        {executor, clock, &apps, &workspace, VirtualMachineStorageModel::create({machines, nullptr, executor, {}, clock}), nullptr});
    // Stopped, with an identity and found at the current time, so that the review accepts it and
    // opens the plan that remove() needs.
    VirtualMachineStorage machine;
    machine.provider = VirtualMachineProvider::lima;
    machine.state = "Stopped";
    machine.identity = "fingerprint";
    machine.discoveredAt = clock->now();
    auto& vm = model->virtualMachines();
    vm.review(machine);
    ASSERT_TRUE(vm.plan().value());
    vm.remove(*vm.plan().value());
    // The removal is inside the service before the wait is created, so the wait has two pieces of
    // work to look after.
    machines->waitForHeldRemoval();
    model->cleanupJob().setCleanupTask(std::make_shared<TaskCompletion>(executor));
    waiting = model->cleanupJob().finishingWork(45);
    machines->releaseRemovals();
    // The removal ends in jobs posted to the main thread, possibly more than one. The loop runs
    // them until the machine model has let go of its task.
    while (vm.removalTask()) {
        ASSERT_TRUE(executor->waitForJob());
        executor->runPending();
    }
    executor->runPending();
    // One of the two has ended and the wait goes on. The clock has not moved since the wait began,
    // so its end below comes from the work and not from the limit.
    EXPECT_FALSE(waiting->isFinished());
    model->cleanupJob().cleanupTask()->finish();
    executor->runPending();
    EXPECT_TRUE(waiting->isFinished());
}

}  // namespace
}  // namespace dravik
