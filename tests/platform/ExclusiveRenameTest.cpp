/*
 * Checks that an exclusive rename moves a file or folder only to a free name, by full path and
 * relative to open folders. Two adapters reduce both interfaces to one errno result, so the same
 * table of expectations runs over each. Injected faults make the rename or the removal of the old
 * name fail, which drives the code into its fallback. Each round builds a fresh tree, because a
 * successful move uses up its source.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

// The errno of one exclusive rename of a file to a place, 0 when it moved.
using Rename = std::function<int(const std::string& from, const std::string& to)>;

// The path version reports failure by throwing; the errno is taken from the exception's code so
// that it compares directly with the other adapter's result.
int byPath(const std::string& from, const std::string& to) {
    try {
        renameExclusive(from, to);
        return 0;
    } catch (const std::system_error& e) {
        return e.code().value();
    }
}

// Splits each path at its last slash and opens both parent folders first. If a folder cannot be
// opened, that errno is the result and no rename is tried.
int inOpenFolders(const std::string& from, const std::string& to) {
    auto folderOf = [](const std::string& path) { return path.substr(0, path.find_last_of('/')); };
    auto nameOf = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    int error = 0;
    auto source = DirectoryHandle::open(folderOf(from), &error);
    if (!source) return error;
    auto destination = DirectoryHandle::open(folderOf(to), &error);
    if (!destination) return error;
    return renameExclusiveAt(*source, nameOf(from), *destination, nameOf(to));
}

TEST(ExclusiveRename, NeverReplacesWhetherOrNotTheFileSystemCan) {
    // ENOTSUP, EINVAL and ENOSYS stand for a file system that refuses the
    // exclusive flag: the look-then-rename fallback answers the same.
    for (const auto& [way, rename] : {std::pair<const char*, Rename>{"by path", byPath},
                                      std::pair<const char*, Rename>{"in open folders", inOpenFolders}}) {
        // With 0 no fault is set and the real file system answers.
        for (int unsupported : {0, ENOTSUP, EINVAL, ENOSYS}) {
            SCOPED_TRACE(std::string(way) + ", renameat2 answering " + std::to_string(unsupported));
            test::TempTree tree;
            const std::string from = tree.writeFile("a/item", "item");
            const std::string taken = tree.writeFile("b/taken", "taken");
            const std::string linkTo = tree.symlink("nowhere", "b/dangling");
            const std::string folder = tree.makeDir("b/folder");
            const std::string movedFolder = tree.makeDir("a/folder-to-move");
            test::FaultFs faults;
            if (unsupported) {
                faults.fail(fault::Operation::rename, from, unsupported);
                faults.fail(fault::Operation::rename, movedFolder, unsupported);
            }

            // The refused moves come first: they must leave the source in place for the successful
            // move further down.
            EXPECT_EQ(rename(from, taken), EEXIST);
            EXPECT_EQ(rename(from, linkTo), EEXIST);  // a dangling link is something too
            EXPECT_EQ(rename(from, folder), EEXIST);
            EXPECT_EQ(readRegularFile(from, 10), "item");
            EXPECT_EQ(readRegularFile(taken, 10), "taken");
            EXPECT_EQ(rename(tree.path("a/missing"), tree.path("b/new")), ENOENT);
            EXPECT_EQ(rename(from, tree.path("b/new")), 0);
            EXPECT_EQ(readRegularFile(tree.path("b/new"), 10), "item");
            EXPECT_FALSE(pathExistsNoFollow(from));
            // Folders move the same way.
            EXPECT_EQ(rename(movedFolder, folder), EEXIST);
            EXPECT_EQ(rename(movedFolder, tree.path("b/moved")), 0);
            EXPECT_TRUE(pathExistsNoFollow(tree.path("b/moved")));
        }
    }
}

TEST(ExclusiveRename, AnyOtherRefusalIsReportedAsItIs) {
    test::TempTree tree;
    const std::string from = tree.writeFile("a/item", "item");
    test::FaultFs faults;
    // EACCES is not one of the errors that mean the flag is unsupported, so it must come back
    // unchanged instead of starting the fallback. The fault has no limit on its uses and therefore
    // meets both calls.
    faults.fail(fault::Operation::rename, from, EACCES);
    EXPECT_EQ(byPath(from, tree.path("a/new")), EACCES);
    EXPECT_EQ(inOpenFolders(from, tree.path("a/new")), EACCES);
    EXPECT_EQ(readRegularFile(from, 10), "item");
}

TEST(ExclusiveRename, AFileThatCannotLeaveItsOldNameStaysOnlyThere) {
    // Without the exclusive flag a file moves by a second name; when the
    // first cannot go, the second goes instead of leaving the file twice.
    for (const auto& [way, rename] : {std::pair<const char*, Rename>{"by path", byPath},
                                      std::pair<const char*, Rename>{"in open folders", inOpenFolders}}) {
        SCOPED_TRACE(way);
        test::TempTree tree;
        const std::string from = tree.writeFile("a/item", "item");
        tree.makeDir("b");
        test::FaultFs faults;
        // The first fault rules out the exclusive rename and the second blocks removal of the old
        // name. The caller must get the removal's EACCES, and the new name made on the way must be
        // gone again.
        faults.fail(fault::Operation::rename, from, ENOTSUP);
        faults.fail(fault::Operation::remove, from, EACCES);
        EXPECT_EQ(rename(from, tree.path("b/new")), EACCES);
        EXPECT_EQ(readRegularFile(from, 10), "item");
        EXPECT_FALSE(pathExistsNoFollow(tree.path("b/new")));
    }
}

}  // namespace
}  // namespace dravik
