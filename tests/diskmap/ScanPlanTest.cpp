/*
 * Checks how the scanner cuts a volume into branches, which paths it leaves out and in what order
 * the branches come. The path, skip and priority tests ask the scanner about literal paths, while
 * the plan tests lay out real folders in a temporary tree and run makePlan on it. Both scanner
 * helpers fix the user id, home and layout, so the expected paths do not depend on who runs the
 * tests. Failures are injected per folder to show what the plan falls back to when something
 * cannot be opened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "FakeVolumeInfo.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {
namespace {

using Branch = NativeDiskUsageScanner::Branch;

// With a `prefix` the temporary folder plays the startup volume: the prefix goes in front of the
// home and is also given to the host by itself. Without one, "/" is the startup volume. The user
// id 501 is what the .Trashes/501 expectations below rely on. `volumes` is passed on as a pointer,
// so it must outlive the scanner.
NativeDiskUsageScanner macScanner(std::string prefix = {}, std::string home = "/Users/me",
                                  const VolumeInfo* volumes = &VolumeInfo::system()) {
    DiskScanSystem system;
    system.directories = &DirectorySource::system();
    system.volumes = volumes;
    system.host = ScanHost{501, prefix + home, prefix};
    system.layout = VolumeLayout::forMacOS();
    return NativeDiskUsageScanner(system);
}

// The home goes to the host and to the layout, which takes the users folder name from it; giving
// the two different homes would make them disagree.
NativeDiskUsageScanner linuxScanner(std::uint32_t uid = 1000, std::string home = "/home/me") {
    DiskScanSystem system;
    system.directories = &DirectorySource::system();
    system.volumes = &VolumeInfo::system();
    system.host = ScanHost{uid, home, ""};
    system.layout = VolumeLayout::forLinux(home);
    return NativeDiskUsageScanner(system);
}

std::vector<std::string> namesOf(const std::vector<Branch>& branches) {
    std::vector<std::string> out;
    for (const auto& b : branches) out.push_back(b.name);
    return out;
}

// Returns a pointer into `branches`, valid only while that vector lives and is unchanged, or null
// when no branch has the name.
const Branch* findBranch(const std::vector<Branch>& branches, const std::string& name) {
    for (const auto& b : branches)
        if (b.name == name) return &b;
    return nullptr;
}

TEST(ScanPlanPaths, ChildAndTrashPaths) {
    EXPECT_EQ(NativeDiskUsageScanner::childPath("/", "Users"), "/Users");
    EXPECT_EQ(NativeDiskUsageScanner::childPath("/Volumes/Disk", "x"), "/Volumes/Disk/x");
    auto mac = macScanner();
    // The startup volume has no volume Trash path, under either layout.
    EXPECT_EQ(mac.volumeTrashPath("/"), std::nullopt);
    EXPECT_EQ(mac.volumeTrashPath("/Volumes/Disk"), "/Volumes/Disk/.Trashes/501");
    test::TempTree volume;
    auto linux = linuxScanner(1000);
    EXPECT_EQ(linux.volumeTrashPath("/"), std::nullopt);
    // The test never creates .Trash-1000, so the path is expected whether or not the folder
    // exists.
    EXPECT_EQ(linux.volumeTrashPath(volume.root()), volume.path(".Trash-1000"));
}

TEST(ScanPlanPaths, AlreadyStandardizedTable) {
    // Paths that are relative, end in a slash or contain an empty, "." or ".." part are refused. A
    // name that merely begins with dots, such as "..b", is ordinary. /private/tmp is refused
    // although its parts are plain.
    const std::pair<const char*, bool> cases[] = {
        {"/Users/a", true}, {"/", true},          {"/private/tmp", false}, {"/Users/a/", false}, {"/Users/./a", false},
        {"Users/a", false}, {"/a//b", false},     {"/a/../b", false},      {"/a/..", false},     {"/a/.", false},
        {"/a/.b", true},    {"/a/..b/c", true},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(NativeDiskUsageScanner::isAlreadyStandardized(path), expected) << path;
}

TEST(ScanPlanSkipRules, OtherVolume) {
    auto s = macScanner();
    // The .Trashes folder is skipped as a whole, yet paths in the user's own 501 folder are not,
    // which lets that folder be scanned as a separate branch. /Volumes/Disk2 shares its leading
    // text with /Volumes/Disk but lies outside it, so the comparison must go by whole path parts.
    const std::pair<const char*, bool> cases[] = {
        {"/Volumes/Other/x", true},           {"/Volumes/Disk/.Trashes", true},
        {"/Volumes/Disk/.Trashes/502", true}, {"/Volumes/Disk/.Trashes/501/Old", false},
        {"/Volumes/Disk/.Spotlight-V100", true}, {"/Volumes/Disk/a/.fseventsd", true},
        {"/Volumes/Disk/.git", false},        {"/Volumes/Disk", false},
        {"/Volumes/Disk/a/../.fseventsd", true}, {"/Volumes/Disk/a/", false},
        {"/Volumes/Disk2", true},
    };
    for (const auto& [path, skip] : cases) EXPECT_EQ(s.shouldSkip(path, "/Volumes/Disk"), skip) << path;
}

TEST(ScanPlanSkipRules, StartupVolume) {
    auto s = macScanner();
    // The Data folder itself is skipped, but paths below it are answered like the same paths from
    // the root: Data/private/var/vm is skipped just as /private/var/vm/swapfile0 is, while
    // Data/usr/local is kept.
    const std::pair<const char*, bool> cases[] = {
        {"/Volumes/Disk", true},
        {"/System/Volumes/Data", true},
        {"/System/Volumes/Preboot", true},
        {"/System/Volumes/Data/private/tmp", false},
        {"/System/Volumes/Data/usr/local", false},
        {"/System/Volumes/Data/private/var/vm", true},
        {"/System/Library", false},
        {"/private/var/vm/swapfile0", true},
        {"/cores", true},
        {"/.Trashes", true},
        {"/home", true},
        {"/Users/me/.Trashes/501", true},  // the own-Trash exception is for other volumes
        {"/Users/me/.Trash", false},
    };
    for (const auto& [path, skip] : cases) EXPECT_EQ(s.shouldSkip(path, "/"), skip) << path;
}

TEST(ScanPlanSkipRules, ThisSystemsLayout) {
    auto s = linuxScanner(1000);
    // The same path can get another answer under this layout: /home is skipped by the macOS rules
    // above and kept here. The number in a Trash name is compared with the user id, so 1000 is
    // kept and 0 is skipped.
    const std::pair<const char*, bool> startup[] = {
        {"/proc", true},     {"/sys/kernel", true}, {"/run/user/1000", true}, {"/dev", true},
        {"/media/me", true}, {"/home", false},      {"/home/me/.cache", false}, {"/usr/lib", false},
        {"/.Trash-1000", false}, {"/.Trash-0", true},
    };
    for (const auto& [path, skip] : startup) EXPECT_EQ(s.shouldSkip(path, "/"), skip) << path;
    // Both Trash forms are covered, .Trash-1000 and .Trash/1000. The numbered form counts only
    // directly under the volume's root: a/.Trash-1001 is an ordinary folder and is kept.
    const std::pair<const char*, bool> volume[] = {
        {"/media/me/Disk/.Trash-1000/files/x", false}, {"/media/me/Disk/.Trash-1001", true},
        {"/media/me/Disk/.Trash", true},               {"/media/me/Disk/.Trash/1000/files", false},
        {"/media/me/Disk/.Trash/1001", true},          {"/media/me/Disk/.Spotlight-V100", true},
        {"/media/me/Disk/a/.Trash-1001", false},       {"/media/me/Disk/.config", false},
    };
    for (const auto& [path, skip] : volume) EXPECT_EQ(s.shouldSkip(path, "/media/me/Disk"), skip) << path;
    // The users folder comes from the home; a home right under "/" has none.
    EXPECT_EQ(VolumeLayout::forLinux("/home/me").usersFolderName, "home");
    EXPECT_EQ(VolumeLayout::forLinux("/root").usersFolderName, "");
    EXPECT_EQ(VolumeLayout::forLinux("/var/lib/me").usersFolderName, "");
    // /run is skipped in the table above, but here the home lies below it, and skipping it would
    // leave the whole home out of the scan.
    EXPECT_FALSE(linuxScanner(0, "/run/me").shouldSkip("/run", "/"));
}

TEST(ScanPlanOrder, PriorityRanksThenFinderOrder) {
    auto s = macScanner();
    // The values are name, path, group name, group path and detail depth; a branch cut from the
    // root has no group.
    Branch downloads{"Downloads/Projects", "/Users/me/Downloads/Projects", "Users", "/Users", 1};
    Branch applications{"Applications", "/Applications", std::nullopt, std::nullopt, 3};
    Branch caches{"Library/Caches/x", "/Users/me/Library/Caches/x", "Users", "/Users", 1};
    Branch usr{"usr", "/usr", std::nullopt, std::nullopt, 3};
    Branch guest2{"guest2", "/Users/guest2", "Users", "/Users", 2};
    Branch guest10{"guest10", "/Users/guest10", "Users", "/Users", 2};
    EXPECT_TRUE(s.branchPriority(downloads, applications));
    EXPECT_FALSE(s.branchPriority(applications, downloads));
    EXPECT_TRUE(s.branchPriority(caches, usr));  // rank 12 before 13
    EXPECT_TRUE(s.branchPriority(usr, guest2));  // 13 before the unranked
    // Unranked names compare their digits as numbers, so 2 comes before 10, whereas plain text
    // order would put "guest10" first.
    EXPECT_TRUE(s.branchPriority(guest2, guest10));
    EXPECT_FALSE(s.branchPriority(guest10, guest2));
    // A branch must not come before itself; std::sort requires such a strict order.
    EXPECT_FALSE(s.branchPriority(guest2, guest2));
}

// A startup volume laid out as the map expects, re-rooted in a temporary
// folder, with the home at /Users/me.
class StartupPlan : public ::testing::Test {
protected:
    // Each folder is there for a case: some are cut into pieces, some stay whole, some hold only
    // files or nothing, and some must not appear in the plan at all.
    void SetUp() override {
        for (const char* dir : {"Applications/App.app/Contents", "Library/Caches", "System/Library",
                                "Users/guest/Desktop", "Users/Shared", "Users/me/Documents/Projects/a",
                                "Users/me/Documents/Work", "Users/me/Library/Caches/com.app",
                                "Users/me/Library/Caches/com.other", "Users/me/Library/Containers/c1",
                                "Users/me/Library/Preferences", "Users/me/.cache/x", "Users/me/Movies",
                                "private/var/log", "private/tmp", "private/etc", "private/junk", "usr/local/bin",
                                "Volumes/Disk", "cores", "home", "System/Volumes/Data", "System/Volumes/VM"})
            tree.makeDir(dir);
        tree.makeAllocatedFile("Users/me/Downloads/big.dmg", 65536);
        tree.makeAllocatedFile("Users/me/notes.txt", 8192);
        tree.makeAllocatedFile("Users/me/Library/Caches/loose", 4096);
        tree.makeAllocatedFile("rootfile", 8192);
        tree.symlink("usr/bin", "bin");  // merged /usr: a link, not a folder
        // Sets a reading for both system volumes, so the plan test can tell which of the two is
        // reported.
        volumes.set(tree.path("System/Volumes/VM"), {true, 300});
        volumes.set(tree.path("System/Volumes/Data"), {true, 900});
    }

    // The scanner points at the fixture's `volumes`, so it must not outlive the test.
    NativeDiskUsageScanner scanner() { return macScanner(tree.root(), "/Users/me", &volumes); }

    test::TempTree tree;
    test::FakeVolumeInfo volumes;
};

TEST_F(StartupPlan, CutsTheHomeTheUsersAndPrivate) {
    // The trailing slash is deliberate: rootPath is expected without it.
    const auto plan = scanner().makePlan(tree.root() + "/", 3);
    EXPECT_EQ(plan.rootPath, tree.root());
    EXPECT_EQ(plan.maxDepth, 3);
    EXPECT_TRUE(plan.planningWasComplete);
    struct stat root {};
    ASSERT_EQ(::stat(tree.root().c_str(), &root), 0);
    EXPECT_EQ(plan.rootDeviceID, static_cast<std::uint64_t>(root.st_dev));

    // Compares order as well as content. Folders under private go by their own name, and home
    // pieces by their path below the home. Downloads and Movies have no subfolders and get no
    // branch, and neither do private/junk, Volumes, cores, home or the link bin.
    EXPECT_EQ(namesOf(plan.branches),
              (std::vector<std::string>{"Applications", "Library", "etc", "tmp", "var", "System", "Documents/Projects",
                                        "Documents/Work", "Library/Containers/c1", "Library/Caches/com.app",
                                        "Library/Caches/com.other", "Library/Preferences", "usr", ".cache", "guest",
                                        "Shared"}));

    const Branch* applications = findBranch(plan.branches, "Applications");
    ASSERT_TRUE(applications);
    // A root folder gets one level less than the asked depth: 3 gives 2.
    EXPECT_EQ(*applications, (Branch{"Applications", tree.path("Applications"), std::nullopt, std::nullopt, 2}));
    // The name drops "private", so the group fields are what still ties the branch to its parent.
    EXPECT_EQ(*findBranch(plan.branches, "var"),
              (Branch{"var", tree.path("private/var"), "private", tree.path("private"), 1}));
    EXPECT_EQ(*findBranch(plan.branches, "guest"),
              (Branch{"guest", tree.path("Users/guest"), "Users", tree.path("Users"), 1}));
    // The group is Users, not the home or Library, however deep the piece was cut.
    EXPECT_EQ(*findBranch(plan.branches, "Library/Caches/com.app"),
              (Branch{"Library/Caches/com.app", tree.path("Users/me/Library/Caches/com.app"), "Users",
                      tree.path("Users"), 1}));
    EXPECT_EQ(*findBranch(plan.branches, ".cache"),
              (Branch{".cache", tree.path("Users/me/.cache"), "Users", tree.path("Users"), 1}));

    // A home folder holding only files gets no branch; its bytes are kept.
    EXPECT_EQ(plan.userFolderFileSizes.at(tree.path("Users/me/Downloads")), 65536);
    // Counts only files lying directly in the folder: the 8192 of notes.txt, without the 65536 in
    // Downloads, which has its own entry.
    EXPECT_EQ(plan.userFolderFileSizes.at(tree.path("Users/me")), 8192);
    EXPECT_EQ(plan.userFolderFileSizes.at(tree.path("Users/me/Library/Caches")), 4096);
    // An empty folder gets no entry at all rather than an entry of zero, so look it up with care:
    // at() would throw.
    EXPECT_FALSE(plan.userFolderFileSizes.count(tree.path("Users/me/Movies")));
    EXPECT_EQ(plan.rootFileSize, 8192);

    // Only the VM volume becomes a node, with its 300; the 900 set for Data must not be added.
    ASSERT_EQ(plan.systemUsageNodes.size(), 1u);
    EXPECT_EQ(plan.systemUsageNodes[0].size, 300);
}

TEST_F(StartupPlan, DeeperDepthsFollowTheAskedDepth) {
    // The deeper a branch is cut, the fewer levels it gets. From 6, Applications gets 5, guest,
    // .cache and tmp get 4, and Documents/Work gets 3. With the depth of 3 used above,
    // Library/Caches/com.app still gets 1.
    const auto plan = scanner().makePlan(tree.root(), 6);
    EXPECT_EQ(findBranch(plan.branches, "Applications")->detailDepth, 5);
    EXPECT_EQ(findBranch(plan.branches, "guest")->detailDepth, 4);
    EXPECT_EQ(findBranch(plan.branches, ".cache")->detailDepth, 4);
    EXPECT_EQ(findBranch(plan.branches, "Documents/Work")->detailDepth, 3);
    EXPECT_EQ(findBranch(plan.branches, "tmp")->detailDepth, 4);
}

TEST_F(StartupPlan, AnUnreadableHomeLeavesUsersWhole) {
    // Made after SetUp has built the tree, so the failure meets the planning and not the
    // preparation.
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, tree.path("Users/me"), EACCES);
    const auto plan = scanner().makePlan(tree.root(), 3);
    const Branch* users = findBranch(plan.branches, "Users");
    ASSERT_TRUE(users);
    // Users falls back to one ungrouped root branch. A separate guest branch beside it would count
    // the same bytes twice, and so would file sizes kept for the home.
    EXPECT_EQ(*users, (Branch{"Users", tree.path("Users"), std::nullopt, std::nullopt, 2}));
    EXPECT_FALSE(findBranch(plan.branches, "guest"));
    EXPECT_TRUE(plan.userFolderFileSizes.empty());
}

// Only the folder that cannot be opened is left whole, and it keeps the Users group and depth 1
// like the pieces it replaces. The rest of the home can still be cut.
TEST_F(StartupPlan, UnreadableHomePiecesBecomeOneBranchEach) {
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, tree.path("Users/me/Documents"), EACCES);
    faults.fail(test::FaultFs::Operation::open, tree.path("Users/me/Library/Caches"), EACCES);
    const auto plan = scanner().makePlan(tree.root(), 3);
    EXPECT_EQ(*findBranch(plan.branches, "Documents"),
              (Branch{"Documents", tree.path("Users/me/Documents"), "Users", tree.path("Users"), 1}));
    EXPECT_EQ(*findBranch(plan.branches, "Library/Caches"),
              (Branch{"Library/Caches", tree.path("Users/me/Library/Caches"), "Users", tree.path("Users"), 1}));
    EXPECT_FALSE(findBranch(plan.branches, "Library/Caches/com.app"));
}

// Without a root listing the plan has to try known folder names. It marks itself incomplete and
// reports no root file bytes, although rootfile is there. Users can still be opened, so guest is
// found.
TEST_F(StartupPlan, AnUnreadableRootStillPlansTheGuaranteedFolders) {
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, tree.root(), EACCES);
    const auto plan = scanner().makePlan(tree.root(), 3);
    EXPECT_FALSE(plan.planningWasComplete);
    EXPECT_EQ(plan.rootFileSize, 0);
    auto names = namesOf(plan.branches);
    for (const char* name : {"Applications", "Library", "System", "etc", "usr", "guest"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // "bin" is a link to usr/bin: planning it would count usr/bin twice.
    EXPECT_EQ(std::find(names.begin(), names.end(), "bin"), names.end());
    // SetUp makes no sbin, so a known name is planned only if the folder exists.
    EXPECT_EQ(std::find(names.begin(), names.end(), "sbin"), names.end());
}

TEST(OtherVolumePlan, RootFoldersTrashAndMetadata) {
    test::TempTree volume;
    volume.makeDir("a/inner");
    volume.makeDir("b");
    volume.makeDir(".Trashes/501/old");
    volume.makeDir(".Trashes/502");
    volume.makeAllocatedFile(".Spotlight-V100/index", 16384);
    volume.makeDir(".fseventsd");
    // An empty file, so the root file size below stays at zero.
    volume.writeFile("zero", "");
    // Without a prefix the temporary folder is not the startup volume, so the rules for other
    // volumes apply.
    auto plan = macScanner().makePlan(volume.root(), 3);
    // The user's own .Trashes/501 appears last under the name Trash; the folder of user 502 and
    // the metadata folders get no branch.
    EXPECT_EQ(namesOf(plan.branches), (std::vector<std::string>{"a", "b", "Trash"}));
    EXPECT_EQ(*findBranch(plan.branches, "Trash"),
              (Branch{"Trash", volume.path(".Trashes/501"), std::nullopt, std::nullopt, 2}));
    // The Spotlight folder's space is reported as a node instead of a branch. The empty .fseventsd
    // adds none.
    ASSERT_EQ(plan.systemUsageNodes.size(), 1u);
    EXPECT_EQ(plan.systemUsageNodes[0].id, "disk://hidden/spotlight");
    EXPECT_EQ(plan.rootFileSize, 0);
    EXPECT_TRUE(plan.userFolderFileSizes.empty());
}

// Here the user's Trash lies directly in the volume's root, so it could turn up both as a root
// folder and as Trash. The exact list shows it once, and shows that the folder of user 1001 is
// left out.
TEST(OtherVolumePlan, FreedesktopTrashIsPlannedOnce) {
    test::TempTree volume;
    volume.makeDir("data");
    volume.makeDir(".Trash-1000/files/x");
    volume.makeDir(".Trash-1001/files");
    auto plan = linuxScanner(1000).makePlan(volume.root(), 4);
    EXPECT_EQ(namesOf(plan.branches), (std::vector<std::string>{"data", "Trash"}));
    EXPECT_EQ(findBranch(plan.branches, "Trash")->path, volume.path(".Trash-1000"));
}

}  // namespace
}  // namespace dravik
