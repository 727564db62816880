/*
 * Checks how scan checkpoints are saved, refused, loaded and carried on, first through the store
 * and then through the writer that a running scan uses. A save is ranked by generation first and
 * by sequence within the generation, against both the registered generation and the file present;
 * an accepted one may take the larger earlier map along as a preview. Tests that save repeatedly
 * therefore raise the sequence each time, or the save would be refused for its order and not for
 * what is being tested. The writer tests add a manual clock to the same fixture, and the last test
 * saves while the process exits.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <type_traits>

#include "FaultFs.h"
#include "ManualClock.h"
#include "PersistenceFixtures.h"
#include "TempTree.h"
#include "core/json/JsonStream.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapCheckpointWriter.h"

namespace dravik {
namespace {

using test::checkpointOf;
using test::fileText;
using test::planOf;

// Whole seconds survive the file unchanged; tests that need a fraction add it themselves.
const Date kNoon = Date::since1970(1'800'000'000);

// Offers two ways to read: stored takes the file by volume alone, loaded also holds it against the
// root, depth and revision of a scan.
class MapCheckpointStoreTest : public ::testing::Test {
protected:
    test::TempTree tree;
    // Derived from tree, so it must be declared after it. Not const, because one test points it at
    // a fresh folder for each case.
    std::string directory = tree.path("support");
    NativeDiskUsageScanner::ScanPlan plan = planOf("/vol", {"/vol/a", "/vol/b"});

    // Sizes may name fewer branches than the plan holds: a checkpoint of a scan still under way
    // has both planned but perhaps only /vol/a measured.
    DiskMapCheckpointRecord record(std::map<std::string, std::int64_t> sizes, Date generation,
                                   std::uint64_t sequence = 1) const {
        return checkpointOf("VOL", plan, sizes, generation, sequence);
    }
    std::string file() const { return DiskMapCheckpointStore::fileURL("VOL", directory); }
    std::optional<DiskMapCheckpointRecord> stored() const { return DiskMapCheckpointStore::read("VOL", directory); }
    // The defaults match what record produces, so a plain loaded() is expected to succeed and a
    // test changes just the argument it is about.
    std::optional<DiskMapCheckpointRecord> loaded(const std::string& root = "/vol", int depth = 4,
                                                  int revision = 13) const {
        return DiskMapCheckpointStore::load("VOL", root, depth, revision, directory);
    }
    // Goes around the store's checks and its memory of the last write, as another process would.
    void put(const std::string& text) const {
        createDirectories(directory);
        AtomicFile::write(file(), text);
    }
};

TEST_F(MapCheckpointStoreTest, ReadsBackWhatItWroteWithOptionalKeysLeftOut) {
    DiskMapCheckpointRecord r = record({{"/vol/a", 10}}, kNoon);
    ASSERT_TRUE(DiskMapCheckpointStore::save(r, directory));
    const std::string text = fileText(file());
    // Unset optional fields must leave no key behind, not even a null.
    for (const char* key : {"previewRoot", "previewCapturedAt", "sharedBytesBaseline"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_TRUE(text.starts_with(R"({"version":1,"volumeID":"VOL","createdAt":)")) << text;
    EXPECT_EQ(stored(), r);
    EXPECT_EQ(loaded(), r);

    // Needed for the second save: the same generation with an unchanged sequence would be refused.
    r.sequence = 2;
    r.sharedBytesBaseline = std::map<std::string, std::int64_t>{{"/vol/a", 5}};
    ASSERT_TRUE(DiskMapCheckpointStore::save(r, directory));
    EXPECT_EQ(stored()->sharedBytesBaseline, r.sharedBytesBaseline);
}

// Loading refuses a checkpoint that does not fit the scan asking, or that is
// inconsistent in itself; the file stays as it was.
TEST_F(MapCheckpointStoreTest, LoadRefusesForeignAndInconsistentFiles) {
    const std::string good = json::encodeStreamed(record({{"/vol/a", 10}, {"/vol/b", 20}}, kNoon));
    // Changes the first match, and fails the test when there is none, so that a case cannot go on
    // with the unaltered file unnoticed.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // The leading "branch" key ties the match to the saved branch; the entry in plannedBranches
    // has the same fields but no such wrapper.
    const std::string branchB = R"({"branch":{"name":"b","path":"/vol/b","detailDepth":3})";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // Several cases break agreement between parts and not the syntax: a saved branch must equal
    // its planned entry including the depth (3 planned, 2 saved is refused), its node must lie at
    // the branch's path, and neither list may name a branch twice. One such mismatch refuses the
    // whole file, not just the branch.
    const Case cases[] = {
        {"as written", good, true},
        {"version 2", replaced(R"("version":1)", R"("version":2)"), false},
        {"another volume", replaced(R"("volumeID":"VOL")", R"("volumeID":"VOL2")"), false},
        {"access level missing", replaced(R"("accessLevel":"full",)", ""), false},
        {"fractional date", replaced(R"(Z","generationStartedAt")", R"(.25Z","generationStartedAt")"), false},
        {"branch twice", replaced(branchB, R"({"branch":{"name":"a","path":"/vol/a","detailDepth":3})"), false},
        {"planned twice", replaced(R"("plannedBranches":[)", R"("plannedBranches":[{"name":"a","path":"/vol/a","detailDepth":3},)"), false},
        {"branch not planned as saved", replaced(branchB, R"({"branch":{"name":"b","path":"/vol/b","detailDepth":2})"), false},
        {"node at another path", replaced(R"("path":"/vol/b","size":20)", R"("path":"/vol/c","size":20)"), false},
        {"negative size", replaced(R"("path":"/vol/b","size":20)", R"("path":"/vol/b","size":-20)"), false},
        {"negative read failures", replaced(R"("readFailureCount":0)", R"("readFailureCount":-1)"), false},
        {"root elsewhere", replaced(R"("path":"/vol","size")", R"("path":"/vol2","size")"), false},
        {"sequence beyond 64 bits", replaced(R"("sequence":1)", R"("sequence":18446744073709551616)"), false},
        {"truncated", good.substr(0, good.size() / 3), false},
    };
    for (const auto& c : cases) {
        put(c.text);
        EXPECT_EQ(loaded().has_value(), c.loads) << c.name;
        EXPECT_EQ(fileText(file()), c.text) << c.name;
    }
    // Restores a file that loads, so the refusals below come from the arguments alone. The root
    // must match letter for letter here, whereas the map cache ignores a trailing slash.
    put(good);
    EXPECT_FALSE(loaded("/vol2"));
    EXPECT_FALSE(loaded("/vol/"));  // exact text
    EXPECT_FALSE(loaded("/vol", 5));
    EXPECT_FALSE(loaded("/vol", 4, 12));
}

TEST(MapCheckpointRecord, DerivedCountsAndFinish) {
    const auto plan = planOf("/vol", {"/vol/a", "/vol/b"});
    DiskMapCheckpointRecord r = checkpointOf("VOL", plan, {}, kNoon);
    // Incomplete planning counts as one read failure by itself, so the total is 1 with no branch
    // saved at all.
    r.planningWasComplete = false;
    EXPECT_EQ(r.readFailureCount(), 1);

    r = checkpointOf("VOL", plan, {{"/vol/a", 1}, {"/vol/b", 2}}, kNoon);
    // The total sums over the branches: 3 + 4 = 7, with nothing added once planning was complete.
    r.branches[0].progress.readFailureCount = 3;
    r.branches[1].progress.readFailureCount = 4;
    EXPECT_EQ(r.readFailureCount(), 7);
    // Finished needs three things together: the terminal mark, no preview, and an ended attempt
    // for every saved branch. The steps below take away the preview condition and then the attempt
    // condition, one at a time.
    r.isTerminal = true;
    EXPECT_TRUE(r.isFinished()) << "read failures do not count";
    r.previewRoot = r.root;
    EXPECT_FALSE(r.isFinished());
    r.previewRoot.reset();
    r.branches[1].progress.attemptFinished = false;
    EXPECT_FALSE(r.isFinished());
    // Adding the other branch's 4 would overflow an int, which is undefined behaviour for signed
    // numbers; the sum has to stop at the maximum.
    r.branches[0].progress.readFailureCount = std::numeric_limits<int>::max();
    EXPECT_EQ(r.readFailureCount(), std::numeric_limits<int>::max());
}

TEST_F(MapCheckpointStoreTest, OlderGenerationsAndSequencesAreRefused) {
    DiskMapCheckpointStore::beginGeneration("VOL", kNoon, directory);
    DiskMapCheckpointStore::beginGeneration("VOL", kNoon - 100, directory);  // never moved back
    // No file exists yet, so the registered generation alone refuses this save, and the next line
    // checks that nothing was written.
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon - 100), directory));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon, 5), directory));

    // The file's own generation and sequence (of another process, say).
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 5), directory));
    // Within one generation the sequence has to rise strictly: with 5 on disk, 5 and 4 are refused
    // and 6 is taken.
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 4), directory));
    EXPECT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 6), directory));
    EXPECT_EQ(stored()->sequence, 6u);

    test::TempTree other;
    const std::string folder = other.path("support");
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon + 10), folder));
    // Generation outranks sequence: sequence 7 does not help a start one second too early, and on
    // the next line sequence 1 is enough for a later start.
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon + 9, 7), folder));
    EXPECT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon + 11), folder));

    // The file keeps whole seconds: a start with a fraction reads back
    // earlier, so the sequence rule does not apply and the save goes through.
    test::TempTree third;
    const std::string exact = third.path("support");
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon + 0.5, 3), exact));
    // The file gives kNoon, which is before kNoon + 0.5, so this counts as a later generation and
    // its 2 is not compared with the 3 on disk.
    EXPECT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon + 0.5, 2), exact));
}

// What a save remembers of its file is exactly what an outline read of the
// file gives: written as it is, with a preview carried on, and for the
// finished map, dates with fractions of a second included.
TEST_F(MapCheckpointStoreTest, WhatASaveRemembersEqualsAnOutlineReadOfItsFile) {
    // The second argument is empty and serves only to pass the record type, from which the lambda
    // picks the matching memory and reader.
    auto recalledAndRead = [](const std::string& path, auto written) {
        using Record = typename decltype(written)::value_type;
        // The remembered files are part of the persistence queue's state, so they are looked up
        // from inside a task run on that queue.
        const auto recalled = DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
            // The two returns have different types. With if constexpr the branch not taken is
            // discarded and plays no part in deducing the return type; a plain if would not
            // compile.
            if constexpr (std::is_same_v<Record, DiskMapCheckpointRecord>)
                return DiskMapFiles::recall(path, state.checkpoints);
            else
                return DiskMapFiles::recall(path, state.maps);
        });
        // Tells a save that remembered nothing apart from one that remembered something wrong.
        EXPECT_TRUE(recalled);
        EXPECT_EQ(recalled, DiskMapFiles::read<Record>(path, DiskMapFiles::Detail::outline));
    };
    DiskMapCheckpointRecord large = record({{"/vol/a", 100}, {"/vol/b", 200}}, kNoon + 0.25, 1);
    // A node below branch level, where a full tree and its outline can differ: what is remembered
    // has to be cut down just as an outline read would do it.
    large.root.children[0].children = {test::folder("/vol/a/deep", 100)};
    large.sharedBytesBaseline = std::map<std::string, std::int64_t>{{"/vol/a", 5}};
    ASSERT_TRUE(DiskMapCheckpointStore::save(large, directory));
    recalledAndRead(file(), std::optional<DiskMapCheckpointRecord>());
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 100}}, kNoon + 0.25, 2), directory));
    // Makes sure the smaller second map really took the first along, otherwise the comparison
    // below would not cover a preview.
    ASSERT_TRUE(stored()->previewRoot);
    recalledAndRead(file(), std::optional<DiskMapCheckpointRecord>());

    // Both dates carry fractions that the file drops, so the remembered copy must hold the
    // rounded-down dates and not those passed in.
    DiskMapCacheRecord map = test::cacheOf("VOL", plan, {{"/vol/a", 10}, {"/vol/b", 20}}, kNoon + 0.75);
    map.startedAt = kNoon + 0.25;
    DiskMapCacheStore::save(map, directory, std::nullopt);
    recalledAndRead(DiskMapCacheStore::fileURL("VOL", directory), std::optional<DiskMapCacheRecord>());
}

// A save compares against what this process last wrote without reading the
// file again, but only while the file is still that one: one another
// process put there meanwhile, or changed in place, decides as read.
TEST_F(MapCheckpointStoreTest, AFileReplacedOrChangedSinceThisProcessWroteItIsReadAgain) {
    // Sequence 9 lies above the 5 saved later, while the sequence 1 this process remembers lies
    // below it. The outcome thus tells which of the two was compared.
    const std::string newer = json::encodeStreamed(record({{"/vol/a", 1}}, kNoon, 9));
    struct Case {
        const char* name;
        // Runs after directory has been pointed at the case's own folder; the lambdas capture by
        // reference and so act on the current file.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"replaced", [&] { put(newer); }},
        {"changed in place",
         [&] {
             std::string text = fileText(file());
             const std::string from = R"("sequence":1,)";
             ASSERT_NE(text.find(from), std::string::npos);
             // The new text is one character longer than the old. Opening with "r+" does not
             // truncate, so a shorter text would leave old bytes at the end.
             text.replace(text.find(from), from.size(), R"("sequence":19,)");
             // Overwrites the existing file and does not rename a new one over it, so the file
             // keeps its identity and only its content, size and times can give the change away.
             std::FILE* out = std::fopen(file().c_str(), "r+");
             ASSERT_NE(out, nullptr);
             std::fwrite(text.data(), 1, text.size(), out);
             std::fclose(out);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree scratch;
        directory = scratch.path("support");
        ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon, 1), directory));
        c.change();
        const std::string changed = fileText(file());
        // Would pass against the remembered 1, but is refused against the 9 or 19 now on disk.
        EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 5), directory));
        EXPECT_EQ(fileText(file()), changed);
    }
}

// Saving reads only the outline of the present file's trees, but checks
// them as strictly as loading does: a damaged deep node makes the file
// count as absent, so even a newer generation's file is replaced.
TEST_F(MapCheckpointStoreTest, ADamagedPresentFileCountsAsAbsentWhenSaving) {
    // Ten seconds later than the save below, so an intact file of this kind would refuse it.
    DiskMapCheckpointRecord later = record({{"/vol/a", 10}}, kNoon + 10);
    later.root.children[0].children = {test::folder("/vol/a/deep", 10)};
    std::string text = json::encodeStreamed(later);
    const std::string deep = R"("path":"/vol/a/deep","size":10)";
    ASSERT_NE(text.find(deep), std::string::npos);
    // A size with a fraction is not a valid integer, and it sits in a node deeper than the
    // branches, where a check of the outline alone would miss it.
    put(text.replace(text.find(deep), deep.size(), R"("path":"/vol/a/deep","size":10.5)"));
    EXPECT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon), directory));
    EXPECT_EQ(stored()->generationStartedAt, kNoon);
}

// While the same map is scanned at the same access level, the largest map
// seen rides along as the preview until a complete end arrives.
TEST_F(MapCheckpointStoreTest, TheLargestMapRidesAlongAsPreview) {
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 100}, {"/vol/b", 200}}, kNoon, 1), directory));
    // Taken from the file and not from the record passed in, so the preview is compared with the
    // form that was actually stored.
    const DiskMapNode large = stored()->root;
    const Date largeAt = stored()->createdAt;

    // 100 is less than the 300 on disk, so the earlier root becomes the preview, along with the
    // date at which it was captured.
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 100}}, kNoon, 2), directory));
    EXPECT_EQ(stored()->previewRoot, large);
    EXPECT_EQ(stored()->previewCapturedAt, largeAt);

    // Carried on from the preview, not from the smaller root.
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 150}}, kNoon, 3), directory));
    // 150 exceeds the last root of 100 but not the preview of 300. Comparing with the root alone
    // would have dropped the larger map here.
    EXPECT_EQ(stored()->previewRoot, large);
    EXPECT_EQ(stored()->previewCapturedAt, largeAt);

    // As large: no preview.
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 100}, {"/vol/b", 200}}, kNoon, 4), directory));
    EXPECT_FALSE(stored()->previewRoot);
    EXPECT_FALSE(stored()->previewCapturedAt);

    // A terminal, complete checkpoint is written as it is, however small.
    DiskMapCheckpointRecord end = record({{"/vol/a", 1}, {"/vol/b", 1}}, kNoon, 5);
    end.isTerminal = true;
    ASSERT_TRUE(DiskMapCheckpointStore::save(end, directory));
    // Equality of the whole record shows that nothing was added, although its total of 2 is far
    // below the 300 before it.
    EXPECT_EQ(stored(), end);

    // Another access level: written as it is.
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 100}, {"/vol/b", 200}}, kNoon, 6), directory));
    // The file before this one holds 300 at full access; with the level unchanged that map would
    // have been carried on.
    DiskMapCheckpointRecord limited = record({{"/vol/a", 1}}, kNoon, 7);
    limited.accessLevel = DiskMapAccessLevel::limited;
    ASSERT_TRUE(DiskMapCheckpointStore::save(limited, directory));
    EXPECT_FALSE(stored()->previewRoot);
}

TEST_F(MapCheckpointStoreTest, ATerminalCheckpointWithMoreReadFailuresKeepsThePreview) {
    // Puts all failures on the first branch, whose count feeds the record's total; the terminal
    // flag and the sequence vary separately.
    auto withFailures = [&](int failures, std::map<std::string, std::int64_t> sizes, std::uint64_t sequence,
                            bool terminal) {
        DiskMapCheckpointRecord r = record(sizes, kNoon, sequence);
        r.branches[0].progress.readFailureCount = failures;
        r.isTerminal = terminal;
        return r;
    };
    ASSERT_TRUE(DiskMapCheckpointStore::save(withFailures(1, {{"/vol/a", 100}, {"/vol/b", 200}}, 1, false), directory));
    // Three failures against the earlier one: the ending scan saw less than its predecessor, so
    // its total of 30 does not displace the map of 300.
    ASSERT_TRUE(DiskMapCheckpointStore::save(withFailures(3, {{"/vol/a", 10}, {"/vol/b", 20}}, 2, true), directory));
    EXPECT_EQ(stored()->previewRoot->size, 300);

    test::TempTree other;
    const std::string folder = other.path("support");
    ASSERT_TRUE(DiskMapCheckpointStore::save(withFailures(5, {{"/vol/a", 100}, {"/vol/b", 200}}, 1, false), folder));
    // The same ending after five failures is an improvement, and it is written without a preview
    // even though its map is smaller.
    ASSERT_TRUE(DiskMapCheckpointStore::save(withFailures(3, {{"/vol/a", 10}, {"/vol/b", 20}}, 2, true), folder));
    EXPECT_FALSE(DiskMapCheckpointStore::read("VOL", folder)->previewRoot);
}

TEST_F(MapCheckpointStoreTest, FailedWritesAnswerFalseAndKeepTheOldFile) {
    ASSERT_TRUE(DiskMapCheckpointStore::save(record({{"/vol/a", 1}}, kNoon, 1), directory));
    const std::string before = fileText(file());
    test::FaultFs faults;
    faults.fail(fault::Operation::write, file(), EROFS);
    // The sequence rises with every attempt in this test, so a false answer comes from the
    // injected fault and not from the ordering rule.
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 2), directory));
    faults.fail(fault::Operation::rename, file(), ENOSPC);
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 3), directory));
    EXPECT_EQ(fileText(file()), before);
    // A folder that cannot be created.
    faults.failSubtree(tree.path("blocked"), EACCES);
    EXPECT_FALSE(DiskMapCheckpointStore::save(record({{"/vol/a", 2}}, kNoon, 4), tree.path("blocked/support")));
}

// Adds the writer and a clock that moves only when told to. Time starts at the scan's generation,
// and the tests go on moving the same clock after the writer is built.
class MapCheckpointWriterTest : public MapCheckpointStoreTest {
protected:
    test::ManualClock clock{kNoon};

    DiskMapCheckpointWriter writer(std::optional<std::map<std::string, std::int64_t>> baseline = std::nullopt) {
        // The fields go by position: volume, plan, access level, event id, generation start,
        // shared-bytes baseline and folder. The first test finds the 77 again as the stored event
        // id.
        return DiskMapCheckpointWriter(
            DiskMapCheckpointWriter::Scan{"VOL", plan, DiskMapAccessLevel::full, 77, kNoon, baseline, directory},
            clock);
    }
    // Mimics a scan that has reached /vol/a but not /vol/b, so a checkpoint made from it holds one
    // branch out of two planned.
    static NativeDiskUsageScanner::ScanResult result(std::int64_t aSize, std::optional<std::int64_t> shared = {}) {
        NativeDiskUsageScanner::ScanResult r;
        r.branchStates["/vol/a"] = test::progressOf("/vol/a", aSize);
        r.branchStates["/vol/a"].externallySharedBytes = shared;
        r.branchStates["/elsewhere"] = test::progressOf("/elsewhere", 1);  // not planned: left out
        // The root is built over the planned branch alone, which keeps /elsewhere out of the tree
        // as well.
        r.root = test::rootOver("/vol", {r.branchStates["/vol/a"].node});
        return r;
    }
};

TEST_F(MapCheckpointWriterTest, SavesAtMostEveryTwentySecondsUnlessForced) {
    DiskMapCheckpointStore::beginGeneration("VOL", kNoon, directory);
    auto w = writer();
    // The flags after the result say whether the scan has ended and whether to ignore the spacing.
    // A first save has no earlier one to wait for and goes through unforced.
    w.save(result(10), false, false);
    EXPECT_EQ(w.sequence(), 1u);
    EXPECT_EQ(w.lastSavedAt(), kNoon);
    const auto first = stored();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(first->eventID, 77u);
    EXPECT_EQ(first->plannedBranches, plan.branches);
    ASSERT_EQ(first->branches.size(), 1u);
    EXPECT_EQ(first->branches[0].branch, plan.branches[0]);

    clock.advance(5);
    w.save(result(20), false, false);
    EXPECT_EQ(w.sequence(), 1u) << "nothing built within the spacing";
    // Six seconds after the first save, well within the spacing, so only the force flag lets this
    // one through.
    clock.advance(1);
    w.save(result(30), false, true);
    EXPECT_EQ(w.sequence(), 2u);
    EXPECT_EQ(stored()->root.size, 30);
    // The forced save restarted the wait: 25.5 seconds have passed since the first save but 19.5
    // since the last, and nothing is built. Half a second more makes exactly 20, which is enough.
    clock.advance(19.5);
    w.save(result(40), false, false);
    EXPECT_EQ(w.sequence(), 2u);
    clock.advance(0.5);
    w.save(result(40), false, false);
    EXPECT_EQ(w.sequence(), 3u);
}

TEST_F(MapCheckpointWriterTest, ARefusedSaveIsRetriedUnderANewSequence) {
    auto w = writer();
    {
        test::FaultFs faults;
        faults.fail(fault::Operation::write, file(), ENOSPC);
        w.save(result(10), false, false);
    }
    // The failed attempt uses up its number but leaves no save time. The retry one second later
    // therefore needs no force, and it is stored as 2.
    EXPECT_EQ(w.sequence(), 1u);
    EXPECT_FALSE(w.lastSavedAt());
    clock.advance(1);
    w.save(result(10), false, false);
    EXPECT_EQ(w.sequence(), 2u);
    EXPECT_EQ(stored()->sequence, 2u);

    // A newer generation of the volume refuses this writer from now on.
    DiskMapCheckpointStore::beginGeneration("VOL", kNoon + 1, directory);
    // Neither the end of the scan nor force overrides the generation rule: the writer counts on to
    // 3 while the file stays at 2.
    w.save(result(20), true, true);
    EXPECT_EQ(w.sequence(), 3u);
    EXPECT_EQ(stored()->sequence, 2u);
}

TEST_F(MapCheckpointWriterTest, TheEndOfAScanTakesTheSharedBytesBaseline) {
    auto w = writer(std::map<std::string, std::int64_t>{{"/vol/b", 9}});
    // While the scan runs, the baseline handed to the writer is stored unchanged, and the 4000
    // bytes measured for /vol/a are not used yet.
    w.save(result(10, 4000), false, true);
    EXPECT_EQ(stored()->sharedBytesBaseline, (std::map<std::string, std::int64_t>{{"/vol/b", 9}}));
    EXPECT_FALSE(stored()->isTerminal);
    clock.advance(1);
    // At the end the measured values replace the old baseline entirely: /vol/a enters with 4000
    // and the 9 of /vol/b is gone.
    w.save(result(10, 4000), true, true);
    EXPECT_EQ(stored()->sharedBytesBaseline, (std::map<std::string, std::int64_t>{{"/vol/a", 4000}}));
    EXPECT_TRUE(stored()->isTerminal);
}

// A scan may still save its checkpoint while the process runs its exit
// handlers (a library that calls exit(), a quit that could not wait for
// it): the store's lock and registry are still there for it. The save is
// let go from a handler that runs after every static made since it was
// registered has been destroyed.
TEST(MapCheckpointStoreDeathTest, ASaveWhileTheProcessExitsFindsTheStoreIntact) {
    // Runs the child as a fresh start of the test program. A plain fork would copy a process that
    // may already have other threads, whose locks could stay held in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Late {
                // Held through a pointer and freed by the exit handler, so that the folder, the
                // promise and the thread outlive ordinary static destruction.
                test::TempTree tree;
                std::promise<void> exiting;
                std::thread writer;
            };
            static Late* late = new Late;
            std::atexit([] {
                // Exit handlers and static destructors run in reverse order of registration. This
                // handler was registered before the store's first use, so it runs after the
                // destructors of statics created by that use, and the save then needs them intact.
                late->exiting.set_value();
                // Has to come before the delete: destroying a thread that is still joinable ends
                // the process through std::terminate.
                late->writer.join();
                delete late;
            });
            const std::string directory = late->tree.path("support");
            late->writer = std::thread([directory, exiting = late->exiting.get_future()] {
                // Holds the save back until the exit is under way; earlier it would prove nothing
                // about static destruction.
                exiting.wait();
                const auto plan = planOf("/vol", {"/vol/a"});
                // The answer is not examined. A crash or a hang on a destroyed lock would keep the
                // child from exiting with code 0, which is what the test checks.
                DiskMapCheckpointStore::save(checkpointOf("VOL", plan, {{"/vol/a", 1}}, kNoon, 1), directory);
            });
            DiskMapCheckpointStore::beginGeneration("VOL", kNoon, directory);  // the store's first use
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dravik
