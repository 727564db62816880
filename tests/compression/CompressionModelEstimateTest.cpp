// The compression model's start-up, its estimate and its small queries.
#include "CompressionModelTesting.h"

namespace dravik {
namespace {

using K = CompressionLocationKind;
using test::finishedItem;
using test::folderAt;

// Drives a whole model through the bench. Stored values have to be put in place before make(),
// because the model restores them while it is created; after that, a test starts work and lets it
// run until idle or until a chosen phase.
class CompressionModelEstimate : public test::CompressionModelBench {
protected:
    // Two toolchains with plenty of compressible text.
    void makeToolchains() {
        // Each version folder gets three files of 700,000 bytes, 2,100,000 in all, which leaves
        // room for a saving above the least amount that is offered.
        for (const char* version : {"18.0.0", "20.11.0"}) {
            for (int i = 0; i < 3; ++i)
                tree.writeFile(std::string("home/.nvm/versions/node/") + version + "/lib/f" + std::to_string(i) + ".js",
                               test::sampleText(700000, i));
        }
        test::ageTree(home, -3600);
    }

    // Builds an estimate as an earlier run would have left it. It has a finish time even when
    // `stopped` is set, so a test that passes true shows that the flag, not a missing time,
    // withholds the savings.
    CompressionEstimate storedEstimate(std::vector<CompressionEstimateItem> items, bool stopped) const {
        CompressionEstimate e;
        e.startedAt = Date::now() - 100;
        e.finishedAt = Date::now() - 50;
        e.items = std::move(items);
        e.stopped = stopped;
        return e;
    }
};

TEST_F(CompressionModelEstimate, PublishesZeroItemsWhileMeasuringThenTheFinishedEstimateAndSavesIt) {
    makeToolchains();
    auto& m = make();
    std::vector<CompressionPhase> phases;
    std::vector<CompressionEstimateItem> atMeasuring;
    // Watching begins before start(), otherwise the change to finding would be missed. The items
    // are copied inside the callback, so they must already be published when the phase turns to
    // measuring.
    auto watch = m.phase().observe([&](CompressionPhase phase) {
        phases.push_back(phase);
        if (phase == CompressionPhase::measuring) atMeasuring = m.estimate().value()->items;
    });

    m.start({});
    // The phase changes within start() itself, before any task has run. The estimate is present
    // but empty at this point, and the savings stay unset until there is a complete total.
    EXPECT_EQ(m.phase().value(), CompressionPhase::finding);
    ASSERT_TRUE(m.estimate().value());
    EXPECT_TRUE(m.estimate().value()->items.empty());
    EXPECT_FALSE(m.completedSavings().value());
    m.start({});  // not idle: nothing
    EXPECT_EQ(m.generation(), 1);
    runUntilIdle();

    // The list must match exactly, so a phase that was repeated or skipped would fail here too.
    EXPECT_EQ(phases, (std::vector{CompressionPhase::finding, CompressionPhase::measuring, CompressionPhase::idle}));
    ASSERT_EQ(atMeasuring.size(), 2u);
    for (const auto& item : atMeasuring) {
        EXPECT_FALSE(item.finished);
        EXPECT_EQ(item.measuredBytes, 0);
        EXPECT_EQ(item.savedBytes, 0);
    }
    // A copy, because the late progress reports further down are checked by comparing the live
    // estimate with this one.
    const CompressionEstimate done = *m.estimate().value();
    ASSERT_EQ(done.items.size(), 2u);
    EXPECT_TRUE(done.items[0].finished && done.items[1].finished);
    // A total above twice the limit could still come from one folder alone; the count of
    // compressible folders below shows that both qualify.
    EXPECT_GT(done.savedBytes(), 2 * CompressionModel::kLeastOffered);
    EXPECT_TRUE(done.finishedAt);
    EXPECT_FALSE(done.stopped);
    EXPECT_EQ(m.completedSavings().value(), done.savedBytes());
    EXPECT_EQ(m.fullDiskAccess().value(), true);
    EXPECT_EQ(m.compressible().size(), 2u);
    ASSERT_TRUE(stored(CompressionDefaultsKey::estimate));
    // Comparing the decoded value with the whole estimate also checks that dates and items survive
    // the trip through JSON unchanged.
    EXPECT_EQ(json::decodeStandard<CompressionEstimate>(*stored(CompressionDefaultsKey::estimate)), done);

    // Progress of this estimate arriving late, or of an older one, changes nothing.
    auto late = done.items[0];
    // A saving of 1 byte would show at once if it were taken over. The first report carries the
    // current generation, so the number alone cannot turn it away; while measuring is under way,
    // such a report is accepted.
    late.savedBytes = 1;
    m.record(late, m.generation());
    m.record(late, m.generation() - 1);
    EXPECT_EQ(*m.estimate().value(), done);
}

TEST_F(CompressionModelEstimate, AStoppedEstimateIsSavedAsStoppedAndYieldsNoSavings) {
    makeToolchains();
    auto& m = make();
    m.start({});
    // No task has run since start(), so the stop arrives while the phase is still finding.
    m.stop();  // during discovery
    runUntilIdle();
    ASSERT_TRUE(m.estimate().value());
    EXPECT_TRUE(m.estimate().value()->stopped);
    // A stopped estimate covers only part of the folders, so its sum must not appear as a
    // completed total, although the estimate itself stays visible.
    EXPECT_FALSE(m.completedSavings().value());
    for (const auto& item : m.estimate().value()->items) EXPECT_FALSE(item.finished);
    const auto saved = json::decodeStandard<CompressionEstimate>(stored(CompressionDefaultsKey::estimate).value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->stopped);
}

TEST_F(CompressionModelEstimate, ProgressOfAnOlderEstimateIsDropped) {
    makeToolchains();
    auto& m = make();
    m.start({});
    // Items exist only once discovery is over, so the test has to reach measuring before it can
    // take the first one.
    runUntil([&] { return m.phase().value() == CompressionPhase::measuring; });
    const int current = m.generation();
    auto stale = m.estimate().value()->items[0];
    stale.savedBytes = 12345;
    stale.finished = true;
    // Generation 0 against the current 1: the report names a folder of this estimate and is
    // dropped for its number alone.
    m.record(stale, current - 1);
    EXPECT_FALSE(m.estimate().value()->items[0].finished);
    // Differs from the accepted report in nothing but the folder's path, so the path is what ties
    // a report to its item.
    CompressionEstimateItem stranger = stale;
    stranger.folder.path = home + "/elsewhere";
    m.record(stranger, current);  // not in the estimate
    m.record(stale, current);
    // The item is replaced as a whole by the one report that has both the right generation and a
    // known folder.
    EXPECT_EQ(m.estimate().value()->items[0], stale);
    runUntilIdle();
}

TEST_F(CompressionModelEstimate, StartUpRestoresWhatIsReadableAndLeavesTheRestStored) {
    const auto kept = folderAt(tree.makeDir("home/.nvm/versions/node/20"), "Node · 20", K::toolchains);
    // This folder is never created on disk, so restoring has to leave its item out.
    const auto gone = folderAt(home + "/.nvm/versions/node/gone", "Node · gone", K::toolchains);
    const auto estimate = [&](bool stopped, std::vector<CompressionFolder> folders) {
        std::vector<CompressionEstimateItem> items;
        for (const auto& f : folders) items.push_back(finishedItem(f, 5'000'000));
        return json::encodeStandard(storedEstimate(items, stopped));
    };
    CompressionReceipt receipt;
    receipt.id = Uuid::random();
    receipt.date = Date::sinceReferenceDate(790000000);
    receipt.folders = {{.name = "A", .path = "/a", .kind = "homebrew", .changedFiles = 2, .bytesBefore = 10,
                        .bytesAfter = 4, .failureCount = 0, .firstFailure = std::nullopt,
                        .needsAppManagement = false, .finished = true}};
    const std::string receipts = json::encodeStandard(std::vector{receipt, receipt});
    std::string damagedReceipts = receipts;
    // The last "action" key belongs to the second receipt. Renaming it leaves valid JSON with one
    // required key missing, and the first receipt intact.
    damagedReceipts.replace(damagedReceipts.rfind("\"action\""), 8, "\"actio\"");

    // The optional strings are what is stored before start-up, with an empty one meaning no entry.
    // The remaining fields are what the model must show afterwards.
    struct Case {
        const char* name;
        std::optional<std::string> estimate, receipts, folders;
        std::optional<std::int64_t> savings;
        std::size_t items, receiptCount, folderCount;
    };
    // With one of two folders gone, the savings are those of the remaining one, 5,000,000. With
    // every folder gone they are 0 rather than unset, because the estimate did finish. One damaged
    // receipt discards both, so the count is 0 and not 1.
    const std::vector<Case> cases = {
        {"nothing stored", {}, {}, {}, std::nullopt, 0, 0, 0},
        {"pruned, not stopped", estimate(false, {kept, gone}), {}, {}, 5'000'000, 1, 0, 0},
        {"every folder gone", estimate(false, {gone}), {}, {}, 0, 0, 0, 0},
        {"stopped", estimate(true, {kept}), {}, {}, std::nullopt, 1, 0, 0},
        {"unreadable estimate", std::string("{\"startedAt\":"), {}, {}, std::nullopt, 0, 0, 0},
        {"receipts", {}, receipts, {}, std::nullopt, 0, 2, 0},
        {"one damaged receipt", {}, damagedReceipts, {}, std::nullopt, 0, 0, 0},
        {"compressed folders", {}, {}, json::encodeStandard(CompressionCompressedFolders{{"/a", receipt.folders[0]}}),
         std::nullopt, 0, 0, 1},
        {"damaged folders", {}, {}, std::string("{\"/a\":{\"name\":1}}"), std::nullopt, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one set of defaults, so the entries of the previous case are cleared
        // before the next model is created.
        for (auto key : {CompressionDefaultsKey::estimate, CompressionDefaultsKey::receipts,
                         CompressionDefaultsKey::compressedFolders})
            defaults->remove(std::string(key));
        if (c.estimate) put(CompressionDefaultsKey::estimate, *c.estimate);
        if (c.receipts) put(CompressionDefaultsKey::receipts, *c.receipts);
        if (c.folders) put(CompressionDefaultsKey::compressedFolders, *c.folders);
        auto& m = make();
        // These values are read straight after make() with no task run in between, so restoring
        // has to be complete by then.
        EXPECT_EQ(m.completedSavings().value(), c.savings);
        EXPECT_EQ(m.estimate().value() ? m.estimate().value()->items.size() : 0u, c.items);
        EXPECT_EQ(m.receipts().value().size(), c.receiptCount);
        EXPECT_EQ(m.compressedFolders().value().size(), c.folderCount);
        EXPECT_FALSE(m.fullDiskAccess().value());
        // What could not be read, and the pruned estimate, stay as stored.
        EXPECT_EQ(stored(CompressionDefaultsKey::estimate), c.estimate);
        // A list that could not be decoded is left alone instead of being overwritten with an
        // empty one.
        EXPECT_EQ(stored(CompressionDefaultsKey::receipts), c.receipts);
        EXPECT_EQ(stored(CompressionDefaultsKey::compressedFolders), c.folders);
        settle();
        model.reset();
    }
    // Across all the cases above, creating a model never triggered the disk access check.
    EXPECT_EQ(accessChecks, 0);
}

// A leftover in `folder` beside its file that holds other data: kept.
std::string keptLeftover(test::TempTree& tree, const std::string& relativeFolder, const std::string& name) {
    // File and copy get text from different seeds. The copy is then moved an hour into the past,
    // and the returned path is where it is expected after a clean-up; nothing exists there yet.
    tree.writeFile(relativeFolder + "/" + name, test::sampleText(5000, 1));
    const std::string copy =
        tree.writeFile(relativeFolder + "/" + CompressionLeftovers::workingName("00000000000000aa", name),
                       test::sampleText(5000, 2));
    test::ageBy(copy, -3600);
    return tree.path(relativeFolder + "/" + name + std::string(CompressionLeftovers::kKeptSuffix));
}

TEST_F(CompressionModelEstimate, AnInterruptedRunIsCleanedUpAtStartUp) {
    const std::string inProgress(CompressionDefaultsKey::inProgress);
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        bool releaseModel;
        bool cleans;
    };
    // These first calls are needed for the two expected paths; the files themselves are made again
    // for each case.
    const std::string first = keptLeftover(tree, "home/one", "a.txt");
    const std::string second = keptLeftover(tree, "home/two", "b.txt");
    const std::vector<Case> cases = {
        {"empty list", DefaultsValue(std::vector<std::string>{}), false, false},
        {"another type", DefaultsValue(std::string(home + "/one")), false, false},
        {"two paths", DefaultsValue(std::vector<std::string>{home + "/one", home + "/two"}), false, true},
        {"model released", DefaultsValue(std::vector<std::string>{home + "/one", home + "/two"}), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that cleans up changes both folders, so the leftovers are rebuilt and kept copies
        // from the case before are deleted. Where there is none, unlink() fails harmlessly.
        keptLeftover(tree, "home/one", "a.txt");
        keptLeftover(tree, "home/two", "b.txt");
        ::unlink(first.c_str());
        ::unlink(second.c_str());
        defaults->set(inProgress, *c.stored);
        auto& m = make();
        std::vector<std::string> kept;
        auto watch = m.keptCopies().observe([&](const auto& copies) { kept = copies; });
        // Once the model is released, `m` refers to a destroyed object. The checks below therefore
        // go through `model`, and only in cases where it is still there.
        if (c.releaseModel) model.reset();
        settle();
        // The marker goes away only when there was a list of paths to clean. An empty list or a
        // plain string is ignored and stays stored.
        EXPECT_EQ(defaults->value(inProgress).has_value(), !c.cleans);
        EXPECT_EQ(pathExistsNoFollow(first), c.cleans);
        EXPECT_EQ(pathExistsNoFollow(second), c.cleans);
        // With the model released, the clean-up still finishes on disk, but nobody is told: the
        // observer's list stays empty. Otherwise both copies are reported in the order of the
        // stored paths.
        if (c.cleans && !c.releaseModel) {
            EXPECT_EQ(kept, (std::vector<std::string>{first, second}));
            EXPECT_EQ(model->keptCopies().value(), kept);
        } else {
            EXPECT_TRUE(kept.empty());
        }
        model.reset();
        defaults->remove(inProgress);
    }
}

TEST_F(CompressionModelEstimate, OnTheSystemStoreNothingStartsButTheCleanUpAfterAnInterruptedRun) {
    const std::string kept = keptLeftover(tree, "home/one", "a.txt");
    defaults->setStringArray(std::string(CompressionDefaultsKey::inProgress), {home + "/one"});
    // The folder really exists, so the refusals below cannot be put down to a missing path.
    const auto tool = folderAt(tree.makeDir("Applications/Tool.app"), "Tool", K::applications);
    auto d = dependencies();
    d.environment = {};  // the running system's store: no transparent compression on Linux
    // The environment has to be replaced before the model is created, so this test builds it
    // directly rather than through make().
    model = CompressionModel::create(std::move(d));
    tasks = model->tasks();
    auto& m = *model;
    EXPECT_FALSE(m.available());

    m.start({});
    m.reviewCompression({finishedItem(tool, 2'000'000)});
    m.uncompress(tool, {});
    settle();
    EXPECT_EQ(m.phase().value(), CompressionPhase::idle);
    // The generation would be 1 if start() had got as far as beginning an estimate.
    EXPECT_EQ(m.generation(), 0);
    EXPECT_FALSE(m.estimate().value());
    EXPECT_FALSE(m.review().value());
    // Cleaning up renames and reports leftovers without compressing anything, so it works even
    // where compression is unavailable, and it clears the marker as usual.
    EXPECT_EQ(m.keptCopies().value(), std::vector<std::string>{kept});
    EXPECT_FALSE(defaults->value(std::string(CompressionDefaultsKey::inProgress)));
}

TEST_F(CompressionModelEstimate, QueriesAndReviewsFollowTheEstimateAndTheCompressedFolders) {
    const auto a = folderAt(tree.makeDir("Applications/A.app"), "A", K::applications);
    const auto b = folderAt(tree.makeDir("home/b"), "B", K::toolchains);
    const auto c = folderAt(tree.makeDir("home/c"), "C", K::toolchains);
    const auto d = folderAt(tree.makeDir("home/d"), "D", K::toolchains);
    const auto e = folderAt(tree.makeDir("home/e"), "E", K::toolchains);
    // The saving is large enough to be offered; only the missing finish keeps this folder out.
    auto unfinished = finishedItem(e, 9'000'000);
    unfinished.finished = false;
    put(CompressionDefaultsKey::estimate,
        json::encodeStandard(storedEstimate(
            {finishedItem(a, 1'048'576), finishedItem(b, 1'048'575), finishedItem(c, 2'000'000),
             finishedItem(d, 3'000'000), unfinished},
            false)));
    CompressionReceipt::Folder entry{.name = "C", .path = c.path, .kind = "toolchains", .changedFiles = 1,
                                     .bytesBefore = 2, .bytesAfter = 1, .failureCount = 0,
                                     .firstFailure = std::nullopt, .needsAppManagement = false, .finished = true};
    // A run that did not finish leaves a record, but the folder does not count as compressed, so
    // it can be offered again.
    auto halfway = entry;
    halfway.path = d.path;
    halfway.finished = false;
    put(CompressionDefaultsKey::compressedFolders,
        json::encodeStandard(CompressionCompressedFolders{{c.path, entry}, {d.path, halfway}}));
    access = false;
    auto& m = make();

    std::vector<std::string> offered;
    for (const auto& item : m.compressible()) offered.push_back(item.folder.name);
    // A sits exactly at the limit of 1,048,576 bytes and B one byte below it. C is already
    // compressed, D only halfway, and E was never fully measured, which leaves A and D.
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "D"}));
    EXPECT_TRUE(m.isCompressed(c));
    EXPECT_FALSE(m.isCompressed(d));
    EXPECT_FALSE(m.isCompressed(a));

