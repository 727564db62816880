/*
 * Checks how a finished map is edited after files have moved, without scanning again. A move has a
 * source path, an optional destination and a byte count; applying takes the source's node or bytes
 * out of the tree, puts them in at the destination and returns the edited tree with the sizes of
 * the ancestors corrected. Most tests start from sampleTree with its root set to "/", so their
 * expected sizes can be worked out from its numbers. The last test covers the JSON form of a move
 * and of its stored record.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stop_token>

#include "MapFixtures.h"
#include "core/json/JsonCoding.h"
#include "diskmap/DiskMapEdit.h"
#include "diskmap/RecordedDiskMapMove.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

using test::folder;
using test::idsOf;
using test::pseudo;
using test::sizesOf;

// Replaces the children and leaves the size alone, so /a/c stays at 30 whatever a test puts into
// it.
DiskMapNode withChildren(DiskMapNode node, std::vector<DiskMapNode> children) {
    node.children = std::move(children);
    return node;
}

// "/" (350) holding /x (150: /x/w 150) and /a (100: /a/b 60, /a/c 30 and
// 10 bytes of its own), beside 100 bytes of free space.
DiskMapNode sampleTree(std::vector<DiskMapNode> cChildren = {}) {
    DiskMapNode b = folder("/a/b", 60, {folder("/a/b/deep", 50)});
    // Attached so that the relocation test has a candidate to lose; a node without one could not
    // show that it was dropped.
    b.candidate = std::make_shared<const ScanCandidate>(test::candidate("/a/b", 60));
    return pseudo("disk://root", "Disk", 350,
                  {folder("/x", 150, {folder("/x/w", 150)}),
                   folder("/a", 100, {b, withChildren(folder("/a/c", 30), std::move(cChildren))}),
                   pseudo("disk://available", "Available space", 100)});
}

DiskMapNode rootAt(DiskMapNode tree) {
    tree.path = "/";
    return tree;
}

// Throws on a missing node, so a failed lookup ends the test with the path in the message and not
// with a null dereference. The reference points into the tree passed in, which has to outlive it.
const DiskMapNode& at(const DiskMapNode& tree, const std::string& path) {
    const DiskMapNode* node = tree.node(path);
    if (!node) throw std::runtime_error("no node at " + path);
    return *node;
}

// The 60 bytes leave both /a (100 to 40) and the root (350 to 290). The child /a/b/deep goes with
// its parent and is not subtracted a second time.
TEST(MapEdit, MovingAwayTakesTheWholeNodeFromEveryAncestor) {
    DiskMapNode tree = DiskMapEdit::applying({{"/a/b", std::nullopt, 60}}, rootAt(sampleTree()));
    EXPECT_EQ(tree.size, 290);
    EXPECT_EQ(at(tree, "/a").size, 40);
    EXPECT_EQ(idsOf(at(tree, "/a").children), (std::vector<std::string>{"usage:///a/c"}));
    EXPECT_EQ(tree.node("/a/b"), nullptr);
}

// Source and destination share the ancestor /a, which loses 60 and gains 60 and so ends at 100,
// while /a/c grows from 30 to 90. The trailing slash in the destination must not end up in the new
// id. The candidate described the old place, and the relocated node carries none.
TEST(MapEdit, MovingIntoAFolderRelocatesTheSubtreeWithoutItsCandidate) {
    DiskMapNode tree = DiskMapEdit::applying({{"/a/b", std::string("/a/c/b/"), 60}},
                                             rootAt(sampleTree({folder("/a/c/d", 20)})));
    EXPECT_EQ(tree.size, 350);
    EXPECT_EQ(at(tree, "/a").size, 100);
    const DiskMapNode& c = at(tree, "/a/c");
    EXPECT_EQ(c.size, 90);
    EXPECT_EQ(idsOf(c.children), (std::vector<std::string>{"usage:///a/c/b", "usage:///a/c/d"}));
    const DiskMapNode& moved = c.children[0];
    EXPECT_EQ(moved.name, "b");
    EXPECT_EQ(moved.size, 60);
    EXPECT_EQ(moved.candidate, nullptr);
    EXPECT_EQ(idsOf(moved.children), (std::vector<std::string>{"usage:///a/c/b/deep"}));
    EXPECT_EQ(idsOf(at(tree, "/a").children), (std::vector<std::string>{"usage:///a/c"}));

    // A folder shown as a leaf only grows.
    DiskMapNode leaf = DiskMapEdit::applying({{"/a/b", std::string("/a/c/b"), 60}}, rootAt(sampleTree()));
    EXPECT_EQ(at(leaf, "/a/c").size, 90);
    EXPECT_TRUE(at(leaf, "/a/c").children.empty());
}

// /a/f has no node of its own. Its bytes can come from what /a holds beyond its listed children,
// which is 100 - 60 - 30 = 10.
TEST(MapEdit, BytesTheMapDoesNotItemiseComeFromOtherFoldersFirstThenOwnFiles) {
    // /a holds 10 bytes of its own.
    auto [own, removed] = DiskMapEdit::removing("/a/f", 5, rootAt(sampleTree()));
    ASSERT_TRUE(removed);
    // removing returns the edited tree together with a node for what was taken. As the map had
    // none for this path, one is made up from the path, with the bytes actually found as its size.
    EXPECT_EQ(removed->id, "usage:///a/f");
    EXPECT_EQ(removed->name, "f");
    EXPECT_EQ(removed->size, 5);
    EXPECT_EQ(at(own, "/a").size, 95);
    EXPECT_EQ(own.size, 345);

    // The bytes are a ceiling: only the folder's own 10 bytes can go.
    auto [ceiling, taken] = DiskMapEdit::removing("/a/f", 25, rootAt(sampleTree()));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size, 10);
    EXPECT_EQ(at(ceiling, "/a").size, 90);

    // "Other folders" gives first, and only what it has.
    DiskMapNode tree = rootAt(sampleTree());
    // The new child's 3 bytes are part of the 100 that /a already has, so no ancestor needs to be
    // raised.
    tree.children[1].children.push_back(pseudo("usage:///a/.other", "Other folders", 3));
    // pseudo has set the path to the id; this replaces it with a path whose last component is the
    // node's name.
    tree.children[1].children.back().path = "/a/Other folders";
    auto [other, fromOther] = DiskMapEdit::removing("/a/f", 5, tree);
    ASSERT_TRUE(fromOther);
    // Asked for 5, it gives 3, although /a still has 100 - 93 = 7 bytes of its own; the shortfall
    // is not made up from those. The "Other folders" node is then empty and disappears from the
    // children.
    EXPECT_EQ(fromOther->size, 3);
    EXPECT_EQ(at(other, "/a").size, 97);
    EXPECT_EQ(idsOf(at(other, "/a").children), (std::vector<std::string>{"usage:///a/b", "usage:///a/c"}));
}

// /x has children but no /x/y, so that level is created with the 60 bytes of its one child. The
// root loses 60 and gains 60 again, ending at 350.
TEST(MapEdit, InsertingCreatesTheMissingFolderLevels) {
    DiskMapNode tree = DiskMapEdit::applying({{"/a/b", std::string("/x/y/z"), 60}}, rootAt(sampleTree()));
    const DiskMapNode& x = at(tree, "/x");
    EXPECT_EQ(x.size, 210);
    // Index 1, since the existing /x/w with 150 bytes sorts ahead of the new folder.
    const DiskMapNode& y = x.children.at(1);
    EXPECT_EQ(y.id, "usage:///x/y");
    EXPECT_EQ(y.name, "y");
    EXPECT_EQ(y.size, 60);
    ASSERT_EQ(y.children.size(), 1u);
    EXPECT_EQ(y.children[0].id, "usage:///x/y/z");
    EXPECT_EQ(y.children[0].size, 60);
    EXPECT_EQ(tree.size, 350);
}

// The Trash node hangs directly below /home/me although its path lies several levels deeper. The
// insertion has to find it by path and must not create .local, share and Trash as new levels
// beside it. Its 5 bytes grow to 65, and so do those of /home above it.
TEST(MapEdit, MovesIntoTheTrashLandUnderItsNode) {
    DiskMapNode tree = rootAt(sampleTree());
    DiskMapNode trash = folder("/home/me/.local/share/Trash/files", 5);
    trash.id = "trash:///home/me/.local/share/Trash/files";
    trash.name = "Trash";
    tree.children.push_back(folder("/home", 5, {folder("/home/me", 5, {trash})}));
    tree = DiskMapEdit::applying({{"/a/b", std::string("/home/me/.local/share/Trash/files/b"), 60}}, tree);
    const DiskMapNode& inTrash = at(tree, "/home/me/.local/share/Trash/files");
    EXPECT_EQ(inTrash.id, "trash:///home/me/.local/share/Trash/files");
    EXPECT_EQ(inTrash.size, 65);
    EXPECT_EQ(at(tree, "/home").size, 65);
    EXPECT_EQ(at(tree, "/a").size, 40);
}

// Compares whole trees, so even a changed order or a stray new level would fail. A source that
// cannot be taken must not add bytes at the destination either: the move of "/" names 500 bytes
// for /x, and /x stays as it was.
TEST(MapEdit, MovesThatMatchNothingChangeNothing) {
    const DiskMapNode tree = rootAt(sampleTree());
    const std::vector<DiskMapMove> cases[] = {
        {{"/a/f", std::string("/x/f"), 0}},     // not itemised, no bytes
        {{"/", std::string("/x/all"), 500}},    // the root itself
        {{"a/b", std::nullopt, 60}},            // relative: no place on the volume
        {{"/elsewhere/q", std::nullopt, 0}},
        {},
    };
    for (const auto& moves : cases) EXPECT_EQ(DiskMapEdit::applying(moves, tree), tree);

    // A destination that names no place on the volume only removes.
    DiskMapNode removed = DiskMapEdit::applying({{"/a/b", std::string("elsewhere/b"), 60}}, tree);
    EXPECT_EQ(removed.size, 290);
    EXPECT_EQ(removed.node("/elsewhere/b"), nullptr);
}

// Taking /a/b/c leaves /a/b empty, and dropping that leaves /a empty, so the removal has to work
// its way up. What remains is /z with 40 of the former 100 bytes.
TEST(MapEdit, FoldersEmptiedOnTheWayAreDropped) {
    DiskMapNode tree = pseudo("disk://root", "Disk", 100,
                              {folder("/a", 60, {folder("/a/b", 60, {folder("/a/b/c", 60)})}), folder("/z", 40)});
    tree.path = "/";
    tree = DiskMapEdit::applying({{"/a/b/c", std::nullopt, 60}}, tree);
    EXPECT_EQ(idsOf(tree.children), (std::vector<std::string>{"usage:///z"}));
    EXPECT_EQ(tree.size, 40);
}

TEST(MapEdit, PseudoNodesAreNeverMatched) {
    DiskMapNode tree = rootAt(sampleTree());
    DiskMapNode volume = pseudo("disk://hidden/volume/VM", "VM", 50);
    volume.path = "/System/Volumes/VM";
    tree.children.push_back(pseudo("disk://hidden", "Hidden", 50, {volume}));
    // Keeps the root equal to the sum of its children, now 400, so the tree is consistent before
    // the edit.
    tree.size += 50;
    EXPECT_EQ(DiskMapEdit::applying({{"/System/Volumes/VM", std::nullopt, 50}}, tree), tree);
}

// An edit may reorder the levels it passes through and no others.
TEST(MapEdit, EveryLevelAnEditTouchesIsSortedAndOthersKeepTheirOrder) {
    // The root level is in size order only, as the completion leaves it;
    // /q's level is out of order and the edit does not touch it.
    DiskMapNode tree = pseudo("disk://root", "Disk", 100,
                              {folder("/b", 30), folder("/a", 30), folder("/c", 35, {folder("/c/x", 5), folder("/c/y", 30)}),
                               folder("/q", 5, {folder("/q/1", 1), folder("/q/2", 4)})});
    tree.path = "/";
    tree = DiskMapEdit::applying({{"/c/x", std::string("/c/z"), 5}}, tree);
    // The first move stays inside /c, so no size at the root changes. That level still counts as
    // touched, and the tie at 30 between /b and /a is put into name order.
    EXPECT_EQ(idsOf(tree.children), (std::vector<std::string>{"usage:///c", "usage:///a", "usage:///b", "usage:///q"}));
    EXPECT_EQ(idsOf(at(tree, "/c").children), (std::vector<std::string>{"usage:///c/y", "usage:///c/z"}));
    EXPECT_EQ(idsOf(at(tree, "/q").children), (std::vector<std::string>{"usage:///q/1", "usage:///q/2"}));

    // A grown folder moves up past its equals by name, the Finder's way.
    tree = DiskMapEdit::applying({{"/c/z", std::string("/a/item 10"), 5}, {"/c/y", std::string("/b/item 9"), 30}}, tree);
    EXPECT_EQ(idsOf(tree.children), (std::vector<std::string>{"usage:///b", "usage:///a", "usage:///q"}));
    // /c gives 5 bytes to /a and 30 to /b, which makes 35 and 60, and vanishes because both of its
    // children have gone.
    EXPECT_EQ(sizesOf(tree.children), (std::vector<std::int64_t>{60, 35, 5}));
}

// Signed overflow is undefined in C++, so additions near the limit have to clamp. /a already holds
// the maximum, and adding the 10 bytes from /b must leave it there.
TEST(MapEdit, SizesSaturateAndNeverGoBelowZero) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    DiskMapNode tree = pseudo("disk://root", "Disk", kMax, {folder("/a", kMax), folder("/b", 10)});
    tree.path = "/";
    tree = DiskMapEdit::applying({{"/b", std::string("/a/b"), 10}}, tree);
    EXPECT_EQ(tree.size, kMax);
    EXPECT_EQ(at(tree, "/a").size, kMax);

    DiskMapNode damaged = pseudo("disk://root", "Disk", 5, {folder("/a", 50)});  // parent smaller than child
    damaged.path = "/";
    // The root has 5 bytes and its child 50; a plain subtraction would give -45.
    EXPECT_EQ(DiskMapEdit::applying({{"/a", std::nullopt, 50}}, damaged).size, 0);
}

TEST(MapEdit, ContainsIsStrictlyInside) {
    struct Case {
        std::string folder;
        std::string path;
        bool inside;
    };
    const Case cases[] = {
        {"/", "/a", true},     {"/", "/", false},        {"/a", "/a", false},    {"/a", "/a/b", true},
        {"/a/", "/a/b", true}, {"/a", "/ab", false},     {"a", "a/b", false},    {"disk://hidden", "/x", false},
        {"/a/./b", "/a/b/c", true}, {"/", "relative", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskMapEdit::contains(c.folder, c.path), c.inside) << c.folder << " " << c.path;
}

// The child's path is written with "./" and a trailing slash on purpose: the prefix has to be
// recognised all the same, and the new path comes out as /t/β/deep. Sizes are left as they were.
TEST(MapEdit, RelocatedReplacesThePrefixAtEveryLevel) {
    DiskMapNode node = folder("/a/b", 60, {folder("/a/b/./deep/", 50)});
    node.candidate = std::make_shared<const ScanCandidate>(test::candidate("/a/b", 60));
    DiskMapNode moved = DiskMapEdit::relocated(node, "/a/b", "/t/β");
    EXPECT_EQ(moved.id, "usage:///t/β");
    EXPECT_EQ(moved.name, "β");
    EXPECT_EQ(moved.candidate, nullptr);
    EXPECT_EQ(moved.children.at(0).path, "/t/β/deep");
    EXPECT_EQ(moved.children.at(0).size, 50);
}

// The stop is requested before the call, so the token must be noticed even with a single move in
// the list.
TEST(MapEdit, StopsBetweenMovesWhenCancelled) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(DiskMapEdit::applying({{"/a/b", std::nullopt, 60}}, rootAt(sampleTree()), source.get_token()),
                 CancellationError);
}

// An empty optional writes no key at all, where null might have been expected; reading accepts
// both a missing key and null.
TEST(DiskMapMoveJson, OptionalDestinationAndDatesInTheCodersForm) {
    RecordedDiskMapMove recorded{"VOL-1", Date::sinceReferenceDate(1000), {"/a/b", std::nullopt, 60}, std::nullopt};
    Json j = json::encode(recorded);
    EXPECT_FALSE(j["move"].contains("to"));
    EXPECT_FALSE(j.contains("recordedAt"));
    EXPECT_EQ(json::decodeText<RecordedDiskMapMove>(j.dump()), recorded);

    recorded.move.to = "/Trash/b";
    recorded.recordedAt = Date::sinceReferenceDate(2000.25);
    {
        // The strategy applies for the lifetime of this object, hence the extra braces: the
        // decoding further down must not run under it.
        json::DateStrategyScope seconds(json::DateStrategy::secondsSinceReferenceDate);
        Json stored = json::encode(recorded);
        EXPECT_EQ(stored["date"], 1000.0);
        // A quarter is exact in binary, so plain equality works here.
        EXPECT_EQ(stored["recordedAt"], 2000.25);
        RecordedDiskMapMove back;
        json::decode(stored, back);
        EXPECT_EQ(back, recorded);
    }

    auto nullTo = json::decodeText<DiskMapMove>(R"({"from":"/a","to":null,"bytes":3})");
    EXPECT_EQ(nullTo, (DiskMapMove{"/a", std::nullopt, 3}));
    // A number in quotes is rejected, not converted. The next check shows that a missing date is
    // an error as well, unlike the optional recordedAt.
    EXPECT_THROW(json::decodeText<DiskMapMove>(R"({"from":"/a","bytes":"3"})"), json::DecodeError);
    EXPECT_THROW(json::decodeText<RecordedDiskMapMove>(R"({"volumeID":"v","move":{"from":"/a","bytes":3}})"),
                 json::DecodeError);
}

}  // namespace
}  // namespace dravik
