/*
 * Drives folder walks over temporary trees and compares the paths, levels and errors they give. A
 * walk is a loop over next() until it returns null, with path() naming the current entry and a
 * handler receiving folders that could not be read. Options change what is entered and whether
 * folders are visited twice. The last tests cover a flat listing with status and the resolving of
 * links in a path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TempTree;

struct Seen {
    std::map<std::string, int> levels;  // path relative to the root → level
    std::vector<std::pair<std::string, int>> errors;
};

// Runs a walk to its end, or until onEntry returns false, and records what was seen. onEntry also
// receives the enumerator, so a test can steer the walk from inside. The last argument is what the
// error handler answers: true goes on, false stops.
Seen walk(const TempTree& tree, DirectoryEnumerator::Options options = {},
          const std::function<bool(DirectoryEnumerator&, const DirectoryEnumerator::Entry&)>& onEntry = {},
          bool goOnAfterErrors = true) {
    Seen seen;
    DirectoryEnumerator e(tree.root(), options, [&](const std::string& path, int error) {
        seen.errors.emplace_back(path, error);
        return goOnAfterErrors;
    });
    while (auto* entry = e.next()) {
        // Cuts off the root and the slash after it. This relies on a plain walk not giving the
        // root itself, for which substr would start past the end and throw.
        std::string relative = e.path().substr(tree.root().size() + 1);
        seen.levels[relative] = entry->level;
        if (onEntry && !onEntry(e, *entry)) break;
    }
    return seen;
}

TEST(DirectoryEnumerator, GivesEveryEntryWithItsLevelWithoutFollowingLinks) {
    TempTree tree;
    tree.writeFile("a/b/c.txt", "x");
    tree.writeFile(".hidden/inner", "x");
    tree.makeDir("outside/deep");
    tree.symlink(tree.path("outside"), "a/link");
    // The capitals matter: with skipsPackageDescendants set, the folder must be recognised as a
    // package whatever the case of its extension.
    tree.makeDir("Big.APP/Contents");

    Seen all = walk(tree);
    std::map<std::string, int> expected{{"a", 1},        {"a/b", 2},          {"a/b/c.txt", 3}, {"a/link", 2},
                                        {".hidden", 1},  {".hidden/inner", 2}, {"outside", 1},   {"outside/deep", 2},
                                        {"Big.APP", 1},  {"Big.APP/Contents", 2}};
    EXPECT_EQ(all.levels, expected);
    EXPECT_TRUE(all.errors.empty());

    DirectoryEnumerator::Options options;
    options.skipsHiddenFiles = true;
    options.skipsPackageDescendants = true;
    Seen some = walk(tree, options);
    // The two options differ in reach: a hidden folder vanishes together with its contents, while
    // a package is still given and just its contents are left out.
    EXPECT_EQ(some.levels.count(".hidden"), 0u);
    EXPECT_EQ(some.levels.count(".hidden/inner"), 0u);
    EXPECT_EQ(some.levels.count("Big.APP"), 1u);
    EXPECT_EQ(some.levels.count("Big.APP/Contents"), 0u);

    Seen skipped = walk(tree, {}, [](DirectoryEnumerator& e, const DirectoryEnumerator::Entry& entry) {
        // Applies to the entry that next() has just returned, so "a" itself is kept, its contents
        // are dropped, and the walk goes on to its siblings.
        if (entry.name == "a") e.skipDescendants();
        return true;
    });
    EXPECT_EQ(skipped.levels.count("a"), 1u);
    EXPECT_EQ(skipped.levels.count("a/b"), 0u);
    EXPECT_EQ(skipped.levels.count("outside/deep"), 1u);
}

TEST(DirectoryEnumerator, ReportsUnreadableFoldersAndStopsWhenTheHandlerSaysSo) {
    TempTree tree;
    tree.writeFile("one/x", "x");
    tree.writeFile("two/y", "y");
    tree.writeFile("three/z", "z");
    FaultFs faults;
    // The two faults hit different steps: "one" can't be opened at all, while "two" opens and then
    // fails to list. Both must reach the handler under the folder's own path.
    faults.fail(FaultFs::Operation::open, tree.path("one"), EACCES);
    faults.fail(FaultFs::Operation::list, tree.path("two"), EIO);

    Seen goingOn = walk(tree);
    EXPECT_EQ(goingOn.levels.count("three/z"), 1u);
    EXPECT_EQ(goingOn.levels.count("one/x"), 0u);
    // Turned into a map because the order in which the folders are visited isn't fixed.
    std::map<std::string, int> errors(goingOn.errors.begin(), goingOn.errors.end());
    EXPECT_EQ(errors[tree.path("one")], EACCES);
    EXPECT_EQ(errors[tree.path("two")], EIO);

    Seen stopped = walk(tree, {}, {}, false);
    // Two folders are broken, but the handler's false after the first ends the walk before the
    // second is reported.
    EXPECT_EQ(stopped.errors.size(), 1u);

    // A root that can't be opened has no parent entry to carry the error, so the handler must be
    // told with the root's own path.
    faults.fail(FaultFs::Operation::open, tree.root(), ENOENT);
    Seen noRoot = walk(tree);
    EXPECT_TRUE(noRoot.levels.empty());
    ASSERT_EQ(noRoot.errors.size(), 1u);
    EXPECT_EQ(noRoot.errors[0], (std::pair<std::string, int>{tree.root(), ENOENT}));
}

TEST(DirectoryEnumerator, CanReadTheStatusOfFoldersOnly) {
    TempTree tree;
    tree.writeFile("a/file", "x");
    tree.symlink("a", "link");
    tree.makeFifo("a/pipe");
    tree.writeFile("a/b/deep", "y");
    FaultFs faults;
    // Works as a trap: asking for this file's status would run into EIO, while the loop below
    // expects error 0 for each entry.
    faults.fail(FaultFs::Operation::stat, tree.path("a/file"), EIO);  // never asked
    DirectoryEnumerator::Options options;
    options.readsStatusOfFoldersOnly = true;
    std::map<std::string, FileType> types;
    DirectoryEnumerator e(tree.root(), options, {});
    while (auto* entry = e.next()) {
        const std::string relative = e.path().substr(tree.root().size() + 1);
        types[relative] = entry->type;
        EXPECT_EQ(entry->error, 0) << relative;
        // The status pointer is set exactly for folders. For other entries it is null, so their
        // type has to come from the listing and callers must check before using it.
        EXPECT_EQ(entry->status != nullptr, entry->type == FileType::directory) << relative;
        if (entry->status) {
            EXPECT_EQ(entry->status->type, FileType::directory);
        }
    }
    EXPECT_EQ(types, (std::map<std::string, FileType>{{"a", FileType::directory},
                                                      {"a/file", FileType::regular},
                                                      {"a/pipe", FileType::fifo},
                                                      {"a/b", FileType::directory},
                                                      {"a/b/deep", FileType::regular},
                                                      {"link", FileType::symbolicLink}}));
}

TEST(DirectoryEnumerator, NeverEntersAFolderSwappedForALinkDuringTheWalk) {
    TempTree tree;
    tree.writeFile("sub/mine", "x");
    tree.writeFile("elsewhere/secret", "x");
    FaultFs faults;
    // The hook runs when the walk is about to open "sub", after the parent listing has named it as
    // a folder. Replacing it at that moment shows that the open itself must refuse a link, because
    // the type learned earlier is out of date.
    faults.before(FaultFs::Operation::open, tree.path("sub"), [&] {
        ASSERT_EQ(::rename(tree.path("sub").c_str(), tree.path("moved").c_str()), 0);
        tree.symlink(tree.path("elsewhere"), "sub");
    });
    Seen seen = walk(tree);
    EXPECT_EQ(seen.levels.count("sub/secret"), 0u);
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0].first, tree.path("sub"));
    EXPECT_TRUE(seen.errors[0].second == ENOTDIR || seen.errors[0].second == ELOOP) << seen.errors[0].second;
}

// A measuring walk includes the root at level 0 and gives each readable folder twice, before and
// after its contents, the second time with afterContents set.
TEST(DirectoryEnumerator, AMeasuringWalkGivesOnlyFoldersItCouldReadAndStaysOnOneDevice) {
    TempTree tree;
    tree.writeFile("root/a/file", "x");
    tree.writeFile("root/locked/x", "x");
    tree.writeFile("root/mounted/y", "y");
    tree.symlink("a", "root/link");
    FaultFs faults;
    faults.fail(FaultFs::Operation::open, tree.path("root/locked"), EACCES);
    // Makes the folder look like another file system's mount point without mounting anything.
    faults.overrideDevice(tree.path("root/mounted"), 4242);

    DirectoryEnumerator::Options options;
    options.measuring = true;
    options.staysOnDevice = true;
    std::vector<std::string> order;  // relative paths, "+" marking a folder's second visit
    std::map<std::string, int> levels;
    std::vector<std::pair<std::string, int>> errors;
    DirectoryEnumerator e(tree.path("root"), options, [&](const std::string& path, int error) {
        errors.emplace_back(path, error);
        return true;
    });
    while (auto* entry = e.next()) {
        ASSERT_TRUE(entry->status);
        const std::string path = e.path();
        // The root is given here, and it has no relative part to cut out, so it is written as ".".
        order.push_back((path == tree.path("root") ? "." : path.substr(tree.path("root").size() + 1)) +
                        (entry->afterContents ? "+" : ""));
        levels[order.back()] = entry->level;
    }
    // Gives the position in visiting order, or order.size() for an item that isn't there. The full
    // comparison below is what proves that the items exist.
    auto at = [&](const std::string& item) { return std::find(order.begin(), order.end(), item) - order.begin(); };
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), ".");
    EXPECT_EQ(order.back(), ".+");
    EXPECT_LT(at("a"), at("a/file"));
    EXPECT_LT(at("a/file"), at("a+"));
    std::vector<std::string> sorted = order;
    // Siblings may come in any order, so the complete set is compared sorted; the parent and child
    // order was checked separately above.
    std::sort(sorted.begin(), sorted.end());
    // The unreadable folder and the other device give nothing at all.
    EXPECT_EQ(sorted, (std::vector<std::string>{".", ".+", "a", "a+", "a/file", "link"}));
    EXPECT_EQ(levels, (std::map<std::string, int>{{".", 0}, {".+", 0}, {"a", 1}, {"a+", 1}, {"a/file", 2}, {"link", 1}}));
    // Just the unreadable folder counts as an error; leaving out the other device is intended and
    // reported to no one.
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{{tree.path("root/locked"), EACCES}}));

    // A root that is not a folder is all such a walk gives; a plain walk
    // that stays on one device leaves out the mount and what is in it.
    DirectoryEnumerator single(tree.path("root/link"), options, {});
    // The root is a link to a folder, yet it is given as a link at level 0, once, and not entered.
    const auto* only = single.next();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->type, FileType::symbolicLink);
    EXPECT_EQ(only->level, 0);
    EXPECT_FALSE(single.next());

    DirectoryEnumerator::Options plain;
    // Without measuring, "locked" is still named although it can't be opened, because a plain walk
    // gives a folder before it reads it. A measuring walk must open it first, and so left it out
    // above.
    plain.staysOnDevice = true;
    std::vector<std::string> names;
    DirectoryEnumerator walk(tree.path("root"), plain, {});
    while (walk.next()) names.push_back(walk.path().substr(tree.path("root").size() + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a/file", "link", "locked"}));
}

TEST(DirectoryListing, ListsChildrenWithTheirStatusAndRefusesALink) {
    TempTree tree;
    tree.writeFile("dir/file", "12345");
    tree.makeDir("dir/.sub");
    tree.symlink("file", "dir/link");
    auto listed = listDirectoryContents(tree.path("dir"));
    ASSERT_TRUE(listed);
    std::map<std::string, FileType> types;
    // Entries starting with a dot are expected too, and each must carry its own status, which for
    // "link" describes the link and not the file.
    for (const auto& e : *listed) {
        ASSERT_TRUE(e.status) << e.name;
        types[e.name] = e.status->type;
    }
    EXPECT_EQ(types, (std::map<std::string, FileType>{{"file", FileType::regular},
                                                       {".sub", FileType::directory},
                                                       {"link", FileType::symbolicLink}}));
    int error = 0;
    // The target is a folder that was just listed successfully, so a failure here can come only
    // from the last part of the path being a link.
    tree.symlink(tree.path("dir"), "dirlink");
    EXPECT_FALSE(listDirectoryContents(tree.path("dirlink"), &error));
    EXPECT_TRUE(error == ENOTDIR || error == ELOOP) << error;
}

TEST(ResolvingSymlinksInPath, ResolvesTheExistingPartAndKeepsTheMissingRest) {
    TempTree tree;
    tree.makeDir("real/inner");
    tree.symlink(tree.path("real"), "link");
    tree.writeFile("file", "x");
    tree.symlink(tree.path("nowhere"), "dangling");
    // The link points to itself, so following it can't end and has to be given up.
    tree.symlink("loop", "loop");

    // An empty expected value means that the path can't be resolved. In "link/gone/deeper" the
    // link becomes "real" and the missing "gone/deeper" is appended unchanged, while a dangling or
    // looping link gives no result. A relative path comes back as it was. The cases expecting
    // their own input need a tree root that has no links in its path.
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    } cases[] = {
        {tree.path("link/inner"), tree.path("real/inner")},
        {tree.path("link/gone/deeper"), tree.path("real/gone/deeper")},
        {tree.path("file/under"), tree.path("file/under")},
        {tree.path("missing/x"), tree.path("missing/x")},
        {tree.path("dangling/x"), std::nullopt},
        {tree.path("loop/x"), std::nullopt},
        {"/", std::string("/")},
        {"relative/link", std::string("relative/link")},
    };
    for (const auto& c : cases) EXPECT_EQ(resolvingSymlinksInPath(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace dravik