    // The access check runs for a restored estimate only when it is unknown.
    m.refreshAccessForSavedEstimate();
    // The first call runs the check and stores false. By the second call the answer is known, so
    // the change to true goes unnoticed and the count stays at 1.
    EXPECT_EQ(m.fullDiskAccess().value(), false);
    access = true;
    m.refreshAccessForSavedEstimate();
    EXPECT_EQ(accessChecks, 1);

    // With nothing chosen the call ends before the access check, as the unchanged count shows.
    m.reviewCompression({});
    EXPECT_FALSE(m.review().value());
    EXPECT_EQ(accessChecks, 1);

    // Every chosen app open: the review is still shown, with nothing included.
    running = {a.path + "/Contents/MacOS/A"};
    m.reviewCompression({m.compressible()[0]});
    ASSERT_TRUE(m.review().value());
    EXPECT_EQ(m.review().value()->openApps, std::vector{a});
    EXPECT_TRUE(m.review().value()->included().empty());
    // Opening a review checks access again even though an answer is known, so the outdated false
    // is replaced and the count rises to 2.
    EXPECT_EQ(m.review().value()->fullDiskAccess, true);
    EXPECT_EQ(accessChecks, 2);
    m.closeReview();
    EXPECT_FALSE(m.review().value());

    // While an estimate runs, no review.
    m.start({});
    m.reviewCompression(m.compressible());
    EXPECT_FALSE(m.review().value());
    // Read before the tasks run, because the estimate makes an access check of its own later on.
    EXPECT_EQ(accessChecks, 2);
    runUntilIdle();
}

