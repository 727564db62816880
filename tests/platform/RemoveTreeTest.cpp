/*
 * Checks how a folder tree is deleted from an open handle on its parent folder and a name inside
 * it. The tests build real trees in a temporary folder, run the removal, then compare both the
 * reported outcome and what is left on disk. Injected faults stand in for what is hard to stage: a
 * refused removal, a folder swapped at the last moment, a foreign device. A fault has to be set
 * before the removal starts, and it is tied to one operation on one path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "FaultFs.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "platform/FileSystem.h"
#include "platform/RemoveTree.h"

namespace dravik {
namespace {

using test::TempTree;

// Throws when the folder cannot be opened, so a broken fixture ends the test instead of looking
// like a removal result. The returned handle is a temporary in the calls below and lives until the
// removal has returned.
DirectoryHandle openFolder(const std::string& path) {
    auto handle = DirectoryHandle::open(path);
    if (!handle) throw std::runtime_error("cannot open " + path);
    return std::move(*handle);
}

TEST(RemoveTree, RemovesAFolderAndNeverFollowsLinks) {
    TempTree tree;
    tree.writeFile("outside/keep.txt", "keep");
    tree.writeFile("trash/item/a/b/c.txt", "c");
    tree.writeFile("trash/item/d.txt", "d");
    tree.makeFifo("trash/item/pipe");
    tree.symlink(tree.path("outside"), "trash/item/a/link-to-outside");
    tree.symlink(tree.path("outside/keep.txt"), "trash/item/file-link");

    auto outcome = removeTreeNoFollow(openFolder(tree.path("trash")), "item");
    EXPECT_TRUE(outcome.removed);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.removedEntries, 8u);  // two files, a fifo, two links and three folders
    EXPECT_FALSE(pathExistsNoFollow(tree.path("trash/item")));
    EXPECT_TRUE(pathExistsNoFollow(tree.path("outside/keep.txt")));

    // A single file, a link and a missing name.
    tree.writeFile("trash/file", "x");
    tree.symlink(tree.path("outside"), "trash/link");
    // A name that is a plain file or a link goes by itself, without its target, and a name that
    // does not exist counts as removed, because the wanted state is already there.
    EXPECT_TRUE(removeTreeNoFollow(openFolder(tree.path("trash")), "file").removed);
    EXPECT_TRUE(removeTreeNoFollow(openFolder(tree.path("trash")), "link").removed);
    EXPECT_TRUE(removeTreeNoFollow(openFolder(tree.path("trash")), "never-there").removed);
    EXPECT_TRUE(pathExistsNoFollow(tree.path("outside/keep.txt")));
}

TEST(RemoveTree, AnEntryThatCannotGoStaysWithItsFoldersAndTheRestGoes) {
    TempTree tree;
    tree.writeFile("trash/item/stuck/file.txt", "x");
    tree.writeFile("trash/item/other/file.txt", "y");
    tree.writeFile("trash/item/top.txt", "z");
    test::FaultFs faults;
    // With this file refused, stuck and item cannot go either, since they are not empty. The
    // outcome must still name the file, the root of the trouble, and not one of the folders that
    // stay because of it.
    faults.fail(fault::Operation::remove, tree.path("trash/item/stuck/file.txt"), EPERM);

    auto outcome = removeTreeNoFollow(openFolder(tree.path("trash")), "item");
    EXPECT_FALSE(outcome.removed);
    EXPECT_EQ(outcome.error, EPERM);
    EXPECT_EQ(outcome.errorPath, tree.path("trash/item/stuck/file.txt"));
    EXPECT_TRUE(pathExistsNoFollow(tree.path("trash/item/stuck/file.txt")));
    EXPECT_FALSE(pathExistsNoFollow(tree.path("trash/item/other")));
    EXPECT_FALSE(pathExistsNoFollow(tree.path("trash/item/top.txt")));
}

TEST(RemoveTree, AFolderSwappedForALinkBeforeItIsOpenedIsNotFollowed) {
    TempTree tree;
    tree.writeFile("outside/keep.txt", "keep");
    tree.writeFile("trash/item/sub/file.txt", "x");
    test::FaultFs faults;
    // The hook runs right before sub is opened and puts a link to outside in its place. A removal
    // that followed the link would delete keep.txt. The test asks for some error, not for a
    // particular one.
    faults.before(fault::Operation::open, tree.path("trash/item/sub"), [&] {
        test::removeTree(tree.path("trash/item/sub"));
        tree.symlink(tree.path("outside"), "trash/item/sub");
    });

    auto outcome = removeTreeNoFollow(openFolder(tree.path("trash")), "item");
    EXPECT_TRUE(pathExistsNoFollow(tree.path("outside/keep.txt")));
    EXPECT_NE(outcome.error, 0);
    EXPECT_FALSE(outcome.removed);
}

TEST(RemoveTree, NeverEntersAnotherDevice) {
    TempTree tree;
    tree.writeFile("trash/item/mounted/file.txt", "x");
    tree.writeFile("trash/item/plain.txt", "y");
    test::FaultFs faults;
    // Makes this one folder report another device number without a real mount, so the boundary can
    // be tested without special rights. The folder and its file stay, the outcome carries EXDEV,
    // and the plain file beside it still goes.
    faults.overrideDevice(tree.path("trash/item/mounted"), 0xDEAD);

    auto outcome = removeTreeNoFollow(openFolder(tree.path("trash")), "item");
    EXPECT_FALSE(outcome.removed);
    EXPECT_EQ(outcome.error, EXDEV);
    EXPECT_TRUE(pathExistsNoFollow(tree.path("trash/item/mounted/file.txt")));
    EXPECT_FALSE(pathExistsNoFollow(tree.path("trash/item/plain.txt")));
}

TEST(RemoveTree, LeavesAMountInsideTheTreeAlone) {
    TempTree tree;
    tree.writeFile("trash/item/plain.txt", "y");
    const std::string point = tree.makeDir("trash/item/mnt");
    // Mounts a real tmpfs on the folder. Each step that goes wrong returns its own number, so the
    // final code tells which one it was: 7 means the tree was reported as removed, 8 that the file
    // on the mount is gone, 9 that the plain file was left. A refused mount skips the test.
    int code = test::runInMountNamespace([&] {
        if (!test::mountTmpfs(point)) return test::kNamespaceRefused;
        const std::string inside = point + "/inside.txt";
        FILE* f = std::fopen(inside.c_str(), "w");
        if (!f) return 3;
        std::fclose(f);
        auto parent = DirectoryHandle::open(tree.path("trash"));
        if (!parent) return 6;
        auto outcome = removeTreeNoFollow(*parent, "item");
        if (outcome.removed) return 7;
        if (!pathExistsNoFollow(inside)) return 8;
        if (pathExistsNoFollow(tree.path("trash/item/plain.txt"))) return 9;
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

TEST(RemoveTree, CanStopAtTheFirstEntryThatCannotGo) {
    for (const RemoveTreeErrors onError : {RemoveTreeErrors::goOn, RemoveTreeErrors::stopAtFirst}) {
        TempTree tree;
        for (const char* name : {"a", "b", "c", "d"}) tree.writeFile(std::string("trash/item/") + name + "/f.txt", "x");
        const std::string stuck = tree.path("trash/item/b/f.txt");
        // Each mode gets a fresh tree and fresh faults, so the log read below holds the operations
        // of one removal only.
        test::FaultFs faults;
        faults.fail(fault::Operation::remove, stuck, EPERM);

        auto outcome = removeTreeNoFollow(openFolder(tree.path("trash")), "item", {}, onError);
        EXPECT_FALSE(outcome.removed);
        EXPECT_EQ(outcome.error, EPERM);
        EXPECT_EQ(outcome.errorPath, stuck);
        // No removal is tried after the failing one, or every other one is.
        auto log = faults.log();
        // The log holds other operations as well, so only the removals are kept. The refused one
        // is logged too, which lets the test look at what came after it.
        std::erase_if(log, [](const std::string& line) { return !line.starts_with("remove "); });
        const auto failed = std::find(log.begin(), log.end(), "remove " + stuck);
        // Has to end the test here, as failed + 1 below may not be formed from the end of the log.
        ASSERT_NE(failed, log.end());
        if (onError == RemoveTreeErrors::stopAtFirst) {
            // The order in which a, b, c and d are visited is not assumed: some siblings may be
            // gone already. What counts is that the refused removal is the last one tried, so not
            // even the folders above it were attempted.
            EXPECT_EQ(failed + 1, log.end());
        } else {
            for (const char* name : {"a", "c", "d"})
                EXPECT_FALSE(pathExistsNoFollow(tree.path(std::string("trash/item/") + name)));
        }
    }
}

TEST(RemoveTree, StopsWhenAsked) {
    TempTree tree;
    tree.writeFile("trash/item/a.txt", "a");
    tree.writeFile("trash/item/b.txt", "b");
    std::stop_source source;
    // The stop is asked for before the removal begins, so not a single entry may go and the count
    // stays at 0.
    source.request_stop();
    auto outcome = removeTreeNoFollow(openFolder(tree.path("trash")), "item", source.get_token());
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.removed);
    EXPECT_EQ(outcome.removedEntries, 0u);
    EXPECT_TRUE(pathExistsNoFollow(tree.path("trash/item/a.txt")));
}

}  // namespace
}  // namespace dravik
