/*
 * Checks the nodes of the disk map: their JSON form, lookup by path, scaling, building from
 * mutable nodes, and the restoring of folder levels. Restoring takes a root whose children may lie
 * several levels deep, such as /Users/me/Documents directly under /, and puts each one under its
 * proper parents, creating or merging folders and adding up sizes on the way. Aggregates, the
 * Trash and paths that cannot be split stay where they are. The expected results are ordered by
 * size, largest first, and many tests compare whole trees, so ids, names and order count as much
 * as sizes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/json/JsonCoding.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/MutableDiskMapNode.h"

namespace dravik {
namespace {

DiskMapNode folder(const std::string& path, std::int64_t size, std::vector<DiskMapNode> children = {}) {
    DiskMapNode n;
    n.id = "usage://" + path;
    n.name = path == "/" ? "/" : path.substr(path.find_last_of('/') + 1);
    n.path = path;
    n.size = size;
    n.children = std::move(children);
    return n;
}

DiskMapNode pseudo(const std::string& id, const std::string& name, std::int64_t size) {
    DiskMapNode n;
    n.id = id;
    n.name = name;
    n.path = id;
    n.size = size;
    return n;
}

// Every call draws a new random id, so tests keep the node that holds the candidate and compare
// with that instead of making a second one.
std::shared_ptr<const ScanCandidate> candidateOf(const std::string& path, std::int64_t size) {
    auto c = std::make_shared<ScanCandidate>();
    c->id = Uuid::random();
    c->path = path;
    c->displayName = "Item";
    c->redactedPath = path;
    c->size = size;
    return c;
}

TEST(DiskMapNodeJson, RoundTripsWithAndWithoutCandidate) {
    DiskMapNode root = folder("/", 30, {folder("/a", 20), folder("/b", 10)});
    root.children[0].candidate = candidateOf("/a", 20);
    const std::string text = json::encodeCompact(root);
    const Json stored = json::parse(text);
    // A node without children still writes an empty array, because a node without the key fails to
    // decode; a missing candidate is left out instead.
    EXPECT_TRUE(stored["children"][1]["children"].is_array());
    EXPECT_FALSE(stored["children"][1].contains("candidate"));
    EXPECT_TRUE(stored["children"][0].contains("candidate"));
    // Decoding makes a new candidate object, so this equality has to compare candidates by content
    // and not by pointer.
    EXPECT_EQ(json::decodeText<DiskMapNode>(text), root);
}

TEST(DiskMapNodeJson, NullCandidateReadsAsNone) {
    // The encoder leaves out the key for a missing candidate, but an explicit null is accepted as
    // well.
    auto node = json::decodeText<DiskMapNode>(
        R"({"id":"x","name":"x","path":"/x","size":1,"candidate":null,"children":[]})");
    EXPECT_EQ(node.candidate, nullptr);
}

TEST(DiskMapNodeJson, DamagedNodesFailTheWholeDocument) {
    const char* cases[] = {
        // a deep node without "children"
        R"({"id":"r","name":"r","path":"/","size":1,"children":[{"id":"a","name":"a","path":"/a","size":1}]})",
        // wrong type
        R"({"id":"r","name":"r","path":"/","size":"1","children":[]})",
        R"({"id":"r","name":"r","path":"/","size":1,"children":{}})",
        // beyond the signed 64-bit range
        R"({"id":"r","name":"r","path":"/","size":9223372036854775808,"children":[]})",
        R"({"id":"r","name":"r","path":"/","size":1.5,"children":[]})",
        // a candidate that is not one
        R"({"id":"r","name":"r","path":"/","size":1,"candidate":{"id":"x"},"children":[]})",
    };
    // A bad node at any depth throws instead of being dropped, so no partial tree comes back. The
    // number 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds.
    for (const char* text : cases) EXPECT_THROW(json::decodeText<DiskMapNode>(text), json::DecodeError) << text;
}

TEST(DiskMapNodeLookup, StandardisesAndTakesTheFirstDepthFirstMatch) {
    DiskMapNode hidden = pseudo("disk://hidden", "Hidden", 5);
    hidden.children.push_back(folder("/Users/me/Movies", 1));  // never found: its group is no path
    DiskMapNode first = folder("/Users/me/Movies", 7);
    first.id = "first";
    DiskMapNode second = folder("/Users/me/Movies", 8);
    second.id = "second";
    // The path /Users/me/Movies occurs three times: inside the hidden group, deep under /Users,
    // and directly under the root. `first` lies deeper than `second` but comes earlier in a
    // depth-first walk, so a search level by level would give the wrong one.
    DiskMapNode root = folder("/", 100, {hidden, folder("/Users", 50, {folder("/Users/me", 50, {first})}), second});

    // The "." and the trailing slash are removed before the comparison, and ".." is resolved
    // further down, but a relative path finds nothing.
    const DiskMapNode* found = root.node("/Users/me/./Movies/");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, "first");
    EXPECT_EQ(root.node("Users/me"), nullptr);
    EXPECT_EQ(root.node("/Users/../Users/me")->id, "usage:///Users/me");
    EXPECT_EQ(root.node("/nothing"), nullptr);
}

TEST(DiskMapNodeOperations, LeafCountAndScaling) {
    // A node without children counts as one leaf, even if it is the root; folders with children
    // are not counted themselves.
    EXPECT_EQ(folder("/", 1).leafCount(), 1);
    DiskMapNode root = folder("/", 9, {folder("/a", 9, {folder("/a/x", 3), folder("/a/y", 3), folder("/a/z", 1)})});
    EXPECT_EQ(root.leafCount(), 3);

    // Every size is scaled by itself and cut down to a whole number: 9 gives 4, 3 gives 1 and 1
    // gives 0. The children then add up to 2, so a parent's size cannot be taken as the sum of its
    // parts after scaling.
    DiskMapNode half = root.scaled(0.5);
    EXPECT_EQ(half.size, 4);
    ASSERT_EQ(half.children[0].children.size(), 3u);
    EXPECT_EQ(half.children[0].children[0].size, 1);
    EXPECT_EQ(half.children[0].children[2].size, 0);
    EXPECT_EQ(half.children[0].children[1].id, "usage:///a/y");  // order kept though sizes now tie
    // As a double the largest 64-bit value rounds up to 2^63, which no longer fits, so converting
    // it back without a check would be undefined.
    EXPECT_EQ(folder("/", std::numeric_limits<std::int64_t>::max()).scaled(1.0).size,
              std::numeric_limits<std::int64_t>::max());
}

TEST(MutableDiskMapNodeTest, FreezesWithCandidateSizesAndFinderOrder) {
    MutableDiskMapNode root("root", "/");
    root.candidate = candidateOf("/", 500);
    root.children["a"] = std::make_unique<MutableDiskMapNode>("a", "/a");
    root.children["a"]->candidate = candidateOf("/a", 800);
    // A node's own candidate decides its size: 500 stands although the child alone has 800.
    // Without a candidate the size is the sum of the children, and 0 if there are none.
    EXPECT_EQ(root.freeze().size, 500);
    EXPECT_EQ(MutableDiskMapNode("e", "/e").freeze().size, 0);

    MutableDiskMapNode list("list", "~/list");
    for (const char* name : {"Item 10", "item 9", "big"}) {
        auto child = std::make_unique<MutableDiskMapNode>(name, std::string("~/list/") + name);
        child->candidate = candidateOf(child->path, std::string(name) == "big" ? 9 : 4);
        list.children[name] = std::move(child);
    }
    // The sizes add up to 9 + 4 + 4 = 17. "big" leads by size; the two that tie go by name,
    // ignoring case and reading digits as numbers, so 9 comes before 10.
    DiskMapNode frozen = list.freeze();
    ASSERT_EQ(frozen.children.size(), 3u);
    EXPECT_EQ(frozen.id, "~/list");
    EXPECT_EQ(frozen.size, 17);
    EXPECT_EQ(frozen.children[0].name, "big");
    EXPECT_EQ(frozen.children[1].name, "item 9");
    EXPECT_EQ(frozen.children[2].name, "Item 10");
}

TEST(DiskMapHierarchyTest, AggregatesAndComponents) {
    EXPECT_TRUE(DiskMapHierarchy::isAggregate(pseudo("disk://available", "Available space", 1)));
    // The id alone is not enough, as a real folder may be called .other; the name has to match
    // too, as the next check shows.
    EXPECT_TRUE(DiskMapHierarchy::isAggregate(pseudo("usage:///a/.other", "Other folders", 1)));
    EXPECT_FALSE(DiskMapHierarchy::isAggregate(pseudo("usage:///a/.other", "other", 1)));
    EXPECT_TRUE(DiskMapHierarchy::isAggregate(pseudo("usage:///Root files", "Root files", 1)));
    EXPECT_FALSE(DiskMapHierarchy::isAggregate(pseudo("trash:///Users/me/.Trash", "Trash", 1)));

    using Pieces = std::vector<std::string>;
    // The root splits into an empty list, while a path that is relative or contains ".." gives no
    // list at all. Empty pieces from doubled or trailing slashes are dropped.
    EXPECT_EQ(DiskMapHierarchy::physicalComponents("/"), Pieces{});
    EXPECT_EQ(DiskMapHierarchy::physicalComponents("/a//b/"), (Pieces{"a", "b"}));
    EXPECT_EQ(DiskMapHierarchy::physicalComponents("/a/../b"), std::nullopt);
    EXPECT_EQ(DiskMapHierarchy::physicalComponents("a/b"), std::nullopt);
}

TEST(DiskMapHierarchyTest, RestoresFolderLevelsAndMergesDirectMembers) {
    DiskMapNode documents = folder("/Users/me/Documents", 10);
    documents.candidate = candidateOf("/Users/me/Documents", 10);
    DiskMapNode users = folder("/Users", 5, {folder("/Users/me", 4)});
    DiskMapNode root = folder("/", 22, {documents, folder("/Applications", 7), users});

    // Documents moves under the existing /Users/me and adds its 10 at each level: me goes from 4
    // to 14 and Users from 5 to 15. Users now outweighs Applications with 7 and comes first, and
    // the total stays 22.
    DiskMapNode restored = DiskMapHierarchy::restoreChildren(root);
    ASSERT_EQ(restored.children.size(), 2u);
    const DiskMapNode& u = restored.children[0];
    EXPECT_EQ(u.id, "usage:///Users");
    EXPECT_EQ(u.size, 15);
    EXPECT_EQ(restored.children[1].path, "/Applications");
    ASSERT_EQ(u.children.size(), 1u);
    EXPECT_EQ(u.children[0].path, "/Users/me");
    EXPECT_EQ(u.children[0].size, 14);
    ASSERT_EQ(u.children[0].children.size(), 1u);
    // The moved node arrives unchanged, with its candidate.
    EXPECT_EQ(u.children[0].children[0], documents);
}

TEST(DiskMapHierarchyTest, CreatesMissingLevels) {
    DiskMapNode documents = folder("/Users/me/Documents", 10);
    documents.candidate = candidateOf("/Users/me/Documents", 10);
    // Neither /Users nor /Users/me exists, so both are created, each with the size of what was
    // placed below it.
    DiskMapNode restored = DiskMapHierarchy::restoreChildren(folder("/", 10, {documents}));
    ASSERT_EQ(restored.children.size(), 1u);
    const DiskMapNode& users = restored.children[0];
    EXPECT_EQ(users.id, "usage:///Users");
    EXPECT_EQ(users.name, "Users");
    EXPECT_EQ(users.size, 10);
    ASSERT_EQ(users.children.size(), 1u);
    EXPECT_EQ(users.children[0].id, "usage:///Users/me");
    EXPECT_EQ(users.children[0].size, 10);
    ASSERT_EQ(users.children[0].children.size(), 1u);
    EXPECT_EQ(users.children[0].children[0], documents);
}

TEST(DiskMapHierarchyTest, DoubledAndTrailingSlashesFindTheirLevel) {
    // Paths with doubled or trailing slashes find their level but are no
    // direct member of it: the doubled one gets a folder of its own above it,
    // the trailing one stays beside its namesake.
    DiskMapNode root = folder("/", 30, {folder("/Users//me/Documents", 10), folder("/Users/me", 15, {folder("/Users/me/x", 15)}),
                                        folder("/Users/me/", 5)});
    // All three land at /Users/me: 15 + 10 + 5 = 30. The existing folder gives its child x to the
    // level, and the members are then ordered by size as 15, 10 and 5.
    DiskMapNode restored = DiskMapHierarchy::restoreChildren(root);
    ASSERT_EQ(restored.children.size(), 1u);
    const DiskMapNode& users = restored.children[0];
    EXPECT_EQ(users.path, "/Users");
    EXPECT_EQ(users.size, 30);
    ASSERT_EQ(users.children.size(), 1u);
    const DiskMapNode& me = users.children[0];
    EXPECT_EQ(me.id, "usage:///Users/me");
    EXPECT_EQ(me.size, 30);
    std::vector<std::string> paths;
    for (const auto& c : me.children) paths.push_back(c.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/Users/me/x", "/Users/me/Documents", "/Users/me/"}));
    EXPECT_EQ(me.children[1].id, "usage:///Users/me/Documents");
    EXPECT_EQ(me.children[1].children.at(0).path, "/Users//me/Documents");
}

TEST(DiskMapHierarchyTest, LeavesAggregatesTrashAndOddPathsInPlace) {
    DiskMapNode odd = folder("/Users/../tmp", 1);
    DiskMapNode available = pseudo("disk://available", "Available space", 9);
    DiskMapNode trash = folder("/Users/me/.Trash", 3);
    trash.id = "trash:///Users/me/.Trash";
    DiskMapNode other = folder("/Users/me/Other folders", 2);
    other.id = "usage:///Users/me/.other";
    other.name = "Other folders";
    DiskMapNode root = folder("/", 15, {odd, available, trash, other});
    // None of the four moves down, though three have paths that begin with /Users; they are only
    // sorted, 9, 3, 2, 1, so `odd` goes from first to last.
    DiskMapNode restored = DiskMapHierarchy::restoreChildren(root);
    ASSERT_EQ(restored.children.size(), 4u);
    EXPECT_EQ(restored.children[0], available);
    EXPECT_EQ(restored.children[1], trash);
    EXPECT_EQ(restored.children[2], other);
    EXPECT_EQ(restored.children[3], odd);

    DiskMapNode group = pseudo("disk://hidden", "Hidden", 4);
    // The child would need a level /a, but a root whose own path is not a real one is returned
    // untouched.
    group.children.push_back(folder("/a/b", 4));
    EXPECT_EQ(DiskMapHierarchy::restoreChildren(group), group);
}

// A level already restored is kept as it is, but one that only looks so
// (out of order, a name that is not its path's, two folders of one path)
// is still restored in full.
TEST(DiskMapHierarchyTest, RestoringAgainChangesNothingAndNearlyRestoredLevelsAreStillFixed) {
    DiskMapNode me = folder("/Users/me", 9, {folder("/Users/me/b", 5), folder("/Users/me/a", 4)});
    DiskMapNode root = folder("/", 16, {folder("/Users", 9, {me}), folder("/Applications", 7)});
    const DiskMapNode restored = DiskMapHierarchy::restoreChildren(root);
    // The input already has the restored form, so it also serves as the expected result for the
    // damaged copies below.
    EXPECT_EQ(restored, root);
    EXPECT_EQ(DiskMapHierarchy::restoreChildren(restored), restored);

    DiskMapNode unsorted = root;
    // The swap is two levels below the root's children, so a check of the top level alone would
    // miss it.
    std::swap(unsorted.children[0].children[0].children[0], unsorted.children[0].children[0].children[1]);
    EXPECT_EQ(DiskMapHierarchy::restoreChildren(unsorted), root);

    DiskMapNode renamed = root;
    renamed.children[1].name = "Apps";
    EXPECT_EQ(DiskMapHierarchy::restoreChildren(renamed), root);

    DiskMapNode twice = root;
    DiskMapNode second = folder("/Applications", 3);
    // The id differs on purpose: folders are joined by path, not by id. The result takes the id
    // built from the path and the size 7 + 3 = 10, which puts it ahead of Users with 9.
    second.id = "usage:///Applications-again";
    twice.children.push_back(second);
    const DiskMapNode joined = DiskMapHierarchy::restoreChildren(twice);
    ASSERT_EQ(joined.children.size(), 2u);
    EXPECT_EQ(joined.children[0].id, "usage:///Applications");
    EXPECT_EQ(joined.children[0].size, 10);
}

}  // namespace
}  // namespace dravik