// Batches keep the order of the folders. An application gets a batch to itself, and neighbours of
// other kinds share one.
TEST(CompressionModelRules, OpenAppsAndBatches) {
    struct Folder {
        const char* path;
        K kind;
    };
    // The name is the path without its leading slash, so the lists below need to give only path
    // and kind.
    const auto make = [](std::initializer_list<Folder> list) {
        std::vector<CompressionFolder> out;
        for (const auto& f : list) out.push_back(folderAt(f.path, std::string(f.path).substr(1), f.kind));
        return out;
    };
    const auto names = [](const std::vector<std::vector<CompressionFolder>>& batches) {
        std::vector<std::vector<std::string>> out;
        for (const auto& batch : batches) {
            out.emplace_back();
            for (const auto& f : batch) out.back().push_back(f.path);
        }
        return out;
    };
    using Names = std::vector<std::vector<std::string>>;
    // /E is no application, but it cannot join /B and /C: /D lies between them, and joining would
    // change the order.
    EXPECT_EQ(names(CompressionModel::batches(make({{"/A", K::applications},
                                                    {"/B", K::homebrew},
                                                    {"/C", K::sdks},
                                                    {"/D", K::applications},
                                                    {"/E", K::projectDependencies}}))),
              (Names{{"/A"}, {"/B", "/C"}, {"/D"}, {"/E"}}));
    EXPECT_EQ(names(CompressionModel::batches(make({{"/A", K::applications}, {"/B", K::applications}}))),
              (Names{{"/A"}, {"/B"}}));
    // No application interrupts this list, so five different kinds end up in a single batch.
    EXPECT_EQ(names(CompressionModel::batches(make({{"/A", K::homebrew},
                                                    {"/B", K::toolchains},
                                                    {"/C", K::sdks},
                                                    {"/D", K::editorExtensions},
                                                    {"/E", K::projectDependencies}}))),
              (Names{{"/A", "/B", "/C", "/D", "/E"}}));
    EXPECT_TRUE(CompressionModel::batches({}).empty());
}

