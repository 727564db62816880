/*
 * Checks how scanned folder sizes are fitted to a volume's storage figures, with free space and
 * unexplained space as nodes of their own. Many cases fill a small struct of inputs, run a scanned
 * tree through it and compare ids and sizes of the children; their order is part of the
 * expectation. Others call the DiskMapTree helpers directly, where rounding, thresholds and
 * saturation show in the returned nodes. The later cases cover explanations, path splitting,
 * snapshot support and the tree built from candidates, with or without a scan.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <stop_token>

#include "FakeVolumeInfo.h"
#include "FaultFs.h"
#include "MapFixtures.h"
#include "TempTree.h"
#include "diskmap/DiskMapTree.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

using test::folder;
using test::idsOf;
using test::pseudo;
using test::sizesOf;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Searches direct children only. The pointer leads into node's own children, so it is valid only
// while the caller keeps that tree alive and unmodified. A missing id gives null, which is also
// how a test can assert that a group was left out.
const DiskMapNode* childWithID(const DiskMapNode& node, const std::string& id) {
    for (const auto& c : node.children)
        if (c.id == id) return &c;
    return nullptr;
}

// The defaults describe a finished scan with full access on a volume of 1000 bytes, 300 of them
// free. That leaves 700 used bytes to be shared by the scanned folders and the hidden group, the
// figure behind the expected sizes below.
struct Reconciliation {
    StorageSnapshot storage{1000, 300};
    bool complete = true;
    bool scanning = false;
    DiskMapAccessLevel access = DiskMapAccessLevel::full;
    std::vector<ProtectedSpacePart> parts;
    std::vector<HeldFile> held;
    test::FakeVolumeInfo volumes;

    // With full access the residual's name depends on the file system type, so the root gets a
    // fixed one here.
    Reconciliation() { volumes.setTypeName("/", "apfs"); }

    // Reads the fields anew on each call, so a test can change one and run the same instance
    // again. The empty argument before the volumes is the stop token; a default one can't request
    // a stop.
    DiskMapNode run(DiskMapNode scanned) const {
        return DiskMapTree::reconcile(std::move(scanned), storage, complete, scanning, access, std::string("Disk"), "/",
                                      parts, held, {}, volumes);
    }
};

// Device and inode together make up the node id, so files within one test need distinct pairs.
HeldFile heldFile(std::uint64_t device, std::uint64_t inode, const std::string& path, std::int64_t bytes) {
    HeldFile f;
    f.deviceID = device;
    f.inode = inode;
    f.path = path;
    f.bytes = bytes;
    return f;
}

// The scan claims 800 bytes but only 1000 - 300 = 700 are used, so sizes shrink by 700/800 and
// round down: 500 becomes 437 and 300 becomes 262. The byte lost to rounding, 700 - 699, ends up
// in the hidden group, so the children still add up to 1000.
TEST(MapReconciliation, FitsTheScanIntoTheUsedSpaceAndExplainsTheRest) {
    Reconciliation r;
    DiskMapNode root = r.run(folder("/", 800, {folder("/a", 500), folder("/b", 300)}));
    EXPECT_EQ(root.id, "disk://root");
    EXPECT_EQ(root.name, "Disk");
    EXPECT_EQ(root.path, "/");
    EXPECT_EQ(root.size, 1000);
    // Children are ordered by size, largest first, so free space lands between the two scanned
    // folders.
    EXPECT_EQ(idsOf(root.children),
              (std::vector<std::string>{"usage:///a", "disk://available", "usage:///b", "disk://hidden"}));
    EXPECT_EQ(sizesOf(root.children), (std::vector<std::int64_t>{437, 300, 262, 1}));
    const DiskMapNode& hidden = root.children[3];
    EXPECT_EQ(hidden.name, "System-managed space");
    ASSERT_EQ(hidden.children.size(), 1u);
    EXPECT_EQ(hidden.children[0].id, "disk://hidden/residual");
    EXPECT_EQ(hidden.children[0].name, "Protected by the system");
    EXPECT_EQ(hidden.children[0].size, 1);
    EXPECT_EQ(root.children[1].name, "Available space");
}

// An unfinished scan decides both names whatever the access level; otherwise access picks the
// group name. The file system type matters for the residual under full access, where ext4 differs
// from apfs and an unreadable type counts as apfs.
TEST(MapReconciliation, NamesFollowCompletenessAccessAndSnapshotSupport) {
    struct Case {
        bool complete;
        bool scanning;
        DiskMapAccessLevel access;
        std::optional<std::string> typeName;
        std::string group;
        std::string residual;
    };
    const Case cases[] = {
        {true, false, DiskMapAccessLevel::unknown, "apfs", "Unmapped & system space", "Restricted & filesystem space"},
        {true, false, DiskMapAccessLevel::limited, "apfs", "Hidden & system space", "Protected data & filesystem"},
        {true, false, DiskMapAccessLevel::full, "apfs", "System-managed space", "Protected by the system"},
        {true, false, DiskMapAccessLevel::full, "ext4", "System-managed space", "Protected folders & filesystem"},
        {true, false, DiskMapAccessLevel::full, std::nullopt, "System-managed space", "Protected by the system"},
        {false, true, DiskMapAccessLevel::full, "apfs", "Scanning remaining space", "Scanning remaining space"},
        {false, false, DiskMapAccessLevel::limited, "apfs", "Unmapped space", "Unmapped space"},
    };
    for (const auto& c : cases) {
        Reconciliation r;
        r.complete = c.complete;
        r.scanning = c.scanning;
        r.access = c.access;
        // Replaces the fake together with the apfs type set by the constructor; otherwise the row
        // without a type name would still see apfs.
        r.volumes = test::FakeVolumeInfo();
        if (c.typeName) r.volumes.setTypeName("/", *c.typeName);
        // 100 scanned bytes out of 700 used leave 600 unexplained, so the hidden group exists in
        // every row.
        DiskMapNode root = r.run(folder("/", 100, {folder("/a", 100)}));
        const DiskMapNode* hidden = childWithID(root, "disk://hidden");
        ASSERT_NE(hidden, nullptr);
        EXPECT_EQ(hidden->name, c.group);
        EXPECT_EQ(hidden->children.at(0).name, c.residual);
        // The unfinished names must be recognisable by text alone, and a finished residual must
        // not be mistaken for one.
        EXPECT_EQ(DiskMapTree::isUnfinishedResidualName(c.residual), !c.complete);
    }
}

// 400 + 300 equals the 700 used bytes, so nothing is scaled and no empty hidden group is added.
TEST(MapReconciliation, AnExactFitAddsOnlyTheFreeSpace) {
    Reconciliation r;
    DiskMapNode root = r.run(folder("/", 700, {folder("/a", 400), folder("/b", 300)}));
    EXPECT_EQ(idsOf(root.children), (std::vector<std::string>{"usage:///a", "usage:///b", "disk://available"}));
    EXPECT_EQ(sizesOf(root.children), (std::vector<std::int64_t>{400, 300, 300}));
}

// With 100 total and 300 available the used space would be -200; it counts as 0 instead. Scanned
// nodes keep their place in the tree at size 0, nested ones too, and the root keeps the reported
// total of 100.
TEST(MapReconciliation, TotalBelowAvailableScalesTheScanToNothing) {
    Reconciliation r;
    r.storage = {100, 300};
    DiskMapNode root = r.run(folder("/", 50, {folder("/a", 50, {folder("/a/b", 20)})}));
    EXPECT_EQ(idsOf(root.children), (std::vector<std::string>{"disk://available", "usage:///a"}));
    EXPECT_EQ(root.children[1].size, 0);
    EXPECT_EQ(root.children[1].children[0].size, 0);
    EXPECT_EQ(root.size, 100);
}

TEST(MapReconciliation, ScannedHiddenNodesJoinTheGroupAsMappedSpace) {
    Reconciliation r;
    DiskMapNode root = r.run(folder("/", 500, {folder("/a", 460), pseudo("disk://hidden/other-volumes", "Other APFS volumes", 40)}));
    const DiskMapNode* hidden = childWithID(root, "disk://hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(idsOf(hidden->children),
              (std::vector<std::string>{"disk://hidden/residual", "disk://hidden/other-volumes"}));
    EXPECT_EQ(sizesOf(hidden->children), (std::vector<std::int64_t>{200, 40}));
    EXPECT_EQ(hidden->size, 240);
}

// Held files are paid for out of the unmapped space, never on top of it. Here 30 + 90 = 120 bytes
// compete for 700 - 640 = 60, so each is halved to 15 and 45, and no residual remains.
TEST(MapReconciliation, HeldFilesShareTheUnmappedBudget) {
    Reconciliation r;
    // The first device number needs more than 32 bits; its id must show it in full as decimal
    // 78187493520.
    r.held = {heldFile(0x1234567890ULL, 7, "/var/log/big.log", 30), heldFile(2, 8, "/tmp/cache.bin", 90)};
    DiskMapNode root = r.run(folder("/", 640, {folder("/a", 640)}));  // 60 bytes unmapped
    const DiskMapNode* hidden = childWithID(root, "disk://hidden");
    ASSERT_NE(hidden, nullptr);
    ASSERT_EQ(hidden->children.size(), 1u);  // no residual left
    const DiskMapNode& held = hidden->children[0];
    EXPECT_EQ(held.id, "disk://hidden/held");
    EXPECT_EQ(held.name, "Deleted, still open");
    EXPECT_EQ(held.size, 60);
    EXPECT_EQ(idsOf(held.children),
              (std::vector<std::string>{"disk://hidden/held/2-8", "disk://hidden/held/78187493520-7"}));
    EXPECT_EQ(sizesOf(held.children), (std::vector<std::int64_t>{45, 15}));
    EXPECT_EQ(held.children[0].name, "cache.bin");
}

// Both lists are scaled by 2/5 and rounded down: 1 becomes 0 and 4 becomes 1. A held file of size
// 0 disappears, while a protected part that had a size before scaling stays listed at 0.
TEST(MapReconciliation, ScaledDownHeldFilesDropButProtectedPartsStay) {
    auto held = DiskMapTree::heldNodes({heldFile(1, 1, "/x", 1), heldFile(1, 2, "/y", 4)}, 2);
    EXPECT_EQ(idsOf(held), (std::vector<std::string>{"disk://hidden/held/1-2"}));
    EXPECT_EQ(held[0].size, 1);

    auto parts = DiskMapTree::protectedParts(
        {{ProtectedSpaceArea::spotlight, 1}, {ProtectedSpaceArea::versions, 4}}, 2);
    EXPECT_EQ(idsOf(parts), (std::vector<std::string>{"disk://hidden/residual/versions", "disk://hidden/residual/spotlight"}));
    EXPECT_EQ(sizesOf(parts), (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(parts[1].name, "Search index");

    // A budget of 0 yields no held nodes, and a part measured as 0 is left out even when there is
    // plenty of room.
    EXPECT_TRUE(DiskMapTree::heldNodes({heldFile(1, 1, "/x", 10)}, 0).empty());
    EXPECT_TRUE(DiskMapTree::protectedParts({{ProtectedSpaceArea::spotlight, 0}}, 100).empty());
}

// The parts sum to 6,000,000. A budget of 15,000,000 leaves 9,000,000, which gets no node, so the
// children add up to less than the budget; 16,000,000 leaves exactly 10,000,000, which does get
// one.
TEST(MapReconciliation, ProtectedLeftoverGetsItsOwnNodeFromTheThreshold) {
    const std::vector<ProtectedSpacePart> parts{{ProtectedSpaceArea::systemData, 4'000'000},
                                                {ProtectedSpaceArea::sharedLibrary, 2'000'000}};
    auto below = DiskMapTree::protectedParts(parts, 15'000'000);
    EXPECT_EQ(sizesOf(below), (std::vector<std::int64_t>{4'000'000, 2'000'000}));
    auto at = DiskMapTree::protectedParts(parts, 16'000'000);
    EXPECT_EQ(idsOf(at), (std::vector<std::string>{"disk://hidden/residual/other", "disk://hidden/residual/systemData",
                                                   "disk://hidden/residual/sharedLibrary"}));
    EXPECT_EQ(at[0].size, 10'000'000);
    EXPECT_EQ(at[0].name, "Other protected space");
}

// Parts break down the residual of a finished scan. While scanning, that remainder still includes
// folders not read yet, so attributing it to protected areas would be wrong.
TEST(MapReconciliation, ProtectedPartsFillOnlyACompleteResidual) {
    Reconciliation r;
    r.parts = {{ProtectedSpaceArea::spotlight, 50}};
    DiskMapNode complete = r.run(folder("/", 600, {folder("/a", 600)}));
    // The reference points into the tree held by complete, which has to stay a named local for as
    // long as it is used.
    const DiskMapNode& residual = childWithID(complete, "disk://hidden")->children.at(0);
    EXPECT_EQ(idsOf(residual.children), (std::vector<std::string>{"disk://hidden/residual/spotlight"}));

    r.complete = false;
    r.scanning = true;
    DiskMapNode scanning = r.run(folder("/", 600, {folder("/a", 600)}));
    EXPECT_TRUE(childWithID(scanning, "disk://hidden")->children.at(0).children.empty());
}

// Used space is 400 - 100 = 300, the scan takes 200 and the hidden group gets 100, so all four
// children tie at 100. The tie keeps /b before /a as scanned, not by name, followed by the group
// and free space.
TEST(MapReconciliation, EqualSizesKeepScannedThenGroupThenFreeSpace) {
    Reconciliation r;
    r.storage = {400, 100};
    DiskMapNode root = r.run(folder("/", 200, {folder("/b", 100), folder("/a", 100)}));
    EXPECT_EQ(idsOf(root.children),
              (std::vector<std::string>{"usage:///b", "usage:///a", "disk://hidden", "disk://available"}));
}

// Two sizes of kMax can't be added in 64 bits; the sum has to stop at kMax rather than wrap to a
// negative number, which would upset the scaling and the unmapped remainder.
TEST(MapReconciliation, DamagedSizesSaturateInsteadOfOverflowing) {
    Reconciliation r;
    r.storage = {kMax, 0};
    r.held = {heldFile(1, 1, "/x", kMax), heldFile(1, 2, "/y", kMax)};
    DiskMapNode root = r.run(folder("/", kMax, {folder("/a", kMax), folder("/b", kMax)}));
    EXPECT_EQ(root.size, kMax);
    EXPECT_EQ(childWithID(root, "disk://hidden"), nullptr);  // nothing unmapped once the sum saturates

    // The helpers add up sizes of their own, so they are checked separately: with a full budget
    // both entries must survive.
    auto held = DiskMapTree::heldNodes(r.held, kMax);
    EXPECT_EQ(held.size(), 2u);
    auto parts = DiskMapTree::protectedParts({{ProtectedSpaceArea::spotlight, kMax}, {ProtectedSpaceArea::versions, kMax}},
                                             kMax);
    EXPECT_EQ(parts.size(), 2u);
}

// The stop is requested before either call, so both must notice it even on a tiny input and throw
// instead of returning a partial tree.
TEST(MapReconciliation, StopsWhenCancelled) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(DiskMapTree::reconcile(folder("/", 1), {10, 1}, true, false, DiskMapAccessLevel::full, std::nullopt,
                                        "/", {}, {}, source.get_token()),
                 CancellationError);
    // Runs without a scanned root, so this covers cancellation on the candidates-only path, not
    // the one through reconcile.
    EXPECT_THROW(DiskMapTree::make({test::candidate("/a", 1, "~/a")}, {10, 1}, nullptr, false, false,
                                   DiskMapAccessLevel::full, "Disk", "/", true, {}, {}, source.get_token()),
                 CancellationError);
}

// The node's name and size are the same in every row, so the sentence can come from the id alone.
// Single held files share one sentence whatever their device and inode, while an unknown protected
// area gets none.
TEST(MapExplanation, ByNodeID) {
    struct Case {
        std::string id;
        std::optional<std::string> sentence;
    };
    const Case cases[] = {
        {"disk://hidden/residual",
         "Used space no app can open: search indexes, saved document versions, system logs and file-system "
         "records."},
        {"disk://hidden/residual/other",
         "Space even an admin can’t measure, such as search indexes and the file system’s own records, plus "
         "changes since the map was read."},
        {"disk://hidden/held",
         "Files you deleted that an app still has open. The system frees their space when the app quits."},
        {"disk://hidden/held/3-9", "Deleted, but an app still has it open. Quitting the app frees its space."},
        {"disk://hidden/residual/sharedLibrary", "Parts of /Library that only the system can open."},
        {"disk://hidden/residual/spotlight", "The search index of the desktop. It is rebuilt on its own."},
        {"disk://hidden/residual/foo", std::nullopt},
        {"disk://available", std::nullopt},
        {"usage:///Users", std::nullopt},
    };
    for (const auto& c : cases) {
        // Converted to an owning string so that a missing sentence and a present one compare
        // directly with the table.
        auto sentence = DiskMapTree::explanation(pseudo(c.id, "x", 1));
        EXPECT_EQ(sentence ? std::optional<std::string>(std::string(*sentence)) : std::nullopt, c.sentence) << c.id;
    }
}

// Splitting drops a leading ~ and empty segments. A path that is just ~ or / falls back to the
// display name, but "~/" gives an empty list, which means there is no place for the candidate
// below the root.
TEST(MapTreePathComponents, FromTheRedactedPath) {
    struct Case {
        std::string redacted;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {"~", {"Shown"}},
        {"~/", {}},
        {"~/Library//Caches/", {"Library", "Caches"}},
        {"/", {"Shown"}},
        {"/Applications/Big.app", {"Applications", "Big.app"}},
        {"relative/x", {"relative", "x"}},
    };
    for (const auto& c : cases) {
        ScanCandidate candidate = test::candidate("/x", 1, c.redacted);
        candidate.displayName = "Shown";
        EXPECT_EQ(DiskMapTree::pathComponents(candidate), c.components) << c.redacted;
    }
}

// An unreadable type counts as supporting snapshots, so /unknown, for which the fake has no type,
// gives true just like apfs.
TEST(MapTreeSnapshots, ApfsOrUnreadableTypeSupportsSnapshots) {
    test::FakeVolumeInfo volumes;
    volumes.setTypeName("/apfs", "apfs");
    volumes.setTypeName("/ext", "ext4");
    EXPECT_TRUE(DiskMapTree::supportsSnapshots("/apfs", volumes));
    EXPECT_FALSE(DiskMapTree::supportsSnapshots("/ext", volumes));
    EXPECT_TRUE(DiskMapTree::supportsSnapshots("/unknown", volumes));

    // The real volume: no Linux file system is "apfs", unless it cannot be read.
    test::TempTree tree;
    EXPECT_FALSE(DiskMapTree::supportsSnapshots(tree.root()));
    test::FaultFs faults;
    // Set up after the first check on purpose: the same folder has to give false while it can be
    // read and true once stat fails.
    faults.fail(fault::Operation::stat, tree.root(), EACCES);
    EXPECT_TRUE(DiskMapTree::supportsSnapshots(tree.root()));
}

// Without a scan, used space not covered by candidates becomes a single node: 1000 - 400 = 600
// when there are none. Nothing is scaled in this mode.
TEST(MapTreeMake, CandidatesAloneBesideOtherUsedAndFreeSpace) {
    const StorageSnapshot storage{1000, 400};
    DiskMapNode empty = DiskMapTree::make({}, storage, nullptr, false, false, DiskMapAccessLevel::unknown, "Disk",
                                          "/", false, {}, {});
    EXPECT_EQ(empty.id, "disk://root");
    EXPECT_EQ(empty.name, "Disk");
    EXPECT_EQ(empty.size, 1000);
    EXPECT_EQ(idsOf(empty.children), (std::vector<std::string>{"disk://other-used", "disk://available"}));
    EXPECT_EQ(sizesOf(empty.children), (std::vector<std::int64_t>{600, 400}));
    EXPECT_EQ(empty.children[0].name, "Other used space");

    std::vector<ScanCandidate> candidates{
        test::candidate("/home/me/Library/Caches/a", 10, "~/Library/Caches/a"),
        test::candidate("/home/me/Downloads/b.dmg", 700, "~/Downloads/b.dmg"),
        test::candidate("/home/me/Library/Caches/z", 0, "~/Library/Caches/z"),  // empty: not filed
        test::candidate("/home/me", 5, "~/"),                                    // no place below the root
    };
    // The filed candidates sum to 710, more than the 600 used bytes, so the node for other used
    // space vanishes and the 700 stays as measured.
    DiskMapNode root = DiskMapTree::make(candidates, storage, nullptr, false, false, DiskMapAccessLevel::unknown,
                                         "Disk", "/", false, {}, {});
    EXPECT_EQ(idsOf(root.children), (std::vector<std::string>{"~/Downloads", "disk://available", "~/Library"}));
    EXPECT_EQ(sizesOf(root.children), (std::vector<std::int64_t>{700, 400, 10}));
    // Two levels down, Library then Caches, lies the item itself. Its node shows the redacted
    // path, while the attached candidate keeps the real one.
    const DiskMapNode& item = root.children[2].children.at(0).children.at(0);
    EXPECT_EQ(item.path, "~/Library/Caches/a");
    ASSERT_NE(item.candidate, nullptr);
    EXPECT_EQ(item.candidate->path, "/home/me/Library/Caches/a");
}

// A scanned root may arrive flat, with a deep folder directly below it. Unless the flag after the
// root path says it is already normalised, the levels between are recreated; with the flag set the
// tree is taken as it is.
TEST(MapTreeMake, RestoresTheScannedHierarchyUnlessNormalised) {
    DiskMapNode flat = folder("/", 10, {folder("/Users/me/Documents", 10)});
    // All 10 bytes are used and scanned, so neither a hidden group nor a free space node joins the
    // single child.
    const StorageSnapshot storage{10, 0};
    DiskMapNode restored = DiskMapTree::make({}, storage, &flat, true, false, DiskMapAccessLevel::full, "Disk", "/",
                                             false, {}, {});
    ASSERT_EQ(restored.children.size(), 1u);
    EXPECT_EQ(restored.children[0].id, "usage:///Users");
    EXPECT_EQ(restored.children[0].children.at(0).id, "usage:///Users/me");

    DiskMapNode kept = DiskMapTree::make({}, storage, &flat, true, false, DiskMapAccessLevel::full, "Disk", "/", true,
                                         {}, {});
    EXPECT_EQ(kept.children.at(0).id, "usage:///Users/me/Documents");
}

}  // namespace
}  // namespace dravik
