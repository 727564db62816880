/*
 * Checks what can be reused from an earlier disk scan and how the reused data is shown. A saved
 * checkpoint is compared with a new plan branch by branch, and each branch is either kept with its
 * progress or scanned again. Further cases cover shifts in shared bytes, rebuilding a saved tree
 * from cached branches, the snapshot made from a checkpoint, and a progress fraction weighted by
 * expected sizes. The fixtures start from a state in which everything can be reused, and each test
 * then breaks one condition at a time or a few on separate branches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "PersistenceFixtures.h"
#include "ScanTestSupport.h"
#include "diskmap/DiskMapCachedBranch.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/DiskMapScanFraction.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::checkpointOf;
using test::planOf;

const Date kNoon = Date::since1970(1'800'000'000);
constexpr std::int64_t kMiB = 1 << 20;

// Initial state: three finished branches whose saved root identities match what the probe reports,
// so nothing needs a rescan. The order of the fields matters, since saved is built from plan.
class CheckpointResumeTest : public ::testing::Test {
protected:
    NativeDiskUsageScanner::ScanPlan plan = planOf("/vol", {"/vol/a", "/vol/b", "/vol/c"});
    DiskMapCheckpointRecord saved = checkpointOf("VOL", plan, {{"/vol/a", 1}, {"/vol/b", 2}, {"/vol/c", 3}}, kNoon);
    // Each identity is a file id followed by a change time; a difference in either one makes the
    // branch stale.
    std::map<std::string, DiskMapFolderIdentity> identities{
        {"/vol/a", {1, 100}}, {"/vol/b", {2, 200}}, {"/vol/c", {3, 300}}};
    std::vector<std::string> asked;

    // Copies the current identities into the checkpoint. The lookup throws for a path that isn't
    // in the map, so a test with other paths has to set identities itself.
    CheckpointResumeTest() {
        for (auto& b : saved.branches) b.progress.rootIdentity = identities.at(b.branch.path);
    }
    // Resumes the saved checkpoint against p and returns the paths to scan again, in the order
    // given. The probe logs its paths in asked and reports an unlisted folder as unreadable. On
    // the way it checks the rules that hold for any resume, so each test only has to state the
    // expected paths.
    std::vector<std::string> rescanned(const NativeDiskUsageScanner::ScanPlan& p, DiskChangeSet changes = {}) {
        const auto r = saved.resume(p, changes, [&](const std::string& path) -> std::optional<DiskMapFolderIdentity> {
            asked.push_back(path);
            auto it = identities.find(path);
            if (it == identities.end()) return std::nullopt;
            return it->second;
        });
        std::vector<std::string> paths;
        for (const auto& b : r.branchesToScan) {
            paths.push_back(b.path);
            EXPECT_FALSE(r.states.count(b.path)) << b.path;
        }
        // Together with the check in the loop above, this makes the two results split the plan: no
        // branch is lost and none is both kept and rescanned.
        EXPECT_EQ(r.states.size() + r.branchesToScan.size(), p.branches.size());
        for (const auto& [path, state] : r.states) {
            const auto kept = std::find_if(saved.branches.begin(), saved.branches.end(),
                                           [&](const auto& b) { return b.branch.path == path; });
            EXPECT_TRUE(kept != saved.branches.end() && state == kept->progress) << path << " kept unchanged";
        }
        return paths;
    }
};

using Paths = std::vector<std::string>;

TEST_F(CheckpointResumeTest, KeepsFinishedBranchesWhoseRootFolderIsUnchanged) {
    EXPECT_EQ(rescanned(plan), Paths{});
    // The changes add up from here on: /vol/b stays replaced when /vol/c is altered, which is why
    // both are expected.
    identities["/vol/b"].fileID = 22;     // replaced
    identities["/vol/c"].changedAt = 301;  // an entry added or removed
    EXPECT_EQ(rescanned(plan), (Paths{"/vol/b", "/vol/c"}));
    identities.erase("/vol/b");  // cannot be read now
    EXPECT_EQ(rescanned(plan), (Paths{"/vol/b", "/vol/c"}));
}

// Covers the remaining reasons for a rescan. A change reported deep inside a branch counts
// although its root folder looks the same, and a plan with another root or other settings
// invalidates all three branches at once.
TEST_F(CheckpointResumeTest, RescansWhatChangedOrWasNotReadToTheEnd) {
    EXPECT_EQ(rescanned(plan, {{"/vol/a/x"}, {}}), Paths{"/vol/a"}) << "affected, identity the same";
    EXPECT_EQ(rescanned(planOf("/other", {"/vol/a", "/vol/b", "/vol/c"})).size(), 3u);
    EXPECT_EQ(rescanned(planOf("/vol", {"/vol/a", "/vol/b", "/vol/c"}, 5)).size(), 3u);

    // One different defect per branch: not finished, no saved identity, and a detail depth that no
    // longer matches the plan.
    saved.branches[0].progress.attemptFinished = false;
    saved.branches[1].progress.rootIdentity.reset();
    saved.branches[2].branch.detailDepth = 2;  // planned otherwise now
    EXPECT_EQ(rescanned(plan), (Paths{"/vol/a", "/vol/b", "/vol/c"}));

    auto newPlan = planOf("/vol", {"/vol/a", "/vol/b", "/vol/c", "/vol/d"});
    // Starts again from an intact checkpoint, so that /vol/d is rescanned purely because nothing
    // was saved for it.
    saved = checkpointOf("VOL", plan, {{"/vol/a", 1}, {"/vol/b", 2}, {"/vol/c", 3}}, kNoon);
    for (auto& b : saved.branches) b.progress.rootIdentity = identities.at(b.branch.path);
    EXPECT_EQ(rescanned(newPlan), Paths{"/vol/d"});
}

// Read failures alone don't force a rescan as long as the vanished count is known to be 0. One
// vanished folder does, and so does a missing count, since it can't rule one out.
TEST_F(CheckpointResumeTest, ReadFailuresAreKeptOnlyWhenNoFolderVanished) {
    for (auto& b : saved.branches) b.progress.readFailureCount = 2;
    saved.branches[0].progress.vanishedReadCount = 0;
    saved.branches[1].progress.vanishedReadCount = 1;
    // branch c: no vanished count at all
    EXPECT_EQ(rescanned(plan), (Paths{"/vol/b", "/vol/c"}));
}

// The probed paths depend on the machine: with a data volume, /private is looked up there, so the
// plain path expected here would not match.
TEST_F(CheckpointResumeTest, OnTheStartupRootPrivateIsProbedOnTheDataVolumeWhenItIsThere) {
    if (statFollow("/System/Volumes/Data/private")) GTEST_SKIP() << "this machine has a data volume";
    plan = planOf("/", {"/private", "/opt", "/usr"});
    saved = checkpointOf("VOL", plan, {{"/private", 1}, {"/opt", 1}, {"/usr", 1}}, kNoon);
    for (auto& b : saved.branches) b.progress.rootIdentity = DiskMapFolderIdentity{9, 9};
    // The result is ignored on purpose. The identities map has none of these folders, so every
    // probe comes back empty, and just the list of probed paths matters.
    rescanned(plan);
    EXPECT_EQ(asked, (Paths{"/private", "/opt", "/usr"}));
}

// The limit is exclusive: a shift of exactly 1,000,000 bytes is tolerated and 1,000,001 is not.
// Without a baseline, or for a path the baseline lacks, the earlier value counts as 0, as does a
// branch with no shared size now.
TEST(CheckpointSharing, MovesBeyondAMillionBytesCount) {
    DiskMapCheckpointRecord r;
    auto states = [](std::map<std::string, std::optional<std::int64_t>> shared) {
        std::map<std::string, DiskMapBranchProgress> out;
        for (const auto& [path, bytes] : shared) {
            out[path] = test::progressOf(path, 1);
            out[path].externallySharedBytes = bytes;
        }
        return out;
    };
    EXPECT_FALSE(r.sharingChanged(states({{"/a", 1'000'000}, {"/b", std::nullopt}})));
    EXPECT_TRUE(r.sharingChanged(states({{"/a", 1'000'001}})));
    r.sharedBytesBaseline = std::map<std::string, std::int64_t>{{"/a", 5'000'000}};
    EXPECT_TRUE(r.sharingChanged(states({{"/a", std::nullopt}}))) << "no longer shares: counts as 0";
    // Both paths move by exactly 1,000,000 here. The answer is still no, so shifts are judged path
    // by path and not summed.
    EXPECT_FALSE(r.sharingChanged(states({{"/a", 6'000'000}, {"/b", 1'000'000}})));
    EXPECT_TRUE(r.sharingChanged(states({{"/a", 6'000'001}})));
    EXPECT_TRUE(r.sharingChanged(states({{"/a", 5'000'000}, {"/b", 1'000'001}})));
    // The distance between the smallest and largest value doesn't fit in 64 signed bits; a plain
    // subtraction would overflow.
    r.sharedBytesBaseline = std::map<std::string, std::int64_t>{{"/a", std::numeric_limits<std::int64_t>::min()}};
    EXPECT_TRUE(r.sharingChanged(states({{"/a", std::numeric_limits<std::int64_t>::max()}})));
}

// Two cached branches of 30 and 12 bytes, so a saved root of 42 matches them exactly. The branches
// copy their plan entries from plan, which therefore has to be declared first.
class SavedHierarchyTest : public ::testing::Test {
protected:
    const NativeDiskUsageScanner scanner = test::volumeScanner();
    NativeDiskUsageScanner::ScanPlan plan = planOf("/vol", {"/vol/a", "/vol/b"});
    std::vector<DiskMapCachedBranch> branches{{plan.branches[0], test::folder("/vol/a", 30)},
                                              {plan.branches[1], test::folder("/vol/b", 12)}};

    // A saved root whose descendants are in the flat stored form.
    DiskMapNode savedRoot(std::int64_t size) const {
        DiskMapNode root = test::folder("/vol", size, {test::folder("/vol/b/deep/er", 12)});
        root.id = "usage://root";
        root.name = "Volume";
        return root;
    }
};

// 30 + 12 equals the saved 42, so the cached branches replace the root's flat descendants and the
// result equals a fresh composition, while the root keeps its own id and size.
TEST_F(SavedHierarchyTest, ComposesTheBranchesAgainWhenTheyAddUp) {
    std::map<std::string, DiskMapNode> nodes{{"/vol/a", branches[0].node}, {"/vol/b", branches[1].node}};
    const DiskMapNode composed = scanner.compose(plan, nodes, "Volume");
    const DiskMapNode restored = scanner.restoringSavedHierarchy(savedRoot(42), branches);
    EXPECT_EQ(restored.id, "usage://root");
    EXPECT_EQ(restored.size, 42);
    EXPECT_EQ(restored.children, composed.children);

    // The saved root's own files and hidden system space are kept.
    DiskMapNode root = savedRoot(42 + 5 + 7);
    root.children.push_back(test::pseudo("usage:///Root files", "Root files", 5));
    root.children.push_back(test::pseudo("disk://hidden/system", "System", 7));
    EXPECT_EQ(test::idsOf(scanner.restoringSavedHierarchy(root, branches).children),
              (std::vector<std::string>{"usage:///vol/a", "usage:///vol/b", "disk://hidden/system",
                                        "usage:///Root files"}));
}

// When the branches can't be trusted to describe the saved root, its own flat children are
// expanded instead. That loses /vol/a, which only the branches know about, but stays consistent
// with what was saved.
TEST_F(SavedHierarchyTest, FallsBackToTheSavedRootsOwnLevels) {
    const DiskMapNode fallback = DiskMapHierarchy::restoreChildren(savedRoot(43));
    ASSERT_EQ(fallback.children.size(), 1u);
    EXPECT_EQ(fallback.children[0].path, "/vol/b");
    EXPECT_EQ(scanner.restoringSavedHierarchy(savedRoot(43), branches), fallback) << "one byte off";
    EXPECT_EQ(scanner.restoringSavedHierarchy(savedRoot(43), {}), fallback);
    auto twice = branches;
    // The same branch twice gives 30 + 30 = 60, and the root is set to 60 to match. The sum is
    // therefore right, and the duplicate path alone has to cause the fallback.
    twice[1].branch = twice[0].branch;
    twice[1].node = twice[0].node;
    EXPECT_EQ(scanner.restoringSavedHierarchy(savedRoot(60), twice), DiskMapHierarchy::restoreChildren(savedRoot(60)));
    // Here the sizes still add up to 42, but the second node's path differs from that of its
    // planned branch.
    auto elsewhere = branches;
    elsewhere[1].node.path = "/vol/c";
    EXPECT_EQ(scanner.restoringSavedHierarchy(savedRoot(42), elsewhere),
              DiskMapHierarchy::restoreChildren(savedRoot(42)));
}

// Without a stored preview the root is composed from the branches, 1 + 2 = 3 bytes, and the times
// come from the checkpoint itself.
TEST(CheckpointSnapshot, ShowsThePreviewOrTheRestoredRoot) {
    const NativeDiskUsageScanner scanner = test::volumeScanner();
    const auto plan = planOf("/vol", {"/vol/a", "/vol/b"});
    DiskMapCheckpointRecord r = checkpointOf("VOL", plan, {{"/vol/a", 1}, {"/vol/b", 2}}, kNoon);
    r.isTerminal = true;
    auto s = r.snapshot(DiskMapSnapshotProvenance::cachedPreview, scanner);
    EXPECT_EQ(s.provenance, DiskMapSnapshotProvenance::cachedPreview);
    EXPECT_EQ(s.root.size, 3);
    EXPECT_EQ(s.capturedAt, r.createdAt);
    EXPECT_EQ(s.scanStartedAt, kNoon);
    EXPECT_EQ(s.validatedEventID, r.eventID);
    EXPECT_TRUE(s.isComplete);
    EXPECT_TRUE(s.isFinished);
    EXPECT_FALSE(s.progress);
    EXPECT_TRUE(s.rootIsNormalized);

    // The preview's 99 bytes differ from the branches' 3, so the checks show which source was
    // used. The stored root is flat and gets its missing levels back, and the capture time is now
    // that of the preview.
    r.previewRoot = test::folder("/vol", 99, {test::folder("/vol/a/x", 99)});
    r.previewCapturedAt = kNoon - 500;
    s = r.snapshot(DiskMapSnapshotProvenance::livePartial, scanner);
    EXPECT_EQ(s.root, DiskMapHierarchy::restoreChildren(*r.previewRoot));
    EXPECT_EQ(s.capturedAt, kNoon - 500);
    EXPECT_FALSE(s.scanStartedAt);
    EXPECT_FALSE(s.isFinished);
    EXPECT_TRUE(s.isComplete) << "computed without regard to the preview";
    // Completeness follows the branches' read failures, so one failure clears it even though the
    // preview stays the same.
    r.branches[1].progress.readFailureCount = 1;
    EXPECT_FALSE(r.snapshot(DiskMapSnapshotProvenance::cachedPreview, scanner).isComplete);
    EXPECT_EQ(r.snapshot(DiskMapSnapshotProvenance::cachedPreview, scanner).readFailureCount, 1);
}

// A branch weighs its expected size but at least 64 MiB, and an unknown size also weighs 64 MiB.
// With 128 MiB known for /v/a and nothing for /v/b the total is 192, so finishing /v/a gives
// 128/192.
TEST(WeightedFraction, WeighsBranchesByTheirExpectedSizes) {
    const auto plan = planOf("/v", {"/v/a", "/v/b"});
    // The path inside the progress is a dummy; branches are found by the key of the states map.
    auto state = [](std::int64_t size, bool finished) { return test::progressOf("/v/x", size, finished); };
    using States = std::map<std::string, DiskMapBranchProgress>;
    using Sizes = std::map<std::string, std::int64_t>;
    struct Case {
        const char* name;
        States states;
        Sizes expected;
        std::optional<double> fraction;
    };
    // A finished branch counts its full weight whatever size it reached. An unfinished one counts
    // its bytes, no fewer than 0 and no more than 95% of its weight, so 900 MiB of an expected 128
    // counts as 0.95 * 128. With no usable expected size there is no fraction at all.
    const Case cases[] = {
        {"no expected sizes", {{"/v/a", state(5, true)}}, {}, std::nullopt},
        {"only sizes of 0", {}, {{"/v/a", 0}, {"/v/b", 0}}, std::nullopt},
        {"half known", {{"/v/a", state(0, true)}}, {{"/v/a", 128 * kMiB}}, 128.0 / 192},
        {"1 KiB weighs 64 MiB", {{"/v/a", state(0, true)}}, {{"/v/a", 1024}, {"/v/b", 64 * kMiB}}, 0.5},
        {"finished beyond its size", {{"/v/a", state(900 * kMiB, true)}}, {{"/v/a", 128 * kMiB}}, 128.0 / 192},
        {"unfinished far beyond", {{"/v/a", state(900 * kMiB, false)}}, {{"/v/a", 128 * kMiB}}, 0.95 * 128 / 192},
        {"unfinished part", {{"/v/b", state(32 * kMiB, false)}}, {{"/v/a", 128 * kMiB}}, 32.0 / 192},
        {"negative size", {{"/v/b", state(-5, false)}}, {{"/v/a", 128 * kMiB}}, 0.0},
        {"all done", {{"/v/a", state(1, true)}, {"/v/b", state(1, true)}}, {{"/v/a", 1}, {"/v/b", 1}}, 1.0},
    };
    for (const auto& c : cases) {
        const auto f = DiskMapScanFraction::weightedFraction(plan, c.states, c.expected);
        // Has to stop the test on a mismatch, because the expected value is dereferenced whenever
        // a fraction came back.
        ASSERT_EQ(f.has_value(), c.fraction.has_value()) << c.name;
        if (f) {
            EXPECT_DOUBLE_EQ(*f, *c.fraction) << c.name;
        }
    }
    // One known size out of three is too few for an estimate, whereas one out of two was enough
    // above.
    const auto three = planOf("/v", {"/v/a", "/v/b", "/v/c"});
    EXPECT_FALSE(DiskMapScanFraction::weightedFraction(three, {}, {{"/v/a", 128 * kMiB}})) << "less than half known";
    // A plan with no branches has no total weight to divide by, so it gives no value even though a
    // size is supplied.
    EXPECT_FALSE(DiskMapScanFraction::weightedFraction(planOf("/v", {}), {}, {{"/v/a", 1}}));
}

}  // namespace
}  // namespace dravik
