/*
 * Empties Trash folders inside a temporary tree, checks what is left on disk, and follows the
 * outcome into FinderTrashService and the cleanup receipts. EnvironmentGuard is set up before
 * TrashLocations::home() is asked, and files then reach the Trash through moveToTrash() or the
 * trash-put tool. The emptier gets its folders from a list the test supplies, which keeps it to
 * those folders. The last test empties nothing and checks which Trash folders are found from a
 * list of mounts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "CleanupFixtures.h"
#include "Environment.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "cleanup/FinderTrashService.h"
#include "cleanup/StorageVolumeCatalog.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/TrashEmptier.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

using R = TrashReceiptReconciliation;

// Runs the tool instead of searching for it, so an installation that does not start counts as
// missing too.
bool haveTrashCli() { return test::runCommand({"trash-list", "--version"}).exitCode == 0; }

// A folder that cannot be opened gives the same empty list as an empty one. Names come in
// directory order, which is not fixed, so callers compare counts or a single name.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    auto handle = DirectoryHandle::open(folder);
    if (!handle) return names;
    std::vector<char> buffer;
    handle->readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
        names.emplace_back(e.name);
        // Returning true asks for the next entry.
        return true;
    });
    return names;
}

// Moves an item to the home Trash, or to the Trash of the volume at
// `volumeRoot`, with the product's own mover.
std::string moveToTrash(const std::string& path, const std::optional<std::string>& volumeRoot = std::nullopt) {
    auto landed = TrashService::system().trashItem(path, volumeRoot);
    // Throwing ends the test with the path in the message, where an empty result would only cause
    // a confusing failure later.
    if (!landed) throw std::runtime_error("not moved: " + path);
    return *landed;
}

// Describes an item as it lies in the Trash, so the move must come first. Device and inode
// identify the file independently of its name, and the size is the allocated size, not the length.
// The original path is invented.
RecoveryItem rowFor(const std::string& recoveryPath, const char* id) {
    auto status = statNoFollow(recoveryPath);
    RecoveryItem item;
    item.id = test::uuid(id);
    item.displayName = recoveryPath.substr(recoveryPath.find_last_of('/') + 1);
    item.originalPath = "/original/" + item.displayName;
    item.recoveryPath = recoveryPath;
    item.size = status->allocatedSize;
    item.itemCount = 1;
    item.fileSystemIdentity = FileSystemIdentity{status->device, status->inode};
    return item;
}

std::unique_ptr<TrashEmptier> emptierOver(std::vector<TrashLocations::Trash> folders) {
    // The list is captured by value because the emptier calls the lambda after this function has
    // returned.
    return TrashEmptier::overFolders([folders] { return folders; });
}

TEST(TrashEmptier, EmptiesTheHomeTrashFilledByTrashPutAndByOurMoverAndTheReceiptsFollow) {
    if (!haveTrashCli()) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const auto home = TrashLocations::home();
    const std::string uid = std::to_string(TrashLocations::currentUserID());

    // This file stays outside the Trash while links to it and to its folder go in. If emptying
    // followed a link, the file would be gone at the end.
    const std::string precious = tree.writeFile("keep/precious.txt", "precious");
    tree.writeFile("home/put/notes.txt", "notes");
    tree.writeFile("home/put/tree/deep/deeper/file.txt", "deep");
    tree.symlink(tree.path("keep"), "home/put/tree/link-out");
    // Really allocated blocks give the item a size above zero, so the comparison of removed bytes
    // at the end means something.
    tree.makeAllocatedFile("home/ours/big.bin", 128 * 1024);
    tree.writeFile("home/ours/folder/a.txt", "a");
    tree.symlink(precious, "home/ours/folder/precious-link");
    // A volume's Trash beside the home Trash.
    const TrashLocations::Trash volumeTrash{tree.path("volume/.Trash-" + uid)};
    tree.writeFile("volume/stick.txt", "stick");

    ASSERT_EQ(test::runCommand({"trash-put", tree.path("home/put/notes.txt"), tree.path("home/put/tree")}).exitCode, 0);
    const std::string big = moveToTrash(tree.path("home/ours/big.bin"));
    const std::string folder = moveToTrash(tree.path("home/ours/folder"));
    moveToTrash(tree.path("volume/stick.txt"), tree.path("volume"));

    // trash-list reads what our mover wrote as well as its own.
    const std::string listed = test::runCommand({"trash-list"}).output;
    for (const char* original : {"home/put/notes.txt", "home/put/tree", "home/ours/big.bin", "home/ours/folder"})
        EXPECT_NE(listed.find(tree.path(original)), std::string::npos) << original << "\n" << listed;

    const std::vector<StorageVolume> volumes = StorageVolumeCatalog::mountedVolumes();
    // The second record is tied to this volume's ID, so the test needs a real identity here and
    // not a fallback.
    if (StorageVolumeIdentity::isFallback(volumes[0].id)) GTEST_SKIP() << "the root file system reports no identity";
    std::vector<CleanupRecord> records{test::sampleRecord(), test::sampleRecord()};
    records[0].id = test::uuid("CCCCCCCC-0000-4000-8000-000000000001");
    // One record has no volume ID and the other has one, so both forms go through reconciliation.
    records[0].volumeID.reset();
    records[0].recoveryItems = {rowFor(big, "DDDDDDDD-0000-4000-8000-000000000001"),
                                rowFor(folder, "DDDDDDDD-0000-4000-8000-000000000002")};
    records[1].id = test::uuid("CCCCCCCC-0000-4000-8000-000000000002");
    records[1].volumeID = volumes[0].id;
    records[1].recoveryItems = {rowFor(home.files() + "/notes.txt", "DDDDDDDD-0000-4000-8000-000000000003")};

    const auto probe = R::Probe::live();
    // The baseline has to be captured while the items are still in the Trash, because resolve()
    // later compares against it to decide which ones have gone. Two items in the first record and
    // one in the second make three entries.
    auto baseline = R::capture(records, volumes, environment.home(), probe);
    ASSERT_EQ(baseline.entries.size(), 3u);

    auto emptier = emptierOver({home, volumeTrash});
    FinderTrashService service(*emptier);
    EXPECT_EQ(service.emptyTrash(), TrashEmptyingResult::emptied());

    for (const auto& trash : {home, volumeTrash}) {
        EXPECT_TRUE(namesIn(trash.files()).empty()) << trash.base;
        EXPECT_TRUE(namesIn(trash.info()).empty()) << trash.base;
    }
    EXPECT_EQ(readRegularFile(precious, 100), "precious");  // links were removed, never followed
    EXPECT_EQ(test::runCommand({"trash-list"}).output, "");

    // The same records, volumes and probe are used as for the baseline, so the emptied Trash is
    // the only difference. Every item is gone, which leaves the records without recovery items and
    // marks them unavailable at the given date.
    auto resolution = R::resolve(baseline, records, volumes, environment.home(), probe);
    auto reconciled = R::apply(resolution, records, test::date("2026-03-01T00:00:00Z"));
    for (const auto& record : reconciled) {
        EXPECT_TRUE(record.recoveryItems.empty());
        EXPECT_EQ(record.recoveryState, RecoveryState::unavailable);
        EXPECT_EQ(record.permanentlyRemovedAt, test::date("2026-03-01T00:00:00Z"));
    }
    EXPECT_EQ(reconciled[0].permanentlyRemovedBytes, records[0].recoveryItems[0].size);  // the file's size was verified
}

// One failure must not stop the rest: a.txt and b.txt go although the folder between them cannot
// be removed.
TEST(TrashEmptier, WhatCannotBeRemovedStaysWithItsRecordAndIsCounted) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const auto home = TrashLocations::home();
    tree.writeFile("home/a.txt", "a");
    tree.writeFile("home/stuck/inner.txt", "i");
    tree.writeFile("home/b.txt", "b");
    for (const char* name : {"a.txt", "stuck", "b.txt"}) moveToTrash(tree.path(std::string("home/") + name));

    auto emptier = emptierOver({home});
    {
        test::FaultFs faults;
        // The fault is on a file inside the folder, but the count is of items in the Trash. The
        // folder cannot go while inner.txt is in it, so it counts as one item left.
        faults.fail(fault::Operation::remove, home.files() + "/stuck/inner.txt", EPERM);
        TrashEmptierReply reply = emptier->emptyTrash({});
        EXPECT_EQ(reply.kind, TrashEmptierReply::Kind::answered);
        EXPECT_EQ(reply.answer, "1");
        EXPECT_EQ(reply.itemsLeft, 1);
    }
    EXPECT_EQ(namesIn(home.files()), std::vector<std::string>{"stuck"});
    // The info file stays with its item, since it records where the item came from and restoring
    // needs it.
    EXPECT_EQ(namesIn(home.info()), std::vector<std::string>{"stuck.trashinfo"});
    FinderTrashService service(*emptier);
    // With the fault gone, a second run removes what the first one left.
    EXPECT_EQ(service.emptyTrash(), TrashEmptyingResult::emptied());
}

TEST(TrashEmptier, StopsAtTheNextEntryAndReportsWhatIsLeft) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const auto home = TrashLocations::home();
    for (const char* name : {"1", "2", "3"}) {
        tree.writeFile(std::string("home/") + name, name);
        moveToTrash(tree.path(std::string("home/") + name));
    }
    auto emptier = emptierOver({home});
    std::stop_source stop;
    test::FaultFs faults;
    bool first = true;
    // The order in which entries are removed is not fixed, so the hook is set on all three, and
    // whichever comes first requests the stop.
    for (const char* name : {"1", "2", "3"})
        faults.before(fault::Operation::remove, home.files() + "/" + name, [&] {
            if (first) stop.request_stop();
            first = false;
        });
    TrashEmptierReply reply = emptier->emptyTrash(stop.get_token());
    EXPECT_EQ(reply.kind, TrashEmptierReply::Kind::failed);
    EXPECT_EQ(reply.errorNumber, TrashEmptier::kStoppedErrorNumber);
    // The removal during which the stop arrives is still carried out, and the emptier halts before
    // the next entry: three items minus one leaves two, with their two info files.
    EXPECT_EQ(reply.itemsLeft, 2);
    EXPECT_EQ(namesIn(home.files()).size(), 2u);
    EXPECT_EQ(namesIn(home.info()).size(), 2u);
    // Stopping has its own error number so that the service can report a cancellation instead of a
    // failure.
    EXPECT_EQ(FinderTrashService::failure(reply.errorNumber, reply.errorMessage), TrashEmptyingResult::cancelled());
}

TEST(TrashEmptier, AnUnreadableTrashFolderFailsWithAMessage) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const auto home = TrashLocations::home();
    tree.writeFile("home/a.txt", "a");
    moveToTrash(tree.path("home/a.txt"));
    auto emptier = emptierOver({home});
    FinderTrashService service(*emptier);
    test::FaultFs faults;
    // Listing the folder fails, so the emptier cannot know whether anything is left. The result
    // must be a failure naming the folder and the system's reason, never an emptied Trash.
    faults.fail(fault::Operation::list, home.files(), EACCES);
    EXPECT_EQ(service.emptyTrash(),
              TrashEmptyingResult::failed("Dravik could not confirm that Trash was emptied. The Trash folder " +
                                          home.files() + " could not be read: Permission denied."));
}

TEST(TrashEmptier, FindsTheHomeTrashAndEachLocalVolumesTrashOnce) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const std::string uid = std::to_string(TrashLocations::currentUserID());
    createDirectories(TrashLocations::home().base);
    tree.makeDir("usb/.Trash-" + uid + "/files");
    // This is the shared layout, with a folder per user inside .Trash. The freedesktop Trash
    // specification requires the sticky bit on .Trash, hence the mode 01777.
    tree.makeDir("shared/.Trash/" + uid + "/files");
    ::chmod(tree.path("shared/.Trash").c_str(), 01777);
    // This volume does have a Trash folder, so only its network file system type can keep it out
    // of the result.
    tree.makeDir("nas/.Trash-" + uid);
    tree.makeDir("bare");
    auto mountAt = [](std::string point, std::string type) {
        MountEntry e;
        e.mountPoint = std::move(point);
        e.fileSystemType = std::move(type);
        e.root = "/";
        return e;
    };
    auto folders = TrashEmptier::existingTrashFolders({mountAt(tree.path("usb"), "vfat"),
                                                       mountAt(tree.path("usb"), "vfat"),
                                                       mountAt(tree.path("shared"), "ext4"),
                                                       mountAt(tree.path("nas"), "nfs4"),
                                                       mountAt(tree.path("bare"), "ext4")});
    std::vector<std::string> bases;
    for (const auto& f : folders) bases.push_back(f.base);
    // Five mounts give two volume folders after the home Trash: usb is listed twice but appears
    // once, nas is on nfs4, and bare has no Trash folder.
    EXPECT_EQ(bases, (std::vector<std::string>{TrashLocations::home().base, tree.path("usb/.Trash-" + uid),
                                               tree.path("shared/.Trash/" + uid)}));
}

}  // namespace
}  // namespace dravik
