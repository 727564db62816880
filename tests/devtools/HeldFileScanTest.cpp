/*
 * Checks the search for deleted files that processes still hold, using real files and real child
 * processes. Each search test follows one order: stat the file while it has a name, let children
 * open or map it, delete the name, then scan and compare by inode. Deleting before the children
 * hold the file would free it and leave nothing to find. The remaining tests cover signalling the
 * holders and the text that names them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ChildProcess.h"
#include "HoldingChild.h"
#include "RecordingSystemLog.h"
#include "TempTree.h"
#include "devtools/HeldFileFinder.h"
#include "devtools/HeldFileScan.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::HoldingChild;

TEST(HeldFileScan, TheVolumesOwnDeviceOrNothingWhenItCannotBeExamined) {
    test::TempTree tree;
    const std::string mount = tree.makeDir("vol");
    const auto status = statFollow(mount);
    ASSERT_TRUE(status);
    for (bool isStartup : {false, true}) {
        // No split data volume here, so the startup volume adds nothing more.
        EXPECT_EQ(HeldFileScan::devices(mount, isStartup), (std::set<std::uint64_t>{status->device})) << isStartup;
    }
    EXPECT_TRUE(HeldFileScan::devices(tree.path("missing"), false).empty());
    // Without a device there is nothing to match, so the result is empty even with a minimum of
    // zero bytes.
    EXPECT_TRUE(HeldFileScan::files({}, 0, 0).empty());
}

// A file about to be deleted, as stat saw it while it had a name.
struct Victim {
    // The device and inode still identify the file once its name is gone, and the path is kept to
    // compare with what the scan reports.
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Allocated size, not length, because the scan's byte counts are compared with it.
    std::int64_t bytes = 0;
};

Victim victim(const test::TempTree& tree, const std::string& name, std::int64_t bytes) {
    const std::string path = tree.makeAllocatedFile(name, bytes);
    const auto status = statNoFollow(path);
    EXPECT_TRUE(status) << path;
    return {path, status->device, status->inode, status->allocatedSize};
}

// This removes only the name. The inode and its blocks live on as long as a process has the file
// open or mapped.
void remove(const Victim& v) { std::filesystem::remove(v.path); }

// What the scan found among the test's own files (other processes of the
// machine may hold deleted files on the same device).
std::vector<HeldFile> among(std::vector<HeldFile> files, std::initializer_list<const Victim*> victims) {
    // Erasing keeps the order of the scan, so the tests can still check that the largest comes
    // first.
    std::erase_if(files, [&](const HeldFile& f) {
        return std::none_of(victims.begin(), victims.end(), [&](const Victim* v) { return v->inode == f.inode; });
    });
    return files;
}

// Process ids need not rise in the order the children were started, so expected holders are sorted
// the way the scan lists them.
std::vector<HeldFileHolder> byPid(std::vector<HeldFileHolder> holders) {
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return holders;
}

TEST(HeldFileScan, DeletedFilesHeldByOtherProcessesLargestFirst) {
    test::TempTree tree;
    const Victim shared = victim(tree, "shared.bin", 20'000'000);
    const Victim larger = victim(tree, "larger.bin", 25'000'000);
    const Victim small = victim(tree, "small.bin", 5'000'000);
    // Held open but never deleted, so it must not be reported although it is the largest.
    const Victim named = victim(tree, "named.bin", 40'000'000);
    const Victim ownFile = victim(tree, "own.bin", 20'000'000);

    HoldingChild a([&] {
        return HoldingChild::rename("holder-a") && HoldingChild::keepOpen(shared.path) &&
               HoldingChild::keepOpen(small.path) && HoldingChild::keepOpen(named.path);
    });
    // This child opens the shared file twice and must still appear once among its holders.
    HoldingChild b([&] {
        return HoldingChild::rename("holder-b") && HoldingChild::keepOpen(shared.path) &&
               HoldingChild::keepOpen(shared.path) && HoldingChild::keepOpen(larger.path);
    });
    const auto ownHold = std::make_unique<std::ifstream>(ownFile.path);  // this process's, never reported
    for (const Victim* v : {&shared, &larger, &small, &ownFile}) remove(*v);

    const auto files = among(HeldFileFinder::live().find({shared.device}), {&shared, &larger, &small, &named, &ownFile});
    // Of the five files two remain: the 25 MB one, then the 20 MB one. The small file is below the
    // finder's minimum, the named one still has its name, and the last is held only by this
    // process.
    const std::vector<HeldFile> expected{
        HeldFile{larger.device, larger.inode, larger.path, larger.bytes, {{b.pid(), "holder-b"}}},
        HeldFile{shared.device, shared.inode, shared.path, shared.bytes,
                 byPid({{b.pid(), "holder-b"}, {a.pid(), "holder-a"}})},
    };
    EXPECT_EQ(files, expected);

    // A smaller minimum admits the 5 MB file; another device admits nothing.
    const auto all = among(HeldFileScan::files({shared.device}, -1, 1), {&shared, &larger, &small, &named, &ownFile});
    // The fourth is own.bin: called with -1, the scan does not leave out this process's own hold.
    // The order is 25 MB, the two of 20 MB, then 5 MB at the end.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back().inode, small.inode);
    EXPECT_TRUE(among(HeldFileScan::files({shared.device + 1}, -1, 1), {&shared, &larger, &small}).empty());
}

TEST(HeldFileScan, OpenAndMappedCountOnceUnderTheMappingsName) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may examine another process's mappings";
    test::TempTree tree;
    const Victim both = victim(tree, "opened.bin", 20'000'000);
    // A second name for the same inode. The child opens one name and maps the other, so the scan
    // meets one file in two ways and must report it once, under the mapped name.
    const std::string mappedName = tree.hardLink("opened.bin", "mapped.bin");
    const Victim mappedOnly = victim(tree, "only-mapped.bin", 20'000'000);
    HoldingChild child([&] {
        return HoldingChild::rename("mapper") && HoldingChild::keepOpen(both.path) &&
               HoldingChild::keepMapped(mappedName) && HoldingChild::keepMapped(mappedOnly.path);
    });
    remove(both);
    // Both names have to go; with one link left the file would not count as deleted.
    std::filesystem::remove(mappedName);
    remove(mappedOnly);

    const auto files = among(HeldFileScan::files({both.device}, -1, 10'000'000), {&both, &mappedOnly});
    ASSERT_EQ(files.size(), 2u);
    for (const HeldFile& file : files) {
        EXPECT_EQ(file.holders, (std::vector<HeldFileHolder>{{child.pid(), "mapper"}}));
        EXPECT_EQ(file.path, file.inode == both.inode ? mappedName : mappedOnly.path);
    }
}

// Without root a mapping cannot be examined: a file only mapped is missed,
// one that some process also holds open is found with every holder.
TEST(HeldFileScan, AnOrdinaryUserMatchesMappingsToDescriptors) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    test::TempTree tree;
    const std::string folder = tree.makeDir("shared");
    // The other user must be able to pass through the tree's root, and needs write access to the
    // folder inside because deleting a file changes its folder.
    std::filesystem::permissions(tree.root(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const Victim missed = victim(tree, "shared/missed.bin", 20'000'000);
    const Victim matched = victim(tree, "shared/matched.bin", 20'000'000);
    for (const Victim* v : {&missed, &matched})
        std::filesystem::permissions(v->path, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                  std::filesystem::perms::group_read);

    // The body runs as another user and reports through its return code: 10 for the setup, 11 for
    // the number of files, 12 for the wrong file, 13 for the holders.
    const int code = test::runAsNobody([&] {
        if (!HoldingChild::allowInspection()) return 10;
        HoldingChild mapsMissed([&] { return HoldingChild::keepMapped(missed.path); });
        HoldingChild mapsMatched([&] { return HoldingChild::rename("maps") && HoldingChild::keepMapped(matched.path); });
        HoldingChild opensMatched([&] { return HoldingChild::rename("opens") && HoldingChild::keepOpen(matched.path); });
        remove(missed);
        remove(matched);
        const auto files = among(HeldFileScan::files({matched.device}, -1, 10'000'000), {&missed, &matched});
        if (files.size() != 1) return 11;
        if (files[0].inode != matched.inode || files[0].path != matched.path) return 12;
        const std::vector<HeldFileHolder> holders = byPid({{mapsMatched.pid(), "maps"}, {opensMatched.pid(), "opens"}});
        if (files[0].holders != holders) return 13;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(HeldFileScan, QuitSignalsOnlyHoldersThatStillRunUnderTheirName) {
    HoldingChild renamed([] { return HoldingChild::rename("renamed"); });
    HoldingChild quitter([] { return HoldingChild::rename("quitter"); });
    test::RecordingSystemLog log;
    const HeldFileFinder finder = HeldFileFinder::live();

    HeldFileScan::quit({}, false, ProcessTable::system(), log);
    // The first holder's pid is right but its name is not, as after a pid has been reused, so it
    // gets no signal and no log entry. The empty call before it logs nothing either.
    HeldFileScan::quit({{renamed.pid(), "before"}, {quitter.pid(), "quitter"}}, false, ProcessTable::system(), log);
    const std::string pid = std::to_string(quitter.pid());
    EXPECT_EQ(log.entries(), (std::vector<std::pair<std::string, std::string>>{
                                 {"HeldFiles", "SIGTERM quitter (" + pid + "): sent"}}));
    // Not yet reaped: a process that has ended no longer runs, whoever waits for it.
    bool stillRunning = true;
    // Polls for at most 500 times 10 ms, about five seconds, because the signal takes effect some
    // time after it was sent.
    for (int i = 0; i < 500 && stillRunning; ++i) {
        stillRunning = finder.isRunning({quitter.pid(), "quitter"});
        if (stillRunning) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(stillRunning);
    EXPECT_TRUE(finder.isRunning({renamed.pid(), "renamed"}));
    EXPECT_FALSE(finder.isRunning({renamed.pid(), "before"}));

    // With true the signal is SIGKILL instead of SIGTERM. The name matches this time, so the
    // process that was spared before is ended.
    HeldFileScan::quit({{renamed.pid(), "renamed"}}, true, ProcessTable::system(), log);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].second, "SIGKILL renamed (" + std::to_string(renamed.pid()) + "): sent");
    EXPECT_TRUE(renamed.waitForExit(std::chrono::seconds(10)));
}

// Repeated names count once and two names are joined in alphabetical order, so Preview, Mail,
// Preview gives "Mail and Preview". From three names on only the number is given, and no holders
// at all gives "an app".
TEST(HeldFile, HolderSummaryNamesDistinctHoldersInOrder) {
    const struct {
        std::vector<std::string> names;
        std::string summary;
    } cases[] = {
        {{}, "an app"},
        {{"Preview"}, "Preview"},
        {{"Preview", "Mail", "Preview"}, "Mail and Preview"},
        {{"Preview", "Mail", "Notes"}, "3 apps"},
        {{"d", "c", "b", "a"}, "4 apps"},
    };
    for (const auto& c : cases) {
        HeldFile file;
        // Each holder gets its own pid, so the repeated Preview can be merged only by name.
        int pid = 100;
        for (const auto& name : c.names) file.holders.push_back({pid++, name});
        EXPECT_EQ(file.holderSummary(), c.summary) << c.summary;
    }
}

}  // namespace
}  // namespace dravik
