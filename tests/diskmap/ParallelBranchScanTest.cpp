/*
 * Tests the parallel reading of disk-map branches: byte totals, the counters kept per branch, and
 * the timing of progress reports. The on-disk tests build a temporary tree, scan it with a chosen
 * number of workers and compare each branch state, keyed by path, with sizes the file system
 * itself reports. The later tests feed listings from a fake source, gate its folders to hold a
 * worker in place and drive a hand-advanced clock, so the order of events is fixed. In those the
 * order of calls matters: wait until a worker is held and the reporter sleeps, advance the clock,
 * release the gates, then join.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FakeDirectorySource.h"
#include "FaultFs.h"
#include "ScanTestSupport.h"
#include "TempTree.h"
#include "diskmap/NativeUsageAccumulator.h"
#include "diskmap/ParallelBranchScanner.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "platform/RemoveTree.h"

namespace dravik {
namespace {

using test::branch;
using test::FakeDirectorySource;
using States = std::map<std::string, DiskMapBranchProgress>;

// Expected sizes come from the file system rather than from the requested lengths, so the tests
// hold whatever the block size. A missing file records a failure and counts as 0, and the test
// goes on.
std::int64_t allocated(const std::string& path) {
    const auto status = statNoFollow(path);
    EXPECT_TRUE(status) << path;
    return status ? status->allocatedSize : 0;
}

// There is no fallback here: the path must exist when this is called. The scans take this number
// as the device their branches are expected to be on.
std::uint64_t deviceOf(const std::string& path) { return statNoFollow(path).value().device; }

DiskScanPace pace(int workers, DiskScanQualityOfService qos = DiskScanQualityOfService::userInitiated) {
    return DiskScanPace{workers, qos};
}

// Keeps the order of the children, so comparing the result checks both which folders are there and
// how they are sorted.
std::vector<std::string> childNames(const DiskMapNode& node) {
    std::vector<std::string> names;
    for (const auto& child : node.children) names.push_back(child.name);
    return names;
}

// A file with several links is charged in equal shares, one to each link, wherever the links lie.
// With g at 12288 bytes and three links, A/g, A/sub/g2 and B/g3 are charged 4096 each, so A holds
// 8192 of it and B 4096.
TEST(ParallelBranchScanOnDisk, HardLinksAcrossTwoBranchesAddUpToEachFileOnce) {
    test::TempTree tree;
    tree.makeAllocatedFile("A/f", 8192);
    tree.hardLink("A/f", "B/f-link");
    tree.makeAllocatedFile("A/g", 12288);
    tree.hardLink("A/g", "A/sub/g2");
    tree.hardLink("A/g", "B/g3");
    tree.makeAllocatedFile("A/h", 10);  // three links, all in A
    tree.hardLink("A/h", "A/h2");
    tree.hardLink("A/h", "A/sub/h3");
    tree.makeAllocatedFile("B/plain", 4096);
    const std::int64_t f = allocated(tree.path("A/f")), g = allocated(tree.path("A/g")),
                       h = allocated(tree.path("A/h")), plain = allocated(tree.path("B/plain"));
    // Every entry is charged a truncated share, so each file adds up to
    // its bytes less at most one byte per link.
    const std::int64_t expectedTotal = f / 2 * 2 + g / 3 * 3 + h / 3 * 3 + plain;
    // Guards the arithmetic above. An even f loses nothing when halved, while g and h lose at most
    // two bytes each when split in three, hence 4. If h takes 4096 bytes, each link is charged
    // 1365 and the three add up to 4095.
    ASSERT_LE(f + g + h + plain - expectedTotal, 4);

    // The totals must not depend on which link is met first, so one worker and four have to give
    // identical numbers.
    for (int workers : {1, 4}) {
        auto scanner = test::volumeScanner();
        const auto plan = scanner.makePlan(tree.root(), 4);
        ASSERT_EQ(plan.branches.size(), 2u);
        DiskScanCancellation cancellation;
        // This scan call takes no pace argument. The worker count reaches it only through the
        // binding, which therefore has to stay in scope while the scan runs.
        DiskScanPaceBinding binding(pace(workers));
        const auto result = scanner.scan(plan, "Disk", {}, plan.branches, cancellation, nullptr);
        SCOPED_TRACE(workers);
        EXPECT_EQ(result.root.size, expectedTotal);
        EXPECT_TRUE(result.isComplete);
        const auto& a = result.branchStates.at(tree.path("A"));
        const auto& b = result.branchStates.at(tree.path("B"));
        EXPECT_TRUE(a.attemptFinished && b.attemptFinished);
        EXPECT_TRUE(a.containsSharedFiles && b.containsSharedFiles);
        // A shares half of f and two thirds of g with B; h lies wholly in A.
        EXPECT_EQ(a.externallySharedBytes, f / 2 + 2 * (g / 3));
        // Only bytes of files that also have a link outside the branch count here. With f at 8192
        // and g at 12288, A reports 4096 + 8192 = 12288 and B reports 4096 + 4096 = 8192; h adds
        // nothing, since its three links are all in A.
        EXPECT_EQ(b.externallySharedBytes, f / 2 + g / 3);
        EXPECT_EQ(a.node.size, f / 2 + 2 * (g / 3) + 3 * (h / 3));
        // Files never become nodes of their own: A/f, A/g, A/h and A/h2 only add to the size of A,
        // and the one child is the folder.
        ASSERT_EQ(childNames(a.node), std::vector<std::string>{"sub"});
        EXPECT_EQ(a.node.children[0].size, g / 3 + h / 3);
        EXPECT_EQ(a.node.children[0].path, tree.path("A/sub"));
        EXPECT_EQ(a.node.children[0].id, "usage://" + tree.path("A/sub"));
        ASSERT_TRUE(a.rootIdentity);
        const auto root = statNoFollow(tree.path("A")).value();
        EXPECT_EQ(a.rootIdentity->fileID, root.inode);
        // The change time is kept as a single count of nanoseconds, so the seconds are scaled by a
        // thousand million before the rest is added.
        EXPECT_EQ(a.rootIdentity->changedAt, root.changedTime.seconds * 1'000'000'000 + root.changedTime.nanoseconds);
        EXPECT_EQ(a.vanishedReadCount, 0);
    }
}

// The branch is given a depth of 2, so l1 and l2 become nodes and l3 to l5 do not. The file at the
// bottom is still read, and its bytes are added to l2, the deepest ancestor that has a node, and
// to the folders above it.
TEST(ParallelBranchScanOnDisk, FoldersBelowTheDetailDepthCountInTheirAncestor) {
    test::TempTree tree;
    tree.makeAllocatedFile("A/l1/l2/l3/l4/l5/deep", 4096);
    tree.makeAllocatedFile("A/l1/own", 4096);
    const std::int64_t deep = allocated(tree.path("A/l1/l2/l3/l4/l5/deep"));
    const std::int64_t own = allocated(tree.path("A/l1/own"));
    auto scanner = test::volumeScanner();
    DiskScanCancellation cancellation;
    const auto result = ParallelBranchScanner(scanner).scan({branch("A", tree.path("A"), 2)}, tree.root(),
                                                            deviceOf(tree.root()), cancellation, pace(3), nullptr);
    const DiskMapNode& a = result.states.at(tree.path("A")).node;
    EXPECT_EQ(a.size, deep + own);
    ASSERT_EQ(childNames(a), std::vector<std::string>{"l1"});
    EXPECT_EQ(a.children[0].size, deep + own);
    ASSERT_EQ(childNames(a.children[0]), std::vector<std::string>{"l2"});
    EXPECT_EQ(a.children[0].children[0].size, deep);
    EXPECT_TRUE(a.children[0].children[0].children.empty());
}

// Twenty-two folders go in: s1 to s20 with their number as size, 210 in all, and two of size 100.
// Freezing with a limit of 14 keeps the two of 100 and s20 down to s9, then adds a fifteenth child
// that sums s8 down to s1, which is 36.
TEST(NativeUsageAccumulatorTest, KeepsTheFourteenLargestAndSumsTheRest) {
    NativeUsageAccumulator root("A", "/v/A");
    for (int size = 1; size <= 20; ++size) root.add({"s" + std::to_string(size)}, size, 1);
    root.add({"file10"}, 100, 1);
    root.add({"file2"}, 100, 1);
    const DiskMapNode node = root.freeze(14);
    EXPECT_EQ(node.size, 210 + 200);
    EXPECT_EQ(node.id, "usage:///v/A");
    ASSERT_EQ(node.children.size(), 15u);
    // Equal sizes in the file manager's order: file2 before file10.
    EXPECT_EQ(node.children[0].name, "file2");
    EXPECT_EQ(node.children[1].name, "file10");
    EXPECT_EQ(node.children[2].name, "s20");
    EXPECT_EQ(node.children[13].name, "s9");
    const DiskMapNode& other = node.children[14];
    // The summed child has an id ending in a fixed suffix but a path made from its display name,
    // so the two do not correspond as they do for real folders.
    EXPECT_EQ(other.id, "usage:///v/A/.other");
    EXPECT_EQ(other.name, "Other folders");
    EXPECT_EQ(other.path, "/v/A/Other folders");
    EXPECT_EQ(other.size, 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1);
    EXPECT_TRUE(other.children.empty());
}

// Compares four kinds of branch root in one scan with an entry inside a branch. A root that cannot
// be read as a folder of the expected device is a read failure, since the whole branch is missing
// from the result; a folder on another device below a root is simply left out.
TEST(ParallelBranchScanOnDisk, BranchRootsThatAreGoneOrOnAnotherDeviceOrLinks) {
    test::TempTree tree;
    tree.makeAllocatedFile("M/file", 4096);
    tree.symlink(tree.path("M"), "L");
    tree.makeAllocatedFile("A/file", 4096);
    tree.makeAllocatedFile("A/elsewhere/file", 4096);
    test::FaultFs faults;
    // Makes the folder appear to be on device 999, so the device check is exercised without
    // mounting anything. The files below are real and would add to the size if they were read.
    faults.overrideDevice(tree.path("M"), 999);
    faults.overrideDevice(tree.path("A/elsewhere"), 999);
    auto scanner = test::volumeScanner();
    DiskScanCancellation cancellation;
    const auto result = ParallelBranchScanner(scanner).scan(
        {branch("gone", tree.path("gone")), branch("M", tree.path("M")), branch("A", tree.path("A")),
         branch("L", tree.path("L"))},
        tree.root(),
        deviceOf(tree.root()), cancellation, pace(2), nullptr);

    const auto& gone = result.states.at(tree.path("gone"));
    EXPECT_TRUE(gone.attemptFinished);
    EXPECT_EQ(gone.readFailureCount, 1);
    // A root that is gone counts in both counters: vanished reads are a subset of the read
    // failures, not a separate tally. The attempt still counts as finished.
    EXPECT_EQ(gone.vanishedReadCount, 1);
    EXPECT_FALSE(gone.rootIdentity);
    EXPECT_EQ(gone.node.size, 0);
    EXPECT_TRUE(gone.node.children.empty());
    EXPECT_EQ(gone.externallySharedBytes, 0);

    const auto& mounted = result.states.at(tree.path("M"));
    EXPECT_TRUE(mounted.attemptFinished);
    EXPECT_EQ(mounted.readFailureCount, 1);
    EXPECT_EQ(mounted.vanishedReadCount, 0);
    // The root's status could be read, so its identity is known even though its contents were
    // refused. For the missing root above there is no identity at all.
    EXPECT_TRUE(mounted.rootIdentity);
    EXPECT_EQ(mounted.node.size, 0);

    // A root that is a link is not read through it.
    const auto& link = result.states.at(tree.path("L"));
    EXPECT_EQ(link.readFailureCount, 1);
    EXPECT_EQ(link.vanishedReadCount, 0);
    EXPECT_EQ(link.node.size, 0);

    // An entry on another device is passed over without a failure.
    const auto& a = result.states.at(tree.path("A"));
    EXPECT_EQ(a.readFailureCount, 0);
    EXPECT_EQ(a.node.size, allocated(tree.path("A/file")));
}

// Three subfolders fail at the moment they are opened, after A has been listed: one denies access,
// one has been deleted and one has turned into a link. Each is one read failure, only the deleted
// one is also a vanished read, and the file beside them is still counted.
TEST(ParallelBranchScanOnDisk, UnreadableVanishedAndSwappedFoldersAreReadFailures) {
    test::TempTree tree;
    tree.makeAllocatedFile("A/kept", 4096);
    tree.makeAllocatedFile("A/locked/file", 4096);
    tree.makeAllocatedFile("A/gone/file", 4096);
    tree.makeAllocatedFile("A/swapped/file", 4096);
    tree.makeAllocatedFile("big/file", 1 << 20);
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, tree.path("A/locked"), EACCES);
    faults.before(test::FaultFs::Operation::open, tree.path("A/gone"),
                  [&] { test::removeTree(tree.path("A/gone")); });
    // Between the listing of A and the reading of A/swapped, the folder is
    // replaced by a link to a big folder elsewhere.
    faults.before(test::FaultFs::Operation::open, tree.path("A/swapped"), [&] {
        // The folder is moved away first because the link needs its name. If the open followed the
        // link, the one-megabyte file in big would show up in the size of A.
        renamePath(tree.path("A/swapped"), tree.path("moved-away"));
        tree.symlink(tree.path("big"), "A/swapped");
    });
    auto scanner = test::volumeScanner();
    DiskScanCancellation cancellation;
    // One worker: the fault injector is set aside while a hook runs.
    const auto result = ParallelBranchScanner(scanner).scan({branch("A", tree.path("A"))}, tree.root(),
                                                            deviceOf(tree.root()), cancellation, pace(1), nullptr);
    const auto& a = result.states.at(tree.path("A"));
    EXPECT_TRUE(a.attemptFinished);
    EXPECT_EQ(a.readFailureCount, 3);
    EXPECT_EQ(a.vanishedReadCount, 1);
    EXPECT_EQ(a.node.size, allocated(tree.path("A/kept")));
}

// A device comparison cannot notice this swap, because a bind mount keeps the device number of the
// file system it shows. The scan has to tell the mounts themselves apart, and the folder replaced
// after it was listed is counted as one read failure.
TEST(ParallelBranchScanOnDisk, AFolderSwappedForABindMountIsNotReadThroughIt) {
    test::TempTree tree;
    tree.makeAllocatedFile("A/kept", 4096);
    tree.makeDir("A/sub");
    tree.makeAllocatedFile("big/file", 1 << 20);
    const std::string sub = tree.path("A/sub"), big = tree.path("big"), a = tree.path("A");
    const std::int64_t kept = allocated(tree.path("A/kept"));
    // The body reports its outcome as a number instead of using test assertions: 0 for success,
    // and a different value for each check that fails, so the final comparison shows which one it
    // was.
    const int code = test::runInMountNamespace([&] {
        test::FaultFs faults;
        // The same file system mounted again: same device, another mount.
        faults.before(test::FaultFs::Operation::open, sub,
                      [&] { ::mount(big.c_str(), sub.c_str(), nullptr, MS_BIND, nullptr); });
        auto scanner = test::volumeScanner();
        DiskScanCancellation cancellation;
        const auto result = ParallelBranchScanner(scanner).scan({branch("A", a)}, tree.root(), deviceOf(tree.root()),
                                                                cancellation, pace(1), nullptr);
        const auto& state = result.states.at(a);
        if (state.node.size != kept) return 1;
        if (state.readFailureCount != 1) return 2;
        return 0;
    });
    // This has to come before the comparison with 0: a system that refuses the namespace gives its
    // own code, and the test is then skipped instead of failing.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

// A subfolder's status is read by the worker that reads it, not by its
// folder's listing; what it then says decides as the listing's would have.
TEST(ParallelBranchScanOnDisk, AListedFolderGoneAnotherMountOrUnreadableWhenItsStatusIsRead) {
    test::TempTree tree;
    tree.makeAllocatedFile("A/kept", 4096);
    tree.makeAllocatedFile("A/gone/file", 4096);
    tree.makeAllocatedFile("A/denied/file", 4096);
    tree.makeDir("A/mounted");
    tree.makeAllocatedFile("big/file", 1 << 20);
    const std::string a = tree.path("A"), gone = tree.path("A/gone"), mounted = tree.path("A/mounted");
    const std::string big = tree.path("big");
    const std::int64_t kept = allocated(tree.path("A/kept"));
    const int code = test::runInMountNamespace([&] {
        // The same file system mounted again below the branch: same device, another mount.
        if (::mount(big.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) return 10;
        test::FaultFs faults;
        // The folder disappears before its status is read, so it is dropped silently, as if the
        // listing had never held it. Had it gone between the status and the open, it would count
        // as a failed and vanished read, as in the test of vanished folders above.
        faults.before(test::FaultFs::Operation::stat, gone, [&] { test::removeTree(gone); });
        // Unlike a missing folder, one whose status is refused is known to exist with unknown
        // contents, so it is the single read failure expected below.
        faults.fail(test::FaultFs::Operation::stat, tree.path("A/denied"), EACCES);
        auto scanner = test::volumeScanner();
        DiskScanCancellation cancellation;
        // One worker: the fault injector is set aside while a hook runs.
        const auto result = ParallelBranchScanner(scanner).scan({branch("A", a)}, tree.root(), deviceOf(tree.root()),
                                                                cancellation, pace(1), nullptr);
        const auto& state = result.states.at(a);
        if (!state.attemptFinished) return 1;
        if (state.node.size != kept) return 2;      // neither the mount's files nor the unreadable folder's
        if (state.readFailureCount != 1) return 3;  // the unreadable status only
        if (state.vanishedReadCount != 0) return 4;
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

// Builds a chain of folders that runs past the longest path the scanner accepts. The first folder
// beyond the limit is one read failure, and as it is never listed, those below it are not
// discovered and add no failures of their own.
TEST(ParallelBranchScanOnDisk, FoldersPastTheLongestPathAreReadFailures) {
    test::TempTree tree;
    tree.makeAllocatedFile("A/top", 4096);
    const std::string name(250, 'n');
    // The deep folders are made relative to an open handle, since their full paths grow too long
    // to be passed to a call that takes a whole path.
    auto rootHandle = DirectoryHandle::open(tree.root());
    ASSERT_TRUE(rootHandle);
    std::string relative = "A";
    int shallow = 0;  // levels whose path stays below the limit
    for (int level = 1; level <= 18; ++level) {
        relative += "/" + name;
        auto folder = makeDirectoriesBeneath(*rootHandle, relative, 0755);
        ASSERT_TRUE(folder);
        ASSERT_EQ(writeFileAt(*folder, "file", std::string(100, 'x'), 0644), 0);
        // Each level adds 251 characters. If the limit were 4096 and the root path 20 characters
        // long, level 16 would give 22 + 4016 = 4038 and still count, while level 17 would give
        // 4289 and not.
        if (tree.root().size() + 1 + relative.size() < DirectorySource::kMaxPathLength) ++shallow;
    }
    ASSERT_LT(shallow, 18);
    auto scanner = test::volumeScanner();
    DiskScanCancellation cancellation;
    const auto result = ParallelBranchScanner(scanner).scan({branch("A", tree.path("A"))}, tree.root(),
                                                            deviceOf(tree.root()), cancellation, pace(2), nullptr);
    const auto& a = result.states.at(tree.path("A"));
    EXPECT_TRUE(a.attemptFinished);
    EXPECT_EQ(a.readFailureCount, 1);
    const std::int64_t block = allocated(tree.path("A/top"));
    // One block for A/top and one for the small file in each folder within the limit. This relies
    // on a file of 100 bytes taking as much space as one of 4096.
    EXPECT_EQ(a.node.size, block * (1 + shallow));
    // Removal also starts from the handle, for the same reason as the creation: the deepest
    // folders cannot be named by their full path.
    removeTreeNoFollow(*rootHandle, "A");
}

// The folder named by the branch is empty, and its contents lie at the same relative path below
// System/Volumes/Data. The bytes must be found there, yet the nodes must carry the paths under
// private, without the detour.
TEST(ParallelBranchScanOnDisk, TheStartupVolumesPrivateFolderIsReadFromTheDataVolume) {
    test::TempTree tree;
    tree.makeDir("private");
    tree.makeAllocatedFile("System/Volumes/Data/private/var/log", 8192);
    DiskScanSystem system;
    system.directories = &DirectorySource::system();
    system.volumes = &VolumeInfo::system();
    // The temporary tree stands in for the root of the startup volume, so the macOS layout applies
    // inside it and the real root is not touched.
    system.host = ScanHost{501, tree.path("Users/me"), tree.root()};
    system.layout = VolumeLayout::forMacOS();
    NativeDiskUsageScanner scanner(system);
    DiskScanCancellation cancellation;
    const auto result = ParallelBranchScanner(scanner).scan({branch("private", tree.path("private"))}, tree.root(),
                                                            deviceOf(tree.root()), cancellation, pace(1), nullptr);
    const DiskMapNode& node = result.states.at(tree.path("private")).node;
    const std::int64_t log = allocated(tree.path("System/Volumes/Data/private/var/log"));
    EXPECT_EQ(node.size, log);
    EXPECT_EQ(node.path, tree.path("private"));
    ASSERT_EQ(node.children.size(), 1u);
    EXPECT_EQ(node.children[0].path, tree.path("private/var"));
}

// Fake folders: /v/A and /v/B on device 42.
FakeDirectorySource::Folder folderOf(std::vector<FakeDirectorySource::Entry> entries) {
    FakeDirectorySource::Folder folder;
    folder.batches.push_back(std::move(entries));
    return folder;
}

// Each clone claims the full 12288 bytes and says that three files share them, so its fair share
// is 4096. The distinct inodes keep the clones from being taken for hard links; the common clone
// ID is what ties them together.
FakeDirectorySource::Entry clone(std::string name, std::uint64_t inode) {
    auto e = FakeDirectorySource::file(std::move(name), 12288, inode);
    e.bulk.cloneID = 77;
    e.bulk.cloneReferenceCount = 3;
    return e;
}

TEST(ParallelBranchScanWithFakes, ClonesShareTheirBytes) {
    struct Case {
        const char* name;
        std::vector<FakeDirectorySource::Entry> a, b;
        std::int64_t sharedA, sharedB;
    };
    // With all three clones in A nothing is shared outside it. With two in A and one in B, A
    // shares 2 * 4096 = 8192 bytes with the other branch and B shares 4096.
    const Case cases[] = {
        {"three clones in A", {clone("c1", 1), clone("c2", 2), clone("c3", 3)}, {}, 0, 0},
        {"one of three in B", {clone("c1", 1), clone("c2", 2)}, {clone("c3", 3)}, 8192, 4096},
    };
    for (const auto& c : cases) {
        FakeDirectorySource source;
        source.add("/v/A", folderOf(c.a));
        source.add("/v/B", folderOf(c.b));
        auto scanner = test::volumeScanner(source);
        DiskScanCancellation cancellation;
        const auto result = ParallelBranchScanner(scanner).scan({branch("A", "/v/A"), branch("B", "/v/B")}, "/v",
                                                                FakeDirectorySource::kDevice, cancellation, pace(2),
                                                                nullptr);
        const auto& a = result.states.at("/v/A");
        const auto& b = result.states.at("/v/B");
        EXPECT_EQ(a.node.size + b.node.size, 12288) << c.name;
        EXPECT_EQ(a.externallySharedBytes, c.sharedA) << c.name;
        EXPECT_EQ(b.externallySharedBytes, c.sharedB) << c.name;
        // The flag is set even when every clone lies in A, so it says that shared files are
        // present, not that another branch shares them.
        EXPECT_TRUE(a.containsSharedFiles) << c.name;
    }
}

// A listing that already says a folder holds no entries saves reading it. The exception is a
// firmlinked folder, whose count of 0 does not describe what is found through it, and a folder
// without a count has to be read to find out.
TEST(ParallelBranchScanWithFakes, EmptyFoldersAreQueuedOnlyWhenFirmlinked) {
    FakeDirectorySource source;
    auto empty = FakeDirectorySource::folder("empty", 10);
    empty.bulk.entryCount = 0;
    auto firmlinked = FakeDirectorySource::folder("firmlinked", 11);
    firmlinked.bulk.entryCount = 0;
    firmlinked.bulk.flags = 0x800000;
    auto unknown = FakeDirectorySource::folder("unknown", 12);  // no entry count: followed
    source.add("/v/A", folderOf({empty, firmlinked, unknown}));
    source.add("/v/A/firmlinked", folderOf({FakeDirectorySource::file("f", 4096, 20)}));
    source.add("/v/A/unknown", folderOf({FakeDirectorySource::file("u", 4096, 21)}));
    // "/v/A/empty" is not there at all: reading it would fail.
    auto scanner = test::volumeScanner(source);
    DiskScanCancellation cancellation;
    const auto result = ParallelBranchScanner(scanner).scan({branch("A", "/v/A")}, "/v", FakeDirectorySource::kDevice,
                                                            cancellation, pace(1), nullptr);
    const auto& a = result.states.at("/v/A");
    EXPECT_EQ(a.readFailureCount, 0);
    // The file of 4096 bytes in firmlinked and the one in unknown; a folder skipped by mistake
    // would lower the sum.
    EXPECT_EQ(a.node.size, 8192);
    EXPECT_EQ(source.batchCalls("/v/A/empty"), 0);
}

// With no branches the result has no states, but with no workers each branch still gets a state,
// left unfinished and empty. Neither case may touch the source or send a report.
TEST(ParallelBranchScanWithFakes, NoBranchesOrNoWorkersReadNothing) {
    FakeDirectorySource source;
    source.add("/v/A", folderOf({FakeDirectorySource::file("f", 4096, 1)}));
    auto scanner = test::volumeScanner(source);
    DiskScanCancellation cancellation;
    std::atomic<int> reports{0};
    auto count = [&](const States&) { ++reports; };
    EXPECT_TRUE(ParallelBranchScanner(scanner)
                    .scan({}, "/v", FakeDirectorySource::kDevice, cancellation, pace(4), count)
                    .states.empty());
    const auto idle = ParallelBranchScanner(scanner).scan({branch("A", "/v/A")}, "/v", FakeDirectorySource::kDevice,
                                                          cancellation, pace(0), count);
    const auto& a = idle.states.at("/v/A");
    EXPECT_FALSE(a.attemptFinished);
    // An absent value means the shared bytes were not worked out, which differs from the 0 of a
    // finished branch that shares nothing.
    EXPECT_FALSE(a.externallySharedBytes);
    EXPECT_EQ(a.node.size, 0);
    EXPECT_EQ(source.batchCalls("/v/A"), 0);
    EXPECT_EQ(reports, 0);
}

// Runs a scan on its own thread and keeps every report.
class ScanRun {
public:
    // The branches and the pace are copied into the thread, but the scanner and the cancellation
    // are held by reference and must outlive the call to join. The scan starts at once, during
    // construction.
    ScanRun(const NativeDiskUsageScanner& scanner, std::vector<NativeDiskUsageScanner::Branch> branches,
            const DiskScanCancellation& cancellation, DiskScanPace pace)
        : m_thread([=, this, &scanner, &cancellation] {
              m_result = ParallelBranchScanner(scanner).scan(
                  branches, "/v", FakeDirectorySource::kDevice, cancellation, pace, [this](const States& states) {
                      std::lock_guard lock(m_mutex);
                      m_reports.push_back(states);
                  });
          }) {}

    // Returns a copy taken under the lock, so a test can look through it while the scan adds
    // further reports.
    std::vector<States> reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Must be called once before the object is destroyed. The result needs no lock, because it is
    // written by the thread and read only after that thread has ended.
    const ParallelBranchScanner::Result& join() {
        m_thread.join();
        return m_result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<States> m_reports;
    ParallelBranchScanner::Result m_result;
    // Has to stay the last member: members are initialised in the order of declaration, and the
    // thread uses the mutex, the reports and the result as soon as it starts.
    std::thread m_thread;
};

// The worker is held at its first folder, so reports depend on the clock alone. The advances stop
// just short of each due time and then step over it: 0.649 and 0.651 for the first, then 1.598 and
// 1.600 after that one.
TEST(ParallelBranchScanWithFakes, ReportsComeAfter650MillisecondsThenEvery1600) {
    FakeDirectorySource fake;
    fake.add("/v/A", folderOf({FakeDirectorySource::file("f", 4096, 1)}));
    fake.add("/v/B", folderOf({FakeDirectorySource::file("g", 4096, 2)}));
    test::GatedSource source(fake);
    source.gate("/v/A");  // holds the one worker before anything is read
    source.gate("/v/B");
    test::CountingClock clock;
    auto scanner = test::volumeScanner(source, &clock);
    DiskScanCancellation cancellation;
    ScanRun run(scanner, {branch("A", "/v/A"), branch("B", "/v/B")}, cancellation, pace(1));
    ASSERT_TRUE(source.waitUntilHeld());
    ASSERT_TRUE(clock.waitForSleep(1));

    clock.advance(0.649);
    EXPECT_TRUE(run.reports().empty());
    clock.advance(0.002);
    // A second sleep means that the reporter has woken, delivered its report and gone back to
    // waiting, so the reports can be counted without a race.
    ASSERT_TRUE(clock.waitForSleep(2));
    auto reports = run.reports();
    ASSERT_EQ(reports.size(), 1u);
    for (const auto& [path, state] : reports[0]) {
        EXPECT_FALSE(state.attemptFinished) << path;
        EXPECT_EQ(state.node.size, 0) << path;
        EXPECT_EQ(state.node.id, "usage://" + path);
        EXPECT_FALSE(state.externallySharedBytes) << path;
    }
    clock.advance(1.598);
    EXPECT_EQ(run.reports().size(), 1u);
    clock.advance(0.002);
    ASSERT_TRUE(clock.waitForSleep(3));
    EXPECT_EQ(run.reports().size(), 2u);

    // The gates must open before the join, or the held worker would never let the scan end.
    source.release();
    const auto& result = run.join();
    EXPECT_TRUE(result.states.at("/v/A").attemptFinished);
    EXPECT_TRUE(result.states.at("/v/B").attemptFinished);
    // Once the scan has ended no reporter is left, so even a long step of the clock brings no
    // further report.
    clock.advance(10);
    EXPECT_EQ(run.reports().size(), 2u);
}

// One worker is held in B/deep while the other completes A, and the scan is cancelled in that
// state. A must keep its finished result, and B must stay unfinished with the bytes it already
// had.
TEST(ParallelBranchScanWithFakes, CancellationStopsReportsAndLeavesUnreadBranchesUnfinished) {
    FakeDirectorySource fake;
    // A's file has a second link outside the scan.
    fake.add("/v/A", folderOf({FakeDirectorySource::file("shared", 4096, 1, 2)}));
    fake.add("/v/B", folderOf({FakeDirectorySource::file("b", 4096, 2), FakeDirectorySource::folder("deep", 3)}));
    fake.add("/v/B/deep", folderOf({FakeDirectorySource::file("d", 4096, 4)}));
    test::GatedSource source(fake);
    source.gate("/v/B/deep");
    test::CountingClock clock;
    auto scanner = test::volumeScanner(source, &clock);
    DiskScanCancellation cancellation;
    ScanRun run(scanner, {branch("A", "/v/A"), branch("B", "/v/B")}, cancellation, pace(2));
    ASSERT_TRUE(source.waitUntilHeld());
    ASSERT_TRUE(clock.waitForSleep(1));

    // Report until one shows A finished (the other worker reads it).
    int sleeps = 1;
    clock.advance(0.651);
    for (;;) {
        // Waiting for the next numbered sleep ensures that the report for the last step has been
        // stored before it is examined. The clock moves by one interval per round until the free
        // worker has finished A.
        ASSERT_TRUE(clock.waitForSleep(++sleeps));
        const auto reports = run.reports();
        ASSERT_FALSE(reports.empty());
        if (reports.back().at("/v/A").attemptFinished) break;
        ASSERT_LT(sleeps, 1000);
        clock.advance(1.6);
    }
    const auto before = run.reports().size();
    // The file has two links and only one was seen, so A is charged 4096 / 2 = 2048, and all of
    // that counts as shared with something outside the branch.
    EXPECT_EQ(run.reports().back().at("/v/A").externallySharedBytes, 2048);

    cancellation.cancel();
    clock.advance(1.6);
    // The extra sleep proves that the reporter did wake after the cancellation and chose to stay
    // silent; without it, an unchanged count could just mean it had not run yet.
    ASSERT_TRUE(clock.waitForSleep(++sleeps));
    EXPECT_EQ(run.reports().size(), before);

    source.release();
    const auto& result = run.join();
    EXPECT_EQ(run.reports().size(), before);
    const auto& a = result.states.at("/v/A");
    EXPECT_TRUE(a.attemptFinished);
    EXPECT_EQ(a.externallySharedBytes, 2048);
    const auto& b = result.states.at("/v/B");
    EXPECT_FALSE(b.attemptFinished);
    EXPECT_FALSE(b.externallySharedBytes);
    EXPECT_EQ(b.node.size, 4096);  // what was read before the flag stays counted
    // Stopping on request is not a failure to read, so the folder left unread in B does not raise
    // the counter.
    EXPECT_EQ(b.readFailureCount, 0);
}

// The workers' priorities are recorded by the source as they read. For the utility class the nice
// value rises by 10 but not above 19, so 0 becomes 10 and 15 becomes 19; for the other class the
// workers keep the caller's priority.
TEST(ParallelBranchScanWithFakes, BackgroundWorkersLowerTheirOwnPriorityOnly) {
    const ThreadPriority caller = ThreadPriority::ofCurrentThread();
    FakeDirectorySource fake;
    fake.add("/v/A", folderOf({FakeDirectorySource::file("f", 4096, 1)}));
    struct Case {
        DiskScanQualityOfService qos;
        ThreadPriority expected;
    };
    const Case cases[] = {
        {DiskScanQualityOfService::utility, ThreadPriority{std::min(caller.nice + 10, 19), 2, 7}},
        {DiskScanQualityOfService::userInitiated, caller},
    };
    for (const auto& c : cases) {
        // No folder is gated here; the wrapper serves only to record priorities. A new one per
        // case keeps the two sets of workers apart.
        test::GatedSource source(fake);
        auto scanner = test::volumeScanner(source);
        DiskScanCancellation cancellation;
        ParallelBranchScanner(scanner).scan({branch("A", "/v/A")}, "/v", FakeDirectorySource::kDevice, cancellation,
                                            pace(2, c.qos), nullptr);
        const auto priorities = source.priorities();
        ASSERT_FALSE(priorities.empty());
        for (const auto& p : priorities) EXPECT_EQ(p, c.expected);
    }
    // Checked after both scans, so a change that a worker made to the calling thread, or one that
    // was not undone, would show.
    EXPECT_EQ(ThreadPriority::ofCurrentThread(), caller);
}

}  // namespace
}  // namespace dravik
