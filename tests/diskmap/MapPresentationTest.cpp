/*
 * Checks what is derived from a map for display: the breadcrumb, the chart layouts and the
 * candidates belonging to each row. One form of makePresentation takes a finished tree and a
 * selected id. The other takes capacity and an optional scan inventory and builds the tree first.
 * Both start from absolute paths and ids, so most tests fix a small tree and compare ids and paths
 * in order. The last test passes a stopped token to both forms and to folderPath.
 */
#include <gtest/gtest.h>

#include <stop_token>

#include "FakeVolumeInfo.h"
#include "MapFixtures.h"
#include "diskmap/DiskMapPresentationBuilding.h"
#include "diskmap/SunburstLayout.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

using test::folder;
using test::pseudo;

// Keeps the list's order, which the row tests rely on: rows have to follow the order the caller
// gave.
std::vector<std::string> pathsOf(const DiskMapPresentation::CandidateList& list) {
    std::vector<std::string> paths;
    for (const auto& c : list) paths.push_back(c->path);
    return paths;
}

// Takes pointers, unlike the fixture helper of the same name, because the breadcrumb refers to
// nodes and does not hold copies.
std::vector<std::string> idsOf(const std::vector<const DiskMapNode*>& nodes) {
    std::vector<std::string> ids;
    for (const auto* n : nodes) ids.push_back(n->id);
    return ids;
}

// A completed map: /Users (/Users/me with Caches and a file), /Applications,
// the hidden group with a final residual and a held file, and free space.
DiskMapNode completedMap(const std::string& residualName = "Protected by the system") {
    // The sizes add up at the levels that list more than one child: 500 + 200 + 100 + 200 = 1000
    // at the root, 300 + 200 below /Users/me, and 60 + 40 in the hidden group. The residual's name
    // is a parameter because the breadcrumb treats a final residual and one still being scanned
    // differently.
    return pseudo(
        "disk://root", "Disk", 1000,
        {folder("/Users", 500,
                {folder("/Users/me", 500, {folder("/Users/me/Caches", 300, {folder("/Users/me/Caches/a", 300)}),
                                           folder("/Users/me/file.bin", 200)})}),
         folder("/Applications", 200),
         pseudo("disk://hidden", "System-managed space", 100,
                {pseudo("disk://hidden/residual", residualName, 60), pseudo("disk://hidden/held", "Deleted, still open", 40,
                                                                            {pseudo("disk://hidden/held/1-2", "x", 40)})}),
         pseudo("disk://available", "Available space", 200)});
}

DiskMapNode rootAtSlash(DiskMapNode tree) {
    tree.path = "/";
    return tree;
}

