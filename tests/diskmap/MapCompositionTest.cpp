/*
 * Covers how per-branch scan results are joined into one tree, largest node first. The earlier
 * tests call compose or makeRoot directly on hand-built nodes, so the sizes and ids under test
 * come from the fixtures and not from a disk. The last two run scan over a fake source and look at
 * its flags, failure counts and interim reports. Throughout, a result map is keyed by the same
 * path string the plan's branch carries, since that key is what ties a node to its branch.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeDirectorySource.h"
#include "ScanTestSupport.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {
namespace {

using Branch = NativeDiskUsageScanner::Branch;
using Plan = NativeDiskUsageScanner::ScanPlan;
using test::FakeDirectorySource;

// Binds the real system sources, but the tests using this scanner call nothing but compose on it,
// with made-up paths. The host values matter: 501 matches the last component of the Trash path
// used below, and /Users/me matches the home paths there.
NativeDiskUsageScanner macScanner() {
    DiskScanSystem system;
    system.directories = &DirectorySource::system();
    system.volumes = &VolumeInfo::system();
    system.host = ScanHost{501, "/Users/me", ""};
    system.layout = VolumeLayout::forMacOS();
    return NativeDiskUsageScanner(system);
}

// The last two strings name the top-level node this branch is gathered under, so branches that
// share a group path end up as children of one node.
Branch grouped(std::string name, std::string path, std::string group, std::string groupPath) {
    return Branch{std::move(name), std::move(path), std::move(group), std::move(groupPath), 2};
}

// The size is taken as given and not summed from the children, which lets a test state a parent of
// 100 with a single listed child of 60. A path without a slash would become its own name, because
// npos + 1 wraps to 0.
DiskMapNode folder(const std::string& path, std::int64_t size, std::vector<DiskMapNode> children = {}) {
    DiskMapNode node;
    node.id = "usage://" + path;
    node.name = path.substr(path.find_last_of('/') + 1);
    node.path = path;
    node.size = size;
    node.children = std::move(children);
    return node;
}

// Lists direct children in their stored order, so comparing the result checks sorting as well as
// membership.
std::vector<std::string> ids(const DiskMapNode& node) {
    std::vector<std::string> out;
    for (const auto& child : node.children) out.push_back(child.id);
    return out;
}

// The two /private branches add up to 10 + 30 = 40 and so come before Applications with 7,
// although neither the group nor its total is in the input. The empty branch has a result too, yet
// gets no node, and the root is 40 + 7 = 47.
TEST(MapCompositionTest, GroupsBecomeOneTopNodeLargestFirst) {
    const auto scanner = macScanner();
    Plan plan;
    plan.rootPath = "/";
    plan.branches = {grouped("var", "/private/var", "private", "/private"),
                     grouped("tmp", "/private/tmp", "private", "/private"),
                     test::branch("Applications", "/Applications"), test::branch("Empty", "/Empty")};
    const auto root = scanner.compose(plan,
                                      {{"/private/var", folder("/private/var", 10)},
                                       {"/private/tmp", folder("/private/tmp", 30)},
                                       {"/Applications", folder("/Applications", 7)},
                                       {"/Empty", folder("/Empty", 0)}},
                                      "Computer");
    EXPECT_EQ(root.id, "usage://root");
    EXPECT_EQ(root.name, "Computer");
    EXPECT_EQ(root.path, "/");
    EXPECT_EQ(root.size, 47);
    // Asserted rather than expected, because the next line indexes into the children.
    ASSERT_EQ(ids(root), (std::vector<std::string>{"usage:///private", "usage:///Applications"}));
    const DiskMapNode& group = root.children[0];
    EXPECT_EQ(group.name, "private");
    EXPECT_EQ(group.size, 40);
    // Sorting applies inside the group as well: tmp with 30 precedes var with 10, the reverse of
    // the plan's order.
    EXPECT_EQ(ids(group), (std::vector<std::string>{"usage:///private/tmp", "usage:///private/var"}));
}

TEST(MapCompositionTest, TheVolumeTrashIsNamedOnOtherVolumesOnly) {
    const auto scanner = macScanner();
    Plan plan;
    plan.rootPath = "/Volumes/Disk";
    const std::string trashPath = "/Volumes/Disk/.Trashes/501";
    plan.branches = {test::branch("Trash", trashPath), test::branch("Docs", "/Volumes/Disk/Docs")};
    const std::map<std::string, DiskMapNode> nodes{
        {trashPath, folder(trashPath, 100, {folder(trashPath + "/old", 60)})},
        {"/Volumes/Disk/Docs", folder("/Volumes/Disk/Docs", 50)}};
    const auto root = scanner.compose(plan, nodes, "Disk");
    ASSERT_EQ(ids(root), (std::vector<std::string>{"trash://" + trashPath, "usage:///Volumes/Disk/Docs"}));
    const DiskMapNode& trash = root.children[0];
    EXPECT_EQ(trash.name, "Trash");
    EXPECT_EQ(trash.path, trashPath);
    EXPECT_EQ(trash.size, 100);
    ASSERT_EQ(trash.children.size(), 1u);

    // The startup volume has no Trash of its own to name.
    plan.rootPath = "/";
    plan.branches = {test::branch("Trash", "/Trash")};
    const auto startup = scanner.compose(plan, {{"/Trash", folder("/Trash", 5)}}, "Computer");
    EXPECT_EQ(ids(startup), (std::vector<std::string>{"usage:///Trash"}));
}

// Adds three sources of bytes that are not branch results: files lying directly in user folders,
// files at the root, and ready-made system nodes. /Users becomes 1000 + 300 from its branches plus
// 5000 of loose files, 6300 in total, and the root adds 900 and 123 to that.
TEST(MapCompositionTest, FilesInUserFoldersRootFilesAndSystemNodesJoinTheMap) {
    const auto scanner = macScanner();
    Plan plan;
    plan.rootPath = "/";
    plan.branches = {grouped("Downloads/Projects", "/Users/me/Downloads/Projects", "Users", "/Users"),
                     grouped("guest", "/Users/guest", "Users", "/Users")};
    // The zero entry for /Users/me must leave the totals unchanged; the 5000 bytes have to count
    // towards Downloads and its ancestors.
    plan.userFolderFileSizes = {{"/Users/me/Downloads", 5000}, {"/Users/me", 0}};
    plan.rootFileSize = 123;
    DiskMapNode volumes;
    // The id doubles as the path, so this node does not name a folder on the volume.
    volumes.id = volumes.path = "disk://hidden/other-volumes";
    volumes.name = "Other APFS volumes";
    volumes.size = 900;
    plan.systemUsageNodes = {volumes};
    const auto root = scanner.compose(plan,
                                      {{"/Users/me/Downloads/Projects", folder("/Users/me/Downloads/Projects", 1000)},
                                       {"/Users/guest", folder("/Users/guest", 300)}},
                                      "Computer");
    // Size decides the order across the different kinds of node: 6300, then 900, then 123.
    EXPECT_EQ(ids(root), (std::vector<std::string>{"usage:///Users", "disk://hidden/other-volumes",
                                                   "usage:///Root files"}));
    EXPECT_EQ(root.size, 6300 + 900 + 123);
    EXPECT_EQ(root.children[0].name, "Users");
    EXPECT_EQ(root.children[0].size, 6300);
    EXPECT_EQ(root.children[2].name, "Root files");
    EXPECT_EQ(root.children[2].path, "/Root files");
    // The 5000 bytes lying directly in Downloads are the folder's own,
    // beside its branch below it.
    const DiskMapNode* downloads = root.node("/Users/me/Downloads");
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->id, "usage:///Users/me/Downloads");
    EXPECT_EQ(downloads->size, 6000);
    // The 5000 bytes are part of the 6000 but have no child of their own, so the listed children
    // add up to 1000 and the difference is the folder's own files.
    EXPECT_EQ(ids(*downloads), (std::vector<std::string>{"usage:///Users/me/Downloads/Projects"}));

    // Without branch results /Users still exists, built from the 5000 loose bytes alone, while a
    // root file size of zero leaves out the "Root files" node.
    plan.rootFileSize = 0;
    const auto noRootFiles = scanner.compose(plan, {}, "Computer");
    EXPECT_EQ(ids(noRootFiles), (std::vector<std::string>{"usage:///Users", "disk://hidden/other-volumes"}));
    EXPECT_EQ(noRootFiles.children[0].size, 5000);
}

// Zero and negative sizes are dropped before summing: 9 + 4 * 5 = 29, where subtracting the 3
// would have given 26. Among the four nodes of 5 bytes, /a and /b are put in order although /b
// came in first.
TEST(MapCompositionTest, TheRootDropsEmptyNodesAndKeepsTiesInOrder) {
    // Both nodes share path, name and size and differ in id, so the ids show that a full tie
    // leaves them in the order they came in.
    DiskMapNode first = folder("/x", 5), second = folder("/x", 5);
    first.id = "first";
    second.id = "second";
    const auto root = NativeDiskUsageScanner::makeRoot(
        "Disk", "/v", {folder("/b", 5), folder("/zero", 0), first, folder("/a", 5), folder("/neg", -3), second,
                       folder("/big", 9)});
    EXPECT_EQ(ids(root), (std::vector<std::string>{"usage:///big", "usage:///a", "usage:///b", "first", "second"}));
    EXPECT_EQ(root.size, 29);
    EXPECT_EQ(root.id, "usage://root");
    EXPECT_EQ(root.path, "/v");
}

// An attempt can be finished and still have failures, so the two are separate arguments; the cases
// below need both combinations.
DiskMapBranchProgress state(const std::string& path, std::int64_t size, bool finished, int failures = 0) {
    DiskMapBranchProgress s;
    s.node = folder(path, size);
    s.attemptFinished = finished;
    s.readFailureCount = failures;
    s.vanishedReadCount = 0;
    return s;
}

// Passes ready states and an empty list of branches to read, so scan has nothing to fetch and the
// flags follow from the inputs alone. Finished needs complete planning, a finished state for both
// branches and no cancellation. Complete needs all of that and zero read failures.
TEST(MapCompositionTest, FinishedAndCompleteFollowPlanningFailuresAndCancellation) {
    FakeDirectorySource source;
    const auto scanner = test::volumeScanner(source);
    Plan plan;
    plan.rootPath = "/v";
    plan.branches = {test::branch("A", "/v/A"), test::branch("B", "/v/B")};
    plan.planningWasComplete = true;
    struct Case {
        const char* name;
        bool planningComplete;
        std::map<std::string, DiskMapBranchProgress> states;
        bool cancel;
        bool finished, complete;
        int failures;
    };
    // Two rows are easy to misread. Incomplete planning counts as one failure although both
    // branches report none. With failures of 2 and 1 the result is still finished, with a count of
    // 3, but not complete.
    const Case cases[] = {
        {"all read", true, {{"/v/A", state("/v/A", 1, true)}, {"/v/B", state("/v/B", 2, true)}}, false, true, true, 0},
        {"planning incomplete", false, {{"/v/A", state("/v/A", 1, true)}, {"/v/B", state("/v/B", 2, true)}}, false,
         false, false, 1},
        {"three failures", true, {{"/v/A", state("/v/A", 1, true, 2)}, {"/v/B", state("/v/B", 2, true, 1)}}, false,
         true, false, 3},
        {"a branch without a state", true, {{"/v/A", state("/v/A", 1, true)}}, false, false, false, 0},
        {"a branch unfinished", true, {{"/v/A", state("/v/A", 1, true)}, {"/v/B", state("/v/B", 2, false)}}, false,
         false, false, 0},
        {"cancelled", true, {{"/v/A", state("/v/A", 1, true)}, {"/v/B", state("/v/B", 2, true)}}, true, false, false,
         0},
    };
    for (const auto& c : cases) {
        plan.planningWasComplete = c.planningComplete;
        // Made anew for each case, so a cancelled row cannot carry over into another.
        DiskScanCancellation cancellation;
        if (c.cancel) cancellation.cancel();
        const auto result = scanner.scan(plan, "Disk", c.states, {}, cancellation, nullptr);
        EXPECT_EQ(result.isFinished, c.finished) << c.name;
        EXPECT_EQ(result.isComplete, c.complete) << c.name;
        EXPECT_EQ(result.readFailureCount, c.failures) << c.name;
        EXPECT_EQ(result.branchStates, c.states) << c.name;
        // The branches hold 1 and 2 bytes. A missing state for B leaves 1, and an unfinished or
        // cancelled scan still counts the sizes it was given.
        EXPECT_EQ(result.root.size, c.states.size() == 2 ? 3 : 1) << c.name;
    }
}

// Scans A again while B keeps its starting state, and catches one interim report while the read of
// A is held at the gate. The gate and the hand-driven clock replace real time, so the number of
// reports does not depend on how fast the machine is.
TEST(MapCompositionTest, FreshStatesReplaceStartingOnesAndReportsAreNeverFinal) {
    FakeDirectorySource fake;
    FakeDirectorySource::Folder a;
    a.batches.push_back({FakeDirectorySource::file("f", 4096, 1)});
    fake.add("/v/A", a);
    test::GatedSource source(fake);
    source.gate("/v/A");
    test::CountingClock clock;
    const auto scanner = test::volumeScanner(source, &clock);
    Plan plan;
    plan.rootPath = "/v";
    plan.branches = {test::branch("A", "/v/A"), test::branch("B", "/v/B")};
    plan.planningWasComplete = true;
    // The stale 1 byte for A must give way to the 4096 read from the fake source. B is not in the
    // list to read, so its 500 must survive untouched.
    const std::map<std::string, DiskMapBranchProgress> starting{{"/v/A", state("/v/A", 1, true)},
                                                                {"/v/B", state("/v/B", 500, true)}};
    DiskScanCancellation cancellation;
    std::mutex mutex;
    std::vector<NativeDiskUsageScanner::ScanResult> reports;
    NativeDiskUsageScanner::ScanResult result;
    std::thread run([&] {
        // Created inside the thread that calls scan, and alive until that call has returned.
        DiskScanPaceBinding binding(DiskScanPace{1, DiskScanQualityOfService::userInitiated});
        result = scanner.scan(plan, "Disk", starting, {plan.branches[0]}, cancellation,
                              [&](const NativeDiskUsageScanner::ScanResult& partial) {
                                  std::lock_guard lock(mutex);
                                  reports.push_back(partial);
                              });
    });
    // The order of these steps fixes the outcome. A is known to be held before time moves, and the
    // second sleep shows that the waiting side woke once and went back to sleep. Releasing the
    // gate before that could let the scan end without an interim report.
    ASSERT_TRUE(source.waitUntilHeld());
    ASSERT_TRUE(clock.waitForSleep(1));
    clock.advance(0.651);
    ASSERT_TRUE(clock.waitForSleep(2));
    source.release();
    run.join();

    // The reports are read without the lock here, which is sound because the join above has ended
    // the thread that ran the scan.
    ASSERT_EQ(reports.size(), 1u);
    const auto& partial = reports[0];
    EXPECT_FALSE(partial.isFinished);
    EXPECT_FALSE(partial.isComplete);
    EXPECT_FALSE(partial.branchStates.at("/v/A").attemptFinished);
    EXPECT_EQ(partial.branchStates.at("/v/B"), starting.at("/v/B"));
    // Just B's 500: the old byte for A is already discarded when its new attempt starts, and
    // nothing has been read in its place yet.
    EXPECT_EQ(partial.root.size, 500);

    EXPECT_TRUE(result.isFinished);
    EXPECT_TRUE(result.isComplete);
    EXPECT_EQ(result.branchStates.at("/v/A").node.size, 4096);
    // 4096 freshly read for A plus the 500 kept for B.
    EXPECT_EQ(result.root.size, 4596);
    EXPECT_EQ(ids(result.root), (std::vector<std::string>{"usage:///v/A", "usage:///v/B"}));
}

}  // namespace
}  // namespace dravik