// An application is open when a running path is its folder or lies below it. Tool.app2 begins with
// the same letters but is a different folder, so a bare prefix comparison would be wrong. The
// Homebrew folder is not reported even with a program running inside it.
TEST_F(CompressionModelEstimate, AnAppIsOpenWhenAProgramRunsFromInsideItsFolder) {
    auto& m = make();
    const auto tool = folderAt("/Applications/Tool.app", "Tool", K::applications);
    const auto brew = folderAt("/opt/homebrew/Cellar/tool", "tool", K::homebrew);
    struct Case {
        std::vector<std::string> running;
        std::vector<CompressionFolder> open;
    };
    const std::vector<Case> cases = {
        {{"/Applications/Tool.app/Contents/Library/LoginItems/Agent.app"}, {tool}},
        {{"/Applications/Tool.app"}, {tool}},
        {{"/Applications/Tool.app2/Contents/MacOS/Tool"}, {}},
        {{"/opt/homebrew/Cellar/tool/bin/tool"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // One model serves all cases, so openApps() has to ask for the running programs on each
        // call and must not keep an earlier answer.
        running = c.running;
        EXPECT_EQ(m.openApps({tool, brew}), c.open) << (c.running.empty() ? "" : c.running[0]);
    }
}

}  // namespace
}  // namespace dravik