// The candidates are deliberately unsorted, and one has an untidy path, to show that rows match by
// normalised path and keep the caller's order. /Users/me gets four of the six; /Users gets five,
// because /Users/meme lies inside it but beside /Users/me.
TEST(MapPresentation, RowsListEligibleCandidatesAtOrInsideThemInCallerOrder) {
    std::vector<ScanCandidate> candidates{
        test::candidate("/Users/me/Caches/a/x", 10),
        test::candidate("/Users/me/./Caches/", 300),
        test::candidate("/Users/me/Caches/a", 20),
        test::candidate("/Users/me/.local/share/Trash/files/old", 5),
        test::candidate("/Users/meme", 1),  // beside /Users/me, not in it
        test::candidate("/Applications/App", 1),
    };
    // Marks the item in the Trash folder, and also the one for /Users/me/Caches/a, which is an
    // ordinary row. The second shows the difference between a Trash item inside a row and one that
    // is the row itself.
    candidates[3].category = ScanCategory::trash;
    candidates[2].category = ScanCategory::trash;

    const DiskMapPresentation p =
        makePresentation(rootAtSlash(completedMap()), candidates, {1000, 200}, DiskMapAccessLevel::full,
                         "usage:///Users/me/Caches");
    EXPECT_EQ(idsOf(p.breadcrumbNodes), (std::vector<std::string>{"disk://root", "usage:///Users", "usage:///Users/me",
                                                                  "usage:///Users/me/Caches"}));
    EXPECT_EQ(p.currentNode->id, "usage:///Users/me/Caches");
    // One layout for each of the four breadcrumb nodes, keyed by node id.
    EXPECT_EQ(p.columnLayouts.size(), 4u);
    EXPECT_EQ(p.columnLayouts.at("disk://root").ringCount(), 1);

    // The row of the folder: every candidate at or inside it; a Trash item
    // inside it is left out of the bulk list, but not as the row's own item.
    EXPECT_EQ(pathsOf(p.candidatesByNodeID.at("usage:///Users/me/Caches")),
              (std::vector<std::string>{"/Users/me/Caches/a/x", "/Users/me/./Caches/", "/Users/me/Caches/a"}));
    EXPECT_EQ(pathsOf(p.bulkCandidatesByNodeID.at("usage:///Users/me/Caches")),
              (std::vector<std::string>{"/Users/me/Caches/a/x", "/Users/me/./Caches/"}));
    EXPECT_EQ(pathsOf(p.candidatesByNodeID.at("usage:///Users/me/Caches/a")),
              (std::vector<std::string>{"/Users/me/Caches/a/x", "/Users/me/Caches/a"}));
    // Here the Trash candidate has the same path as the row, so it stays in the bulk list; one row
    // further up, in Caches, it was left out.
    EXPECT_EQ(pathsOf(p.bulkCandidatesByNodeID.at("usage:///Users/me/Caches/a")),
              (std::vector<std::string>{"/Users/me/Caches/a/x", "/Users/me/Caches/a"}));
    EXPECT_EQ(pathsOf(p.candidatesByNodeID.at("usage:///Users/me")).size(), 4u);
    EXPECT_EQ(pathsOf(p.candidatesByNodeID.at("usage:///Users")).size(), 5u);
    // Of the four candidates in this row, both Trash items drop out, and neither of them is
    // /Users/me itself.
    EXPECT_EQ(pathsOf(p.bulkCandidatesByNodeID.at("usage:///Users/me")),
              (std::vector<std::string>{"/Users/me/Caches/a/x", "/Users/me/./Caches/"}));
    EXPECT_EQ(pathsOf(p.candidatesByNodeID.at("usage:///Applications")),
              (std::vector<std::string>{"/Applications/App"}));
    // Pseudo-nodes get empty rows; rows below the visible columns get none.
    EXPECT_TRUE(p.candidatesByNodeID.at("disk://hidden").empty());
    EXPECT_TRUE(p.bulkCandidatesByNodeID.at("disk://available").empty());
    EXPECT_FALSE(p.candidatesByNodeID.contains("usage:///Users/me/Caches/a/x"));
}

// Four copies of a candidate that would otherwise show up in the row for /Users/me/Caches/a, each
// spoiled in one way: protected, without a recovery method, in the changed state, or with a
// relative path.
TEST(MapPresentation, IneligibleCandidatesAppearInNoRow) {
    std::vector<ScanCandidate> candidates(4, test::candidate("/Users/me/Caches/a", 5));
    candidates[0].safety = SafetyLevel::protected_;
    candidates[1].recovery = RecoveryMethod::none;
    candidates[2].state = CandidateState::changed;
    candidates[3].path = "Users/me/Caches/a";
    const DiskMapPresentation p = makePresentation(rootAtSlash(completedMap()), candidates, {1000, 200},
                                                   DiskMapAccessLevel::full, "usage:///Users/me/Caches");
    for (const auto& [id, list] : p.candidatesByNodeID) EXPECT_TRUE(list.empty()) << id;
    for (const auto& [id, list] : p.bulkCandidatesByNodeID) EXPECT_TRUE(list.empty()) << id;
}

