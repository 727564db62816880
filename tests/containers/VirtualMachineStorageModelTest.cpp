/*
 * Drives a virtual machine storage model through analysis, review and removal, with a scripted
 * service, an in-memory defaults store and a main executor that runs only when a test tells it to.
 * A test queues scans or a receipt on the service, calls the model, then settles, which runs
 * main-thread jobs until the model's task group is idle, and compares the published values with
 * what was stored. A removal needs an open plan: review sets it, remove consumes it, and a rescan
 * follows the service's receipt. The last test takes the same path with the real service on a
 * fixture home.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/FakeVirtualMachineService.h"
#include "InMemoryUserDefaults.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/VirtualMachineStorageModel.h"
#include "containers/VirtualMachineStorageService.h"
#include "core/FixtureHome.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;
using Model = VirtualMachineStorageModel;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Native ID and name are the same text, so a Lima machine called a appears as Lima:a in both the
// changes and the stored baseline. Empty bytes stand for a machine that could not be measured,
// which is not the same as a size of 0.
VirtualMachineStorage measured(Provider provider, std::string name, std::optional<std::int64_t> bytes) {
    VirtualMachineStorage m;
    m.provider = provider;
    // Must stay a copy made before name is moved from in the next statement; in the other order
    // the ID would be read from a moved-from string.
    m.nativeID = name;
    m.name = std::move(name);
    m.state = "Stopped";
    m.allocatedBytes = bytes;
    return m;
}

VirtualMachineScan scanOf(std::vector<VirtualMachineStorage> machines) { return {std::move(machines), {}, {}}; }

// The date is fixed and the ID random, so two receipts with equal arguments still differ. The
// removed flag also picks the message.
VirtualMachineReceipt receiptFor(const std::string& name, bool removed, std::optional<std::string> trashed = {}) {
    VirtualMachineReceipt r;
    r.id = Uuid::random();
    r.date = Date::sinceReferenceDate(800'000'000);
    r.name = name;
    r.provider = "Lima";
    r.removed = removed;
    r.message = removed ? "Removed." : "Nothing was deleted.";
    r.trashedPath = std::move(trashed);
    return r;
}

// Answers the folder panel from a script: the folders, or a cancel.
class ScriptedFolderPicker final : public FolderPicking {
public:
    // Read at the moment the panel is asked, so a test can change it between two calls. An empty
    // optional is the cancel.
    std::optional<std::vector<std::string>> answer;
    std::vector<std::pair<std::string, std::string>> asked;
    bool deferred = false;  // keep the panel open until the test answers
    Done pending;
    // Unless deferred, done runs before this returns, so the model gets its answer inside its own
    // addFolder call. When deferred, the callback is parked in pending and nothing happens until
    // the test calls it.
    void pickFolders(const std::string& message, const std::string& button, Done done) override {
        asked.emplace_back(message, button);
        if (deferred)
            pending = std::move(done);
        else
            done(answer);
    }
};

class VirtualMachineStorageModelTest : public ::testing::Test {
protected:
    test::TempTree tree;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeVirtualMachineService> service = std::make_shared<test::FakeVirtualMachineService>();
    std::shared_ptr<test::InMemoryUserDefaults> defaults = std::make_shared<test::InMemoryUserDefaults>();
    std::shared_ptr<ScriptedFolderPicker> picker = std::make_shared<ScriptedFolderPicker>();
    // Stays null until make() runs. The model reads its stored receipts when it is created, so a
    // test that needs stored data must write it to defaults first.
    std::shared_ptr<Model> model;

    // Calling this again replaces the model but keeps the same service and defaults, which is how
    // the tests show what a later model finds in the store.
    void make() { model = Model::create({service, defaults, executor, picker, clock}); }

    // Runs main-thread jobs until no job of `tasks` runs and none waits.
    void settle(const TaskGroup& tasks) {
        // ASSERT_TRUE returns from this function only. If the work does not end, the test is
        // marked as failed but its remaining lines still run.
        ASSERT_TRUE(executor->runUntilIdle([&] { return tasks.runningCount() > 0; })) << "the model's work never ended";
    }
    // Needs a live model. A test that drops the model has to take a copy of its task group first
    // and use the other overload.
    void settle() { settle(model->tasks()); }
    void analyze() {
        model->analyze();
        settle();
    }

    // A stopped Lima machine measured now, which may be reviewed.
    VirtualMachineStorage removable(std::vector<std::string> measuredPaths = {},
                                    std::optional<std::string> location = std::nullopt) {
        // The stopped state comes from measured(). Changing it to Running is enough to make review
        // refuse the machine, as a test below does.
        auto m = measured(Provider::lima, "default", 4096);
        m.identity = "fingerprint";
        // Taken from the same clock the model is given, so the measurement has no age as long as
        // the test does not move that clock.
        m.discoveredAt = clock->now();
        m.measuredPaths = std::move(measuredPaths);
        m.location = std::move(location);
        return m;
    }
    // EXPECT_TRUE does not stop the test, so value_or supplies an empty removal instead of reading
    // an optional that holds nothing. The returned copy stays usable after the model has closed or
    // replaced its plan.
    VirtualMachineRemoval reviewed(const VirtualMachineStorage& machine) {
        model->review(machine);
        EXPECT_TRUE(model->plan().value());
        return model->plan().value().value_or(VirtualMachineRemoval{});
    }

    std::optional<DefaultsDictionary> baseline() const { return defaults->dictionary(Model::kBaselineKey); }
    static DefaultsDictionary dictionary(std::map<std::string, std::int64_t> entries) {
        DefaultsDictionary d;
        for (const auto& [k, v] : entries) d.entries.emplace(k, v);
        return d;
    }
};

// ---- Analyses, baseline and changes ----

TEST_F(VirtualMachineStorageModelTest, ChangesCompareEachMachineWithItsLastMeasurement) {
    // One scan is used up by each analysis, in this order. Machine a is measured every time, b
    // loses its size and then disappears, and c gains a size in the second scan.
    service->scans({
        scanOf({measured(Provider::lima, "a", 100), measured(Provider::lima, "b", 50),
                measured(Provider::lima, "c", std::nullopt)}),
        scanOf({measured(Provider::lima, "a", 100), measured(Provider::lima, "b", std::nullopt),
                measured(Provider::lima, "c", 10)}),
        scanOf({measured(Provider::lima, "a", 70), measured(Provider::lima, "c", 25)}),
    });
    make();
    std::vector<bool> workingSeen;
    auto watch = model->working().observe([&](bool w) { workingSeen.push_back(w); });

    analyze();
    // Exactly two values: the observer hears of changes and is not called with the current value
    // on subscribing, or the list would begin with a false.
    EXPECT_EQ(workingSeen, (std::vector<bool>{true, false}));
    // The first analysis has nothing to compare with, so there are no changes at all rather than
    // zeros. Machine c has no size and so gets no baseline entry.
    EXPECT_TRUE(model->changes()->empty());
    EXPECT_EQ(baseline(), dictionary({{"Lima:a", 100}, {"Lima:b", 50}}));
    ASSERT_TRUE(model->scan().value());
    EXPECT_EQ(model->scan().value()->machines.size(), 3u);

    analyze();  // unchanged gives 0; unmeasured gives none and keeps its entry
    // Machine c is measured for the first time here: it enters the baseline with 10 but has no
    // earlier size, so it is absent from the changes.
    EXPECT_EQ(model->changes().value(), (std::map<std::string, std::int64_t>{{"Lima:a", 0}}));
    EXPECT_EQ(baseline(), dictionary({{"Lima:a", 100}, {"Lima:b", 50}, {"Lima:c", 10}}));

    analyze();  // b is gone and keeps its entry
    // Each size is compared with the last measurement, not the first: a gives 70 - 100 = -30, and
    // c gives 25 - 10 = 15 from the entry the second analysis wrote.
    EXPECT_EQ(model->changes().value(), (std::map<std::string, std::int64_t>{{"Lima:a", -30}, {"Lima:c", 15}}));
    EXPECT_EQ(baseline(), dictionary({{"Lima:a", 70}, {"Lima:b", 50}, {"Lima:c", 25}}));
    EXPECT_FALSE(model->working().value());
}

TEST_F(VirtualMachineStorageModelTest, AStoredBaselineOfAnotherShapeCountsAsNoneAndExtremesSaturate) {
    DefaultsDictionary reals;
    // The entry for a is a proper integer, yet the row expects no change for it: one value of
    // another type makes the whole dictionary count as absent.
    reals.entries = {{"Lima:a", std::int64_t{1}}, {"Lima:b", 2.5}};
    DefaultsDictionary texts;
    texts.entries = {{"Lima:a", std::string("100")}};
    struct Row {
        const char* what;
        DefaultsValue stored;
        std::map<std::string, std::int64_t> changes;
    };
    // Every row is analyzed with a at 100 and b at -2. For the lowest integer, 100 - kMin is above
    // the range and is held at kMax, while b has no entry and so no change. For the highest, 100 -
    // kMax still fits, but -2 - kMax is one below kMin and is held at kMin.
    const std::vector<Row> rows{
        {"a text", std::string("Lima:a=1"), {}},
        {"data", DefaultsData{"{}"}, {}},
        {"a real among integers", reals, {}},
        {"a text entry", texts, {}},
        {"the lowest integer", dictionary({{"Lima:a", kMin}}), {{"Lima:a", kMax}}},
        {"the highest integer", dictionary({{"Lima:a", kMax}, {"Lima:b", kMax}}),
         {{"Lima:a", 100 - kMax}, {"Lima:b", kMin}}},
    };
    for (const auto& row : rows) {
        // Each row overwrites the baseline left by the analysis of the row before, and a new model
        // is made so that nothing carries over in memory.
        defaults->set(Model::kBaselineKey, row.stored);
        service->scans({scanOf({measured(Provider::lima, "a", 100), measured(Provider::lima, "b", -2)})});
        make();
        analyze();
        EXPECT_EQ(model->changes().value(), row.changes) << row.what;
        // A fresh baseline of what was measured replaces a broken one.
        EXPECT_EQ(baseline()->entries.at("Lima:a"), DefaultsScalar(std::int64_t{100})) << row.what;
    }
}

TEST_F(VirtualMachineStorageModelTest, WithoutDefaultsNothingIsReadOrStored) {
    service->scans({scanOf({measured(Provider::lima, "a", 100)})});
    // A null defaults store is a valid setup: the model then runs without a baseline.
    model = Model::create({service, nullptr, executor, picker, clock});
    analyze();
    // The second run is the one that matters. Had the first been remembered anywhere, a would now
    // show a change of 0; the map stays empty instead.
    analyze();
    EXPECT_TRUE(model->changes()->empty());
    EXPECT_EQ(defaults->writeCount(), 0);
}

// ---- Stored receipts ----

TEST_F(VirtualMachineStorageModelTest, StoredReceiptsThatDoNotDecodeAreLeftUntilTheNextRemoval) {
    const std::string good = json::encodeStandard(std::vector<VirtualMachineReceipt>{receiptFor("a", true)});
    std::string junk(10 << 20, '\0');
    // Repeats the four characters [ { " x. A parser reads x[{ as the first key, up to the second
    // quote, and then meets an x where a colon has to be, so the text is invalid from its start
    // however long it is.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>("[{\"x"[i % 4]);
    // The rows go from broken JSON to valid JSON of the wrong shape. In two of them a single
    // receipt has a text for its date or lacks its message, and that alone leaves the list empty.
    const std::vector<std::pair<const char*, std::string>> rows{
        {"truncated", good.substr(0, good.size() - 3)},
        {"mistyped", R"([{"id":"00000000-0000-0000-0000-000000000001","date":"today","name":"a","provider":"Lima","removed":true,"message":"m"}])"},
        {"no message", R"([{"id":"00000000-0000-0000-0000-000000000001","date":1,"name":"a","provider":"Lima","removed":true}])"},
        {"an object", R"({"receipts":[]})"},
        {"10 MB of junk", junk},
    };
    for (const auto& [what, data] : rows) {
        defaults->setData(Model::kReceiptsKey, data);
        make();
        EXPECT_TRUE(model->receipts()->empty()) << what;
        // Creating a model must not write: the stored bytes stay exactly as they were, even though
        // nothing could be read from them.
        EXPECT_EQ(defaults->data(Model::kReceiptsKey), data) << what;
    }

    // The model and the store still hold the state of the last row, the junk. A receipt that says
    // nothing was removed is recorded like any other.
    service->receipt(receiptFor("default", false));
    model->remove(reviewed(removable()));
    settle();
    // Exactly one receipt: the new list replaces the unreadable data and takes nothing over from
    // it.
    ASSERT_EQ(model->receipts()->size(), 1u);
    const auto stored = json::decodeStandard<std::vector<VirtualMachineReceipt>>(*defaults->data(Model::kReceiptsKey));
    EXPECT_EQ(stored, model->receipts().value());

    make();  // a new model reads them back
    EXPECT_EQ(model->receipts().value(), *stored);
}

TEST_F(VirtualMachineStorageModelTest, ReceiptsKeepTheNewestThirty) {
    make();
    // Receipts r0 to r30 make 31, one over the limit. The newest goes to the front, so r0 falls
    // off the end and r1 is last. Each round must settle before the next, because the model
    // ignores a review while it is working.
    for (int i = 0; i < 31; ++i) {
        service->receipt(receiptFor("r" + std::to_string(i), false));
        model->remove(reviewed(removable()));
        settle();
    }
    const auto& receipts = model->receipts().value();
    ASSERT_EQ(receipts.size(), 30u);
    EXPECT_EQ(receipts.front().name, "r30");
    EXPECT_EQ(receipts.back().name, "r1");
    EXPECT_EQ(json::decodeStandard<std::vector<VirtualMachineReceipt>>(*defaults->data(Model::kReceiptsKey)),
              receipts);
}

// ---- Review and removal ----

TEST_F(VirtualMachineStorageModelTest, AReviewThatFailsSetsTheErrorAndKeepsThePlan) {
    make();
    const auto removal = reviewed(removable());
    auto running = removable();
    running.state = "Running";
    model->review(running);
    // The refusal is reported through the error value only. The plan opened by the earlier,
    // accepted review stays as it was, which the ID check below confirms.
    EXPECT_EQ(model->error().value(), std::string(VirtualMachineRemoval::kRefused));
    EXPECT_EQ(model->plan().value()->id, removal.id);

    model->clearError();
    EXPECT_FALSE(model->error().value());
    model->setPlan(std::nullopt);
    EXPECT_FALSE(model->plan().value());
    model->remove(removal);  // no review open: nothing runs
    EXPECT_FALSE(model->working().value());
    EXPECT_FALSE(model->removalTask());

    // A second review of the same machine makes a new plan, so the removal kept from the first one
    // no longer matches and is turned away with the new plan left open.
    model->review(removable());
    model->remove(removal);  // not the one under review
    EXPECT_FALSE(model->working().value());
    EXPECT_TRUE(model->plan().value());
    // Lets any work that was started by mistake reach the service before its list of removals is
    // checked.
    settle();
    EXPECT_TRUE(service->removed().empty());
}

TEST_F(VirtualMachineStorageModelTest, ARemovalHandsTheStorageMapOnlyWhatIsGone) {
    const std::string folder = tree.makeDir("lima/default");
    tree.writeFile("lima/default/disk", "x");
    const std::string dataDisk = tree.writeFile("disks/datadisk", "y");
    // Both paths count towards the size of the machine, but only the first will be gone after the
    // removal. The test needs them to be real files, because what is reported depends on what
    // still exists.
    const auto machine = removable({folder, dataDisk}, folder);

    // The first scan serves analyze() and the second, empty one serves the rescan after the
    // removal.
    service->scans({scanOf({machine}), scanOf({})});
    make();
    analyze();
    const auto baselineBefore = baseline();
    const auto changesBefore = model->changes().value();
    // Taken after the analysis has written its baseline, so the later difference counts the writes
    // of the removal alone.
    const int writesBefore = defaults->writeCount();

    // The manager deletes the folder and keeps the data disk.
    service->receipt(receiptFor("default", true), [&] { std::filesystem::remove_all(folder); });
    std::vector<std::string> started;
    std::vector<std::vector<DiskMapMove>> changed;
    std::vector<std::vector<TrashedItem>> trashed;
    bool endedAfterWork = false;
    int ends = 0;
    // The model calls this with the paths it is about to touch and keeps the returned function to
    // run at the end. That function records whether the work was over and the empty rescan already
    // published when it ran.
    model->onDiskChangeStarting = [&](const std::vector<std::string>& paths) -> std::function<void()> {
        started = paths;
        return [&] {
            ++ends;
            endedAfterWork = !model->working().value() && !model->scan().value()->machines.size();
        };
    };
    model->onDiskChange = [&](const std::vector<DiskMapMove>& moves) { changed.push_back(moves); };
    model->onTrashed = [&](const std::vector<TrashedItem>& items) { trashed.push_back(items); };

    model->remove(reviewed(machine));
    // Checked before settling: remove closes the plan, raises the working flag, sets the task and
    // announces the paths before it returns. The removal itself is still to finish.
    EXPECT_FALSE(model->plan().value());
    EXPECT_TRUE(model->working().value());
    ASSERT_TRUE(model->removalTask());
    // A handle of its own, since the model drops its reference to the task once the removal has
    // ended.
    const auto task = model->removalTask();
    EXPECT_EQ(started, (std::vector<std::string>{folder, dataDisk}));
    settle();

    // One move, for the folder. The data disk was announced at the start but still exists, so it
    // is left out. A deletion has no destination and carries 0 bytes.
    EXPECT_EQ(changed, (std::vector<std::vector<DiskMapMove>>{{DiskMapMove{folder, std::nullopt, 0}}}));
    EXPECT_TRUE(trashed.empty());  // a deletion, not a move to the Trash
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(endedAfterWork);
    EXPECT_TRUE(task->isFinished());
    EXPECT_FALSE(model->removalTask());
    EXPECT_TRUE(model->scan().value()->machines.empty());  // the rescan
    // The rescan finds the machine gone but, unlike an analysis, leaves both the baseline and the
    // last changes alone.
    EXPECT_EQ(baseline(), baselineBefore);
    EXPECT_EQ(model->changes().value(), changesBefore);
    EXPECT_EQ(defaults->writeCount(), writesBefore + 1);  // only the receipts
}

TEST_F(VirtualMachineStorageModelTest, TrashedImagesAreReportedOnlyWhenTheyLeftTheirPlace) {
    const std::string cache = tree.makeDir("tart/cache");
    // There are no measured paths, so the location is the one path the model can report. The size
    // of 4096 comes from removable() and returns in the expected move.
    auto images = removable({}, cache);
    images.provider = Provider::tart;
    images.isDownloadCache = true;
    images.name = "Downloaded images";
    make();

    struct Row {
        const char* what;
        bool removed;
        bool moveAway;
        std::size_t changes;
        std::size_t trashed;
    };
    // Both conditions must hold for a report: the receipt says removed and the folder has left its
    // place. The second row lacks the move and the third lacks the receipt's word, so each reports
    // nothing.
    const std::vector<Row> rows{
        {"moved", true, true, 1, 1},
        {"still there", true, false, 0, 0},
        {"not removed", false, true, 0, 0},
    };
    for (const auto& row : rows) {
        // The first row moves the folder away, so it is made again for each row. An existing
        // folder is no error here.
        std::filesystem::create_directories(cache);
        const std::string trashPath = tree.path("Trash/files/cache");
        service->receipt(receiptFor("Downloaded images", row.removed, trashPath), [&] {
            if (!row.moveAway) return;
            std::filesystem::create_directories(tree.path("Trash/files"));
            // Clears the folder an earlier row left under the same name before the rename puts the
            // new one there.
            std::filesystem::remove_all(trashPath);
            std::filesystem::rename(cache, trashPath);
        });
        // These vectors live for one row while the model outlives it. The callbacks are therefore
        // set again each time, and settle() must finish the work before the row ends, or they
        // would write to vectors that are gone.
        std::vector<std::vector<DiskMapMove>> changed;
        std::vector<std::vector<TrashedItem>> trashed;
        model->onDiskChange = [&](const std::vector<DiskMapMove>& moves) { changed.push_back(moves); };
        model->onTrashed = [&](const std::vector<TrashedItem>& items) { trashed.push_back(items); };
        model->remove(reviewed(images));
        settle();
        ASSERT_EQ(changed.size(), row.changes) << row.what;
        ASSERT_EQ(trashed.size(), row.trashed) << row.what;
        if (row.changes) {
            // A move to the Trash names its destination and carries the measured size, where a
            // deletion carries 0.
            EXPECT_EQ(changed[0], (std::vector<DiskMapMove>{{cache, trashPath, 4096}})) << row.what;
        }
        if (row.trashed) {
            EXPECT_EQ(trashed[0], (std::vector<TrashedItem>{{"Downloaded images", cache, trashPath}})) << row.what;
        }
    }
}

TEST_F(VirtualMachineStorageModelTest, EveryCallWaitsWhileWorkIsUnderWay) {
    make();
    service->holdRemovals();
    service->receipt(receiptFor("default", true));
    const auto removal = reviewed(removable());
    model->remove(removal);
    // Ensures the removal is really inside the service before the calls below, so they meet a busy
    // model and not one that is about to start.
    service->waitForHeldRemoval();
    picker->answer = std::vector<std::string>{"/extra"};

    // These four calls are dropped, not queued: after the release there is one scan, no second
    // removal and no open plan. The panel is not even shown.
    model->analyze();
    model->review(removable());
    model->remove(removal);
    model->addFolder();
    // Runs the jobs that are waiting on the main thread, so a call that had only been postponed
    // would show up in the checks that follow.
    executor->runPending();
    EXPECT_TRUE(service->scanFolders().empty());
    EXPECT_FALSE(model->plan().value());
    EXPECT_TRUE(picker->asked.empty());
    EXPECT_TRUE(model->folders().empty());
    EXPECT_EQ(service->removed().size(), 1u);

    service->releaseRemovals();
    settle();
    EXPECT_FALSE(model->working().value());
    EXPECT_EQ(service->scanFolders().size(), 1u);  // the rescan only
}

TEST_F(VirtualMachineStorageModelTest, ARemovalOutlivesAnOwnerThatLetsGo) {
    make();
    service->holdRemovals();
    service->receipt(receiptFor("default", true));
    int ends = 0;
    model->onDiskChangeStarting = [&](const std::vector<std::string>&) -> std::function<void()> {
        return [&] { ++ends; };
    };
    model->remove(reviewed(removable()));
    service->waitForHeldRemoval();
    const auto task = model->removalTask();
    // Copied while the model can still be reached; after the reset, settle() without an argument
    // would go through a null pointer.
    const TaskGroup tasks = model->tasks();
    std::weak_ptr<Model> weak = model;
    model.reset();
    EXPECT_FALSE(weak.expired());  // the removal holds it

    service->releaseRemovals();
    settle(tasks);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(ends, 1);
    // The running removal was the last owner, so the model goes away once the work has ended. By
    // then it has still called the end function and stored the receipt.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(json::decodeStandard<std::vector<VirtualMachineReceipt>>(*defaults->data(Model::kReceiptsKey))->size(),
              1u);
}

TEST_F(VirtualMachineStorageModelTest, MovesFollowTheCoveredPaths) {
    auto two = measured(Provider::colima, "default", 500);
    two.measuredPaths = {"/h/.colima/_lima/colima", "/h/.colima/_lima/_disks/colima/datadisk"};
    auto unsized = measured(Provider::tart, "/h/.tart/cache", std::nullopt);
    unsized.location = "/h/.tart/cache";
    auto sized = unsized;
    sized.allocatedBytes = 77;
    const auto none = measured(Provider::podman, "pm", 5);
    // One move per measured path. The 500 bytes are not passed on, because without a destination
    // each move carries 0.
    EXPECT_EQ(Model::moves(two, std::nullopt),
              (std::vector<DiskMapMove>{{"/h/.colima/_lima/colima", std::nullopt, 0},
                                        {"/h/.colima/_lima/_disks/colima/datadisk", std::nullopt, 0}}));
    // With no measured paths the location is used. A missing size becomes 0, while the sized copy
    // below passes on its 77.
    EXPECT_EQ(Model::moves(unsized, "/t/cache"), (std::vector<DiskMapMove>{{"/h/.tart/cache", "/t/cache", 0}}));
    EXPECT_EQ(Model::moves(sized, "/t/cache"), (std::vector<DiskMapMove>{{"/h/.tart/cache", "/t/cache", 77}}));
    // A machine with neither measured paths nor a location gives no moves, although it has a size.
    EXPECT_TRUE(Model::moves(none, std::nullopt).empty());
}

// ---- Extra folders ----

TEST_F(VirtualMachineStorageModelTest, ChosenFoldersJoinEveryLaterScan) {
    make();
    // A cancelled panel is asked once and has no further effect: no folder is added and no scan
    // starts.
    picker->answer = std::nullopt;
    model->addFolder();
    settle();
    EXPECT_TRUE(service->scanFolders().empty());
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0], (std::pair<std::string, std::string>{Model::kFolderMessage, Model::kFolderButton}));

    picker->answer = std::vector<std::string>{"/b", "/a"};
    model->addFolder();
    settle();
    // /a is chosen a second time on purpose. The folders form a set, so the choice adds only /c.
    picker->answer = std::vector<std::string>{"/a", "/c"};
    model->addFolder();
    settle();
    EXPECT_EQ(model->folders(), (std::set<std::string>{"/a", "/b", "/c"}));
    analyze();
    const auto calls = service->scanFolders();
    // Two scans come from the two choices, each of which starts one by itself, and the third from
    // analyze().
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(std::set<std::string>(calls[0].begin(), calls[0].end()), (std::set<std::string>{"/a", "/b"}));
    EXPECT_EQ(std::set<std::string>(calls[2].begin(), calls[2].end()), (std::set<std::string>{"/a", "/b", "/c"}));
    // The set comparison above ignores order but would also hide a repeated folder, so the length
    // is checked separately.
    EXPECT_EQ(calls[2].size(), 3u);
}

TEST_F(VirtualMachineStorageModelTest, FoldersChosenWhileWorkRunsAreKeptForTheNextAnalysis) {
    make();
    picker->deferred = true;
    // The panel has to be opened before the removal starts, because addFolder is ignored while
    // work runs. An open panel does not count as work, so the removal can still begin.
    model->addFolder();
    service->holdRemovals();
    model->remove(reviewed(removable()));
    service->waitForHeldRemoval();
    // The answer arrives in the middle of the removal. The folder is stored at once, but no scan
    // starts for it.
    picker->pending(std::vector<std::string>{"/late"});
    EXPECT_EQ(model->folders(), std::set<std::string>{"/late"});
    EXPECT_TRUE(service->scanFolders().empty());
    service->releaseRemovals();
    settle();
    analyze();
    // Looks at the last scan, the one from analyze(), since the rescan after the removal comes
    // before it in the list.
    EXPECT_EQ(service->scanFolders().back(), std::vector<std::string>{"/late"});
}

// ---- The real service ----

TEST(VirtualMachineStorageModelRealTest, TartImagesGoToTheTrashAndTheReceiptIsKept) {
    test::FixtureHome home;
    // The helper takes a path relative to the tree's root, so the root and the slash after it are
    // cut off: with a root of /r, the path /r/x becomes x.
    home.tree().makeAllocatedFile(home.path(".tart/cache/OCIs/image.img").substr(home.tree().root().size() + 1),
                                  2 * test::FixtureHome::kMiB);
    LocalContainerCommandRunner runner;
    auto service = std::make_shared<VirtualMachineStorageService>(runner, home.home(), home.clock(),
                                                                  VirtualMachineStorageService::TrashMover{},
                                                                  VirtualMachineStorageService::Executables{}, true,
                                                                  std::nullopt,
        VirtualMachineStorageService::System{{home.tree().path("var/lib/libvirt/images"), {}, {}}, false});
    auto executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    // Built from an empty owner, this pointer refers to the fixture's clock without owning it and
    // will not delete it. It is valid only while home lives, which holds because home is declared
    // first and so destroyed last.
    std::shared_ptr<Clock> clock(std::shared_ptr<Clock>(), &home.clock());
    // The folder picker is null, so addFolder must not be called in this test.
    auto model = Model::create({service, defaults, executor, nullptr, clock});
    auto settle = [&] {
        ASSERT_TRUE(executor->runUntilIdle([&] { return model->tasks().runningCount() > 0; }))
            << "the model's work never ended";
    };
    std::vector<std::vector<DiskMapMove>> changed;
    std::vector<std::vector<TrashedItem>> trashed;
    model->onDiskChange = [&](const std::vector<DiskMapMove>& moves) { changed.push_back(moves); };
    model->onTrashed = [&](const std::vector<TrashedItem>& items) { trashed.push_back(items); };

    model->analyze();
    settle();
    ASSERT_TRUE(model->scan().value());
    const auto& machines = model->scan().value()->machines;
    ASSERT_EQ(machines.size(), 1u);
    // A copy, because the rescan after the removal replaces the scan that machines refers into,
    // and the checks at the end still need the name, location and size.
    const auto cache = machines[0];
    ASSERT_TRUE(cache.isDownloadCache);
    model->review(cache);
    ASSERT_TRUE(model->plan().value());
    model->remove(*model->plan().value());
    settle();

    const std::string trashPath = home.trashFiles() + "/cache";
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (std::vector<DiskMapMove>{{*cache.location, trashPath, *cache.allocatedBytes}}));
    EXPECT_EQ(trashed, (std::vector<std::vector<TrashedItem>>{{{cache.name, *cache.location, trashPath}}}));
    // The folder went to the Trash as a whole, with its inner folders and the image still in
    // place.
    EXPECT_TRUE(pathExistsNoFollow(trashPath + "/OCIs/image.img"));
    EXPECT_TRUE(model->scan().value()->machines.empty());
    ASSERT_EQ(model->receipts()->size(), 1u);
    EXPECT_TRUE(model->receipts()->front().removed);

    // A second model, given the suite opened anew, shows the same receipts, so they were kept in
    // the defaults and not just in the first model.
    auto again = Model::create({service, UserDefaults::openSuite(UserDefaults::kStandardSuite), executor, nullptr, clock});
    EXPECT_EQ(again->receipts().value(), model->receipts().value());
}

}  // namespace
}  // namespace dravik
