/*
 * Moves real files into Trash folders inside a temporary tree and checks where they land, what
 * their records say and what is left after a failure. The fixture points the environment at that
 * tree, so the home Trash is a throwaway one; other tests pass a volume's root to reach the Trash
 * on that volume. Further tests cover whether an entry may be deleted at all, by permissions, the
 * sticky bit and inode flags. Some steps change owners or inode flags and therefore need root.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <regex>

#include "InodeFlags.h"
#include "ChildProcess.h"
#include "Environment.h"
#include "FaultFs.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/TrashLocations.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

using test::TempTree;

constexpr uid_t kNobody = 65534;

std::string record(const TrashLocations::Trash& trash, const std::string& name) {
    return readRegularFile(trash.info() + "/" + name + ".trashinfo", 1 << 16).value_or("<none>");
}

// A folder that can't be opened gives an empty list, the same as an empty folder, so checks for
// "nothing left" also hold when the Trash was not created. Sorting is needed because directory
// order is unspecified.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> found;
    auto handle = DirectoryHandle::open(folder);
    if (!handle) return found;
    std::vector<char> buffer;
    handle->readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
        found.emplace_back(e.name);
        return true;
    });
    std::sort(found.begin(), found.end());
    return found;
}

// The path must exist, since the result is dereferenced unchecked. The mask drops the file type
// and keeps the sticky, setuid and setgid bits with the permissions.
std::uint32_t permissions(const std::string& path) { return statNoFollow(path)->mode & 07777; }

// Member order matters: the tree must exist before the environment can point into it, and the
// environment must be set before home is worked out from it.
class TrashServiceTest : public ::testing::Test {
protected:
    TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    TrashLocations::Trash home = TrashLocations::home();
    TrashService& service = TrashService::system();
};

TEST_F(TrashServiceTest, ClaimsTheRecordThenMovesTheItemIntoTheHomeTrash) {
    // The folder name holds a space, a percent sign, a two-byte character and a newline, so the
    // Trash must keep the raw name on disk while the record escapes it.
    const std::string item = tree.writeFile("home/Caches/a b%c\u00e9\nx/inner.txt", "inner");
    const std::string folder = tree.path("home/Caches/a b%c\u00e9\nx");
    const auto before = statNoFollow(folder);

    const auto landed = service.trashItem(folder, std::nullopt);
    ASSERT_TRUE(landed);
    EXPECT_EQ(*landed, home.files() + "/a b%c\u00e9\nx");
    EXPECT_FALSE(pathExistsNoFollow(folder));
    EXPECT_EQ(statNoFollow(*landed)->inode, before->inode);  // moved, never copied
    EXPECT_EQ(readRegularFile(*landed + "/inner.txt", 100), "inner");
    (void)item;

    const std::string text = record(home, "a b%c\u00e9\nx");
    // Each byte outside the plain set is escaped by itself, so é becomes %C3%A9 and the newline
    // %0A, while slashes stay as separators. An unescaped newline would break the record's line
    // format.
    const std::string encoded = tree.path("home/Caches/a%20b%25c%C3%A9%0Ax");
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[Trash Info\\]\nPath=" + encoded +
                                                  "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << text;
    // The Trash folders are made private; the record is the person's only.
    for (const auto& path : {home.base, home.files(), home.info()}) EXPECT_EQ(permissions(path), 0700u) << path;
    EXPECT_EQ(permissions(home.info() + "/a b%c\u00e9\nx.trashinfo"), 0600u);

    // The arrival time is the record's modification time, to the nanosecond.
    const auto recordStatus = statNoFollow(home.info() + "/a b%c\u00e9\nx.trashinfo");
    EXPECT_EQ(trashArrivalTime(*landed), static_cast<double>(recordStatus->modifiedTime.seconds) +
                                             static_cast<double>(recordStatus->modifiedTime.nanoseconds) / 1e9);
    // The original path is not in a Trash, so it has no arrival time.
    EXPECT_EQ(trashArrivalTime(folder), std::nullopt);
    removeTrashRecord(*landed);
    // The item is still in the Trash here; without its record there is no time to report.
    EXPECT_EQ(trashArrivalTime(*landed), std::nullopt);
}

TEST_F(TrashServiceTest, TakenNamesGetANumberAndLongNamesAreCutAtACharacterBoundary) {
    tree.writeFile("one/x", "1");
    tree.writeFile("two/x", "2");
    tree.writeFile("three/y", "3");
    EXPECT_EQ(service.trashItem(tree.path("one/x"), std::nullopt), home.files() + "/x");
    // Same base name from another folder: the first item keeps "x" and the second becomes "x 2",
    // with a matching record name.
    EXPECT_EQ(service.trashItem(tree.path("two/x"), std::nullopt), home.files() + "/x 2");
    // An entry without a record still holds its name, and no stray record stays behind.
    createDirectories(home.files() + "/y");
    EXPECT_EQ(service.trashItem(tree.path("three/y"), std::nullopt), home.files() + "/y 2");
    // There is no "y.trashinfo": the name claimed for "y" had to be given up once files/y turned
    // out to be taken.
    EXPECT_EQ(names(home.info()), (std::vector<std::string>{"x 2.trashinfo", "x.trashinfo", "y 2.trashinfo"}));

    // 85 three-byte characters: 255 bytes, the longest name there is. The
    // record's name needs 10 more bytes, so the Trash name keeps 81 characters.
    std::string euros;
    for (int i = 0; i < 85; ++i) euros += "\u20ac";
    ASSERT_EQ(euros.size(), 255u);
    tree.writeFile("long/" + euros, "a");
    tree.writeFile("longer/" + euros, "b");
    // 81 characters are 243 bytes, and 243 + 10 = 253 fits in 255, while 82 would need 256. With "
    // 2" added the record name is 243 + 2 + 10 = 255, so the numbered name just fits without a
    // further cut.
    const std::string cut = euros.substr(0, 243);
    EXPECT_EQ(service.trashItem(tree.path("long/" + euros), std::nullopt), home.files() + "/" + cut);
    EXPECT_EQ(service.trashItem(tree.path("longer/" + euros), std::nullopt), home.files() + "/" + cut + " 2");
    EXPECT_EQ(readRegularFile(home.files() + "/" + cut + " 2", 10), "b");
}

TEST_F(TrashServiceTest, AFailedMoveLeavesTheItemAndNoRecord) {
    const std::string item = tree.writeFile("home/item.txt", "keep");
    {
        test::FaultFs faults;
        // The rename comes after the record is claimed, so failing it shows whether the claim is
        // undone. The inner block ends the fault object's life before the checks below read the
        // tree.
        faults.fail(fault::Operation::rename, item, EIO);
        try {
            service.trashItem(item, std::nullopt);
            FAIL() << "moved";
        } catch (const PosixError& e) {
            // The caller gets the error number of the failed rename itself.
            EXPECT_EQ(e.errorNumber(), EIO);
        }
    }
    EXPECT_EQ(readRegularFile(item, 10), "keep");
    EXPECT_TRUE(names(home.info()).empty());
    EXPECT_TRUE(names(home.files()).empty());

    // A missing item claims nothing either.
    EXPECT_THROW(service.trashItem(tree.path("home/gone"), std::nullopt), PosixError);
    EXPECT_TRUE(names(home.info()).empty());
}

TEST_F(TrashServiceTest, NeverCopiesAcrossDevices) {
    const std::string point = tree.makeDir("home/mounted");
    createDirectories(home.files());
    // Each failed step returns its own number, so the value compared with 0 at the end tells which
    // one broke.
    int code = test::runInMountNamespace([&] {
        // The tmpfs makes this folder a different device from the home Trash, and rename() can't
        // cross devices.
        if (!test::mountTmpfs(point)) return test::kNamespaceRefused;
        const std::string item = point + "/big";
        if (::mkdir(item.c_str(), 0755) != 0) return 3;
        try {
            service.trashItem(item, std::nullopt);
            return 4;
        } catch (const PosixError& e) {
            // EXDEV has to reach the caller; falling back to copy and delete would end in return 4
            // instead.
            if (e.errorNumber() != EXDEV) return 5;
        }
        if (!pathExistsNoFollow(item)) return 6;
        if (!names(home.info()).empty() || !names(home.files()).empty()) return 7;
        // The volume's own Trash takes it.
        auto landed = service.trashItem(item, point);
        // A fresh tmpfs has no shared ".Trash", so the per-user folder at its top is used.
        if (!landed || *landed != point + "/.Trash-" + std::to_string(::getuid()) + "/files/big") return 8;
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

TEST_F(TrashServiceTest, AVolumeUsesItsSharedTrashWhenValidElseItsOwnAndRecordsRelativePaths) {
    const std::string uid = std::to_string(TrashLocations::currentUserID());
    const std::string volume = tree.makeDir("volume");
    tree.writeFile("volume/photos/a.jpg", "a");
    // A ".Trash" without the sticky bit is not a shared Trash.
    tree.makeDir("volume/.Trash");
    auto landed = service.trashItem(tree.path("volume/photos/a.jpg"), volume);
    EXPECT_EQ(landed, volume + "/.Trash-" + uid + "/files/a.jpg");
    // The path is relative to the volume's root, so the record still holds when the volume is
    // mounted somewhere else.
    EXPECT_NE(record(TrashLocations::Trash{volume + "/.Trash-" + uid}, "a.jpg").find("\nPath=photos/a.jpg\n"),
              std::string::npos);

    // With the sticky bit set the same folder now counts as shared, and the next item goes to a
    // per-user folder inside it, although ".Trash-<uid>" already exists.
    ASSERT_EQ(::chmod(tree.path("volume/.Trash").c_str(), 01777), 0);
    tree.writeFile("volume/photos/b.jpg", "b");
    landed = service.trashItem(tree.path("volume/photos/b.jpg"), volume);
    EXPECT_EQ(landed, volume + "/.Trash/" + uid + "/files/b.jpg");
    EXPECT_EQ(permissions(volume + "/.Trash/" + uid), 0700u);
}

TEST_F(TrashServiceTest, RefusesATrashFolderThatIsALinkOrBelongsToSomeoneElse) {
    const std::string item = tree.writeFile("home/item.txt", "keep");
    createDirectories(environment.dataHome());
    tree.makeDir("elsewhere/files");
    tree.makeDir("elsewhere/info");
    // The link's target has both subfolders, so the link itself is the reason for the refusal and
    // not an incomplete Trash.
    tree.symlink(tree.path("elsewhere"), "xdg/data/Trash");
    EXPECT_THROW(service.trashItem(item, std::nullopt), TrashFolderRefused);
    EXPECT_TRUE(names(tree.path("elsewhere/files")).empty());

    removeFile(tree.path("xdg/data/Trash"));
    createDirectories(home.files());
    createDirectories(home.info());
    // Giving a file to another user needs root. Only files/ changes owner; its parent and info/
    // stay valid.
    ASSERT_EQ(::chown(home.files().c_str(), kNobody, kNobody), 0);
    try {
        service.trashItem(item, std::nullopt);
        FAIL() << "used a folder of another owner";
    } catch (const TrashFolderRefused& e) {
        // The error names the exact folder that failed the check, not the Trash's base.
        EXPECT_EQ(e.folder(), home.files());
        EXPECT_EQ(std::string(e.what()), "The Trash folder \u201c" + home.files() +
                                             "\u201d is a link or belongs to someone else, so Dravik didn\u2019t use it.");
    }
    EXPECT_EQ(readRegularFile(item, 10), "keep");
    EXPECT_TRUE(names(home.info()).empty());
}

// Whether the person may take an entry out of its folder: write and search
// on the folder, the sticky-bit owner rule, and no immutable or append-only
// flag on the entry or the folder.
TEST(FileDeletability, FollowsTheFolderPermissionsTheStickyRuleAndTheFlags) {
    TempTree tree;
    const std::string sticky = tree.makeDir("sticky");
    // An explicit chmod sets the sticky bit and full write access whatever the umask is.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string rootsFile = tree.writeFile("sticky/roots.txt", "r");
    const std::string closed = tree.makeDir("closed");
    const std::string inClosed = tree.writeFile("closed/file.txt", "c");
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    // The other user must be able to search the tree's root, or the checks below would fail on the
    // path and not on the rule under test.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);

    EXPECT_TRUE(isDeletableFile(rootsFile));
    EXPECT_TRUE(isDeletableFile(inClosed));
    // The checks run as an unprivileged user because root passes the permission and sticky rules.
    // The returned number names the failing step.
    const int asNobody = test::runAsNobody([&] {
        const std::string mine = sticky + "/mine.txt";
        int fd = ::open(mine.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) return 10;
        ::close(fd);
        if (!isDeletableFile(mine)) return 11;       // our own entry in a sticky folder
        if (isDeletableFile(rootsFile)) return 12;   // someone else's entry there
        if (isDeletableFile(inClosed)) return 13;    // a folder we may not write
        return 0;
    });
    EXPECT_EQ(asNobody, 0);

    // The flags stop even root. Set with the file-system's own ioctl.
    const std::string pinned = tree.writeFile("flags/pinned.txt", "p");
    const std::string logged = tree.writeFile("appendonly/entry.txt", "e");
    // One case flags the entry and the other flags its folder, so both places are covered.
    if (!test::setInodeFlags(pinned, FS_IMMUTABLE_FL)) GTEST_SKIP() << "this file system keeps no immutable flag";
    ASSERT_TRUE(test::setInodeFlags(tree.path("appendonly"), FS_APPEND_FL));
    EXPECT_FALSE(isDeletableFile(pinned));
    EXPECT_FALSE(isDeletableFile(logged));
    // The flags must be cleared again, or the temporary tree could not be removed. The checks that
    // follow show that the flags alone blocked deletion.
    test::setInodeFlags(pinned, 0, FS_IMMUTABLE_FL);
    test::setInodeFlags(tree.path("appendonly"), 0, FS_APPEND_FL);
    EXPECT_TRUE(isDeletableFile(pinned));
    EXPECT_TRUE(isDeletableFile(logged));
}

}  // namespace
}  // namespace dravik