// A plain leaf has nothing to open, so its parent is shown instead. Nodes of the hidden group may
// end the trail even as leaves, except for the residual while it still has its scanning name. An
// id that is not in the tree falls back to the root.
TEST(MapPresentation, BreadcrumbEndsAtTheParentOfAPlainLeaf) {
    struct Case {
        std::string selected;
        std::string residualName;
        std::vector<std::string> breadcrumb;
    };
    const Case cases[] = {
        {"usage:///Users/me/file.bin", "Protected by the system", {"disk://root", "usage:///Users", "usage:///Users/me"}},
        {"disk://hidden/residual", "Protected by the system", {"disk://root", "disk://hidden", "disk://hidden/residual"}},
        {"disk://hidden/residual", "Scanning remaining space", {"disk://root", "disk://hidden"}},
        {"disk://hidden/held/1-2", "Protected by the system", {"disk://root", "disk://hidden", "disk://hidden/held", "disk://hidden/held/1-2"}},
        {"disk://root", "Protected by the system", {"disk://root"}},
        {"usage:///gone", "Protected by the system", {"disk://root"}},
    };
    for (const auto& c : cases) {
        const DiskMapPresentation p =
            makePresentation(rootAtSlash(completedMap(c.residualName)), {}, {1000, 200}, DiskMapAccessLevel::full, c.selected);
        EXPECT_EQ(idsOf(p.breadcrumbNodes), c.breadcrumb) << c.selected;
    }

    // A leaf on show is drawn as one full ring around its own centre.
    const DiskMapPresentation residual = makePresentation(rootAtSlash(completedMap()), {}, {1000, 200},
                                                          DiskMapAccessLevel::full, "disk://hidden/residual");
    // The selected leaf is the centre of its own chart and its single segment as well, running
    // from the start angle to the end angle. A layout made from its children would have been
    // empty.
    EXPECT_EQ(residual.layout.root().id, "disk://hidden/residual");
    ASSERT_EQ(residual.layout.segments().size(), 1u);
    EXPECT_EQ(residual.layout.segments()[0].startRadians, SunburstLayout::startRadians);
    EXPECT_EQ(residual.layout.segments()[0].endRadians, SunburstLayout::endRadians);
    EXPECT_EQ(residual.layout.segments()[0].id(), "disk://hidden/residual");

    // An id without a node gives an empty result, which differs from makePresentation, where an
    // unknown selection shows the root.
    EXPECT_FALSE(folderPath("usage:///nowhere", completedMap()));
}

// A null inventory stands for no scan. Capacity alone then gives the map: 1000 in total less 400
// available leaves 600 of other used space.
TEST(MapPresentation, BuildsTheMapOfCandidatesAloneBeforeAnyScan) {
    StorageVolume volume;
    volume.name = "Computer";
    volume.mountPath = "/";
    const DiskMapPresentation empty =
        makePresentation({}, {1000, 400}, nullptr, DiskMapAccessLevel::unknown, false, volume, {}, {}, "");
    EXPECT_EQ(empty.root->id, "disk://root");
    EXPECT_EQ(empty.root->name, "Computer");
    ASSERT_EQ(empty.root->children.size(), 2u);
    EXPECT_EQ(empty.root->children[0].name, "Other used space");
    EXPECT_EQ(empty.root->children[0].size, 600);
    EXPECT_EQ(empty.root->children[1].name, "Available space");
    // Compared by address: with an empty selection the current node is the root object itself and
    // not a copy of it.
    EXPECT_EQ(empty.currentNode, empty.root.get());
    EXPECT_EQ(empty.layout.segments().size(), 2u);

    // Rows of the candidate map are "~" paths, not places on the volume.
    const DiskMapPresentation alone = makePresentation({test::candidate("/home/me/Caches", 50, "~/Caches")},
                                                       {1000, 400}, nullptr, DiskMapAccessLevel::unknown, false,
                                                       volume, {}, {}, "");
    // at() would throw for a missing key, so this also shows that the row exists and that its list
    // is empty.
    EXPECT_TRUE(alone.candidatesByNodeID.at("~/Caches").empty());
}

// isComplete is true while isFinished is false, so the two flags point in different directions and
// the names show which one counts. Of the 500 used bytes the scan accounts for 300, and the hidden
// group stands for the rest.
TEST(MapPresentation, CompletesAScanByItsFinishedStateNotItsCompleteness) {
    DiskMapInventorySnapshot inventory;
    // /Users/me hangs directly below "/" with no /Users in between; the lookup further down still
    // has to find it.
    inventory.root = folder("/", 300, {folder("/Users/me", 300)});  // flat: restored on the way
    inventory.isComplete = true;
    inventory.isFinished = false;
    inventory.provenance = DiskMapSnapshotProvenance::livePartial;
    StorageVolume volume;
    volume.name = "Disk";
    volume.mountPath = "/";
    test::FakeVolumeInfo volumes;
    // The file system type comes from this fake, so the test does not depend on the volume it runs
    // on.
    volumes.setTypeName("/", "apfs");
    // Captures by reference, so the second call sees the flags changed in between, with the other
    // arguments the same.
    auto build = [&] {
        return makePresentation({}, {1000, 500}, &inventory, DiskMapAccessLevel::full, false, volume,
                                {{ProtectedSpaceArea::spotlight, 100}}, {}, "disk://hidden", {}, volumes);
    };
    DiskMapPresentation scanning = build();
    EXPECT_EQ(idsOf(scanning.breadcrumbNodes), (std::vector<std::string>{"disk://root", "disk://hidden"}));
    EXPECT_EQ(scanning.currentNode->name, "Scanning remaining space");
    EXPECT_EQ(scanning.root->node("/Users/me")->id, "usage:///Users/me");

    inventory.isFinished = true;
    inventory.provenance = DiskMapSnapshotProvenance::validated;
    DiskMapPresentation finished = build();
    EXPECT_EQ(finished.currentNode->name, "System-managed space");
    EXPECT_EQ(finished.currentNode->children.at(0).name, "Protected by the system");
    // The 100 bytes given for Spotlight appear as a child of the residual once the scan is
    // finished.
    EXPECT_EQ(finished.currentNode->children.at(0).children.at(0).id, "disk://hidden/residual/spotlight");
}

// The callback answers true for a candidate to withhold. For the row "/a/", /a/x is withheld and
// dropped, /a/y is not withheld, and "/a/./" is withheld but names the row itself, so it stays.
// The comparison has to normalise both paths, as neither is written plainly.
TEST(MapPresentation, BulkCandidatesKeepWithheldOnlyAsTheRowsOwnItem) {
    // Withholding everything from an empty list has to work too, with no own item to find.
    EXPECT_TRUE(DiskMapPresentation::bulkCandidates({}, folder("/a", 1), [](const ScanCandidate&) { return true; }).empty());
    DiskMapPresentation::CandidateList list{std::make_shared<const ScanCandidate>(test::candidate("/a/x", 1)),
                                            std::make_shared<const ScanCandidate>(test::candidate("/a/./", 1)),
                                            std::make_shared<const ScanCandidate>(test::candidate("/a/y", 1))};
    auto kept = DiskMapPresentation::bulkCandidates(list, folder("/a/", 1),
                                                    [](const ScanCandidate& c) { return c.path != "/a/y"; });
    EXPECT_EQ(pathsOf(kept), (std::vector<std::string>{"/a/./", "/a/y"}));
}

// The token is stopped before the calls, so each of the three has to check it even for an empty or
// tiny input; a partly built result must not come back as if it were whole.
TEST(MapPresentation, StopsWhenCancelled) {
    std::stop_source source;
    source.request_stop();
    StorageVolume volume;
    EXPECT_THROW(makePresentation({}, {10, 1}, nullptr, DiskMapAccessLevel::full, false, volume, {}, {}, "",
                                  source.get_token()),
                 CancellationError);
    EXPECT_THROW(makePresentation(completedMap(), {}, {10, 1}, DiskMapAccessLevel::full, "", source.get_token()),
                 CancellationError);
    EXPECT_THROW(folderPath("disk://root", completedMap(), source.get_token()), CancellationError);
}

}  // namespace
}  // namespace dravik
