/*
 * Pins down how a disk map becomes the Overview's areas, owners and locations. The first tests run
 * the walk alone and look at the raw totals; the next ones feed hand-made lists to the helpers
 * that rank owners, list locations and compare checkpoints. The last two build whole inventories,
 * without a map and with one, and check order and labels. Sizes are chosen so that each expected
 * figure can be added up from the nodes in the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AreaFixtures.h"
#include "StoryFixtures.h"
#include "storage/OverviewStorageInventoryRules.h"
#include "storage/StorageAreaRules.h"

namespace dravik {
namespace {

using test::usersLayout;
using test::mapNode;

using K = OverviewStorageKind;
using test::kGB;



// Runs the walk in its constructor and keeps its three results side by side: bytes by area, by
// owner within an area, and by location within an owner.
struct Tally {
    OverviewKindTotals totals;
    OverviewOwnerTotals owners;
    OverviewLocationTotals locations;

    explicit Tally(const DiskMapNode& root, std::stop_token stop = {}) {
        accumulate(root, totals, owners, locations, usersLayout(), std::move(stop));
    }
    // Looks each level up before using at(), which would throw on a missing key. A result of 0
    // therefore also means that nothing was booked there.
    std::int64_t at(K kind, const std::string& owner, const std::string& root) const {
        const auto k = locations.find(kind);
        if (k == locations.end() || !k->second.contains(owner) || !k->second.at(owner).contains(root)) return 0;
        return k->second.at(owner).at(root);
    }
};

TEST(OverviewInventory, BooksEveryByteOfTheMapOnceAtTheDeepestPlaceThatHoldsIt) {
    // The node's path, ID and name are set apart on purpose: the ID marks it as a roll-up of
    // several folders, so its path names no real place.
    DiskMapNode other = mapNode("/Users/ann/Downloads/Other folders", 7);
    other.id = "usage:///Users/ann/Downloads/.other";
    other.name = "Other folders";
    // Free space, with a child under a personal folder: were the walk to enter it, Downloads would
    // gain 500 bytes.
    DiskMapNode available = mapNode("disk://available", 500, {mapNode("/Users/ann/Downloads/ghost", 500)});
    available.id = "disk://available";
    // The children add up to 607 of the root's 1,000 bytes; the other 393 must not be booked to an
    // area.
    const DiskMapNode root = mapNode(
        "/", 1'000,
        {mapNode("/Users/ann/Documents", 100,
              {mapNode("/Users/ann/Documents/a", 60), mapNode("/Users/ann/Documents/b", 30),
               mapNode("/Users/ann/Documents/empty", 0)}),
         mapNode("/Users/ann/Downloads", 7, {other}), std::move(available)});
    const Tally tally(root);

    // 60 + 30 + the folder's own 10, and the "Other folders" roll-up at its
    // parent without a location; nothing of the root's rest, nothing free.
    EXPECT_EQ(tally.totals, (OverviewKindTotals{{K::personalFiles, 107}}));
    // Both files and the folder's own 10 bytes share one location, the folder below the home, so
    // it holds 60 + 30 + 10.
    EXPECT_EQ(tally.at(K::personalFiles, "Documents", "/Users/ann/Documents"), 100);
    EXPECT_EQ(tally.owners.at(K::personalFiles).at("Downloads"), 7);
    EXPECT_EQ(tally.at(K::personalFiles, "Downloads", "/Users/ann/Downloads"), 0) << "booked without a location";

    // A stop before the walk books nothing.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(Tally(root, stopped.get_token()).totals.empty());
}

TEST(OverviewInventory, SumsSaturateAndRelativePathsHaveNoLocation) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Two children of the largest 64-bit size would overflow a plain sum; the total must stop at
    // that maximum. The relative path "x/y" still counts towards an area and an owner, but gets no
    // location.
    const DiskMapNode root = mapNode("/", most, {mapNode("/Users/ann/a", most), mapNode("/Users/ann/b", most), mapNode("x/y", 5)});
    const Tally tally(root);
    EXPECT_EQ(tally.totals.at(K::personalFiles), most);
    EXPECT_EQ(tally.owners.at(K::system).at("System data"), 5);
    EXPECT_FALSE(tally.locations.contains(K::system));
}

// The label is the last path component, so "/a" becomes "a"; the closing false marks a real
// location, not a remainder.
OverviewStorageOwnerDetail detail(const std::string& path, std::int64_t bytes) {
    return {path.substr(path.find_last_of('/') + 1), path, bytes, false};
}

OverviewStorageOwnerDetail remainderDetail(std::int64_t bytes) { return {"Everything else", "", bytes, true}; }

TEST(OverviewInventory, ListsTheSignificantLocationsAndTheirRest) {
    const std::int64_t MB = 1'000'000;
    const std::vector<OverviewStorageOwnerDetail> big{detail("/a", 60 * kGB),       detail("/b", 30 * kGB),
                                                      detail("/c", 5 * kGB),        detail("/d", 3 * kGB),
                                                      detail("/e", 1'500 * MB),     detail("/f", 500 * MB)};
    // The limit of 4 keeps /a to /d, 98 GB together. The remaining 2 GB are /e and /f, although /e
    // alone, at 1.5 GB, is above 1 % of the owner.
    EXPECT_EQ(listedDetails(big, 100 * kGB, 4),
              (std::vector{big[0], big[1], big[2], big[3], remainderDetail(2 * kGB)}));

    // Small owners: 1 % of 50,000 bytes is 500.
    EXPECT_EQ(listedDetails({detail("/a", 40'000)}, 50'000, 4),
              (std::vector{detail("/a", 40'000), remainderDetail(10'000)}));
    // With no location worth listing there is no remainder either, even though all 50,000 bytes
    // are unaccounted for.
    EXPECT_TRUE(listedDetails({detail("/a", 0)}, 50'000, 4).empty());
    // The ID starts with a null character, so its length is 1 + 9. The string below needs the
    // explicit length, as it would otherwise end at that character and be empty.
    EXPECT_EQ(OverviewStorageOwnerDetail::kRemainderID.size(), 10u);
    EXPECT_EQ(remainderDetail(1).id(), std::string("\0remainder", 10));
}

OverviewStorageOwner owner(std::string name, std::int64_t bytes) { return {std::move(name), bytes, {}, false}; }

TEST(OverviewInventory, RanksOwnersAndFoldsTheRestIntoOne) {
    const std::vector six{owner("a", 50 * kGB), owner("b", 30 * kGB), owner("c", 10 * kGB),
                          owner("d", 5 * kGB),  owner("e", 3 * kGB),  owner("f", 2 * kGB)};
    // The four largest stay; e and f fold into one entry of 3 + 2 = 5 GB, flagged as the
    // remainder.
    EXPECT_EQ(ranked(six, 4), (std::vector{six[0], six[1], six[2], six[3],
                                           OverviewStorageOwner{"Everything else", 5 * kGB, {}, true}}));

    const std::vector five(six.begin(), six.end() - 1);
    EXPECT_EQ(ranked(five, 4), five) << "a single significant leftover stays itself";

    // Each owner holds 1,000 of 200,000 bytes, or 0.5 %, so none is listed by itself, not even up
    // to the limit of 4.
    const std::vector<OverviewStorageOwner> crowd(200, owner("same size", 1'000));
    EXPECT_EQ(ranked(crowd, 4), (std::vector{OverviewStorageOwner{"Everything else", 200'000, {}, true}}));
}

TEST(OverviewInventory, ASoleLocationHoldsAtLeastNinetyFivePercent) {
    // 96 of 100 bytes is enough and 94 is not. A remainder does not qualify even at 100 %, nor
    // does a 96 % location with a second one beside it.
    EXPECT_EQ(OverviewStorageOwner({"o", 100, {detail("/a", 96)}, false}).soleLocation(), detail("/a", 96));
    EXPECT_FALSE(OverviewStorageOwner({"o", 100, {detail("/a", 94)}, false}).soleLocation());
    EXPECT_FALSE(OverviewStorageOwner({"o", 100, {remainderDetail(100)}, false}).soleLocation());
    EXPECT_FALSE(OverviewStorageOwner({"o", 100, {detail("/a", 96), detail("/b", 4)}, false}).soleLocation());
}

// Makes two checkpoints a day apart that differ in their area totals; an absent map stands for a
// checkpoint that recorded none, which is not the same as an empty one.
StorageStoryComparison comparison(std::optional<std::map<std::string, std::int64_t>> older,
                                  std::optional<std::map<std::string, std::int64_t>> newer) {
    StorageStoryComparison c{test::map("older", {}), test::map("newer", {.seconds = 86'400})};
    c.older.overviewKinds = std::move(older);
    c.newer.overviewKinds = std::move(newer);
    return c;
}

TEST(OverviewInventory, ChangesOfAreasComeFromComparableCheckpointsWithAreaTotals) {
    const auto compared = comparison(std::map<std::string, std::int64_t>{{"applications", 10}},
                                     std::map<std::string, std::int64_t>{{"applications", 15}, {"system", 4}});
    ASSERT_TRUE(compared.hasComparableDomains());
    // An area missing from one side counts as 0 there: applications goes from 10 to 15, system
    // from nothing to 4. Areas missing from both still get an entry of 0, which makes nine.
    const auto deltas = categoryDeltas(compared);
    ASSERT_EQ(deltas.size(), 9u);
    for (const auto& [kind, delta] : deltas)
        EXPECT_EQ(delta, kind == K::applications ? 5 : kind == K::system ? 4 : 0) << rawValue(kind);

    // Without totals on the older side no change can be told, so the result is empty instead of
    // nine zeros.
    EXPECT_TRUE(categoryDeltas(comparison(std::nullopt, std::map<std::string, std::int64_t>{{"system", 4}})).empty());
    EXPECT_TRUE(categoryDeltas(std::nullopt).empty());

    OverviewStorageInventory inventory = makeInventory(nullptr, {}, std::nullopt, usersLayout());
    // No delta means not comparable; after applying(), a delta of 0 means compared and unchanged,
    // as for the AI models, which neither checkpoint mentions.
    EXPECT_FALSE(inventory.item(K::applications).delta);
    inventory = applying(std::move(inventory), compared);
    EXPECT_EQ(inventory.item(K::applications).delta, 5);
    EXPECT_EQ(inventory.item(K::aiModels).delta, 0);
}

TEST(OverviewInventory, WithoutAMapListsNineEmptyAreasInTitleOrder) {
    const StorageSnapshot storage{1'000, 400};
    const OverviewStorageInventory inventory = makeInventory(nullptr, storage, std::nullopt, usersLayout());
    EXPECT_EQ(inventory.storage, storage);
    ASSERT_EQ(inventory.items.size(), 9u);
    std::vector<std::string_view> titles;
    for (const auto& item : inventory.items) {
        EXPECT_EQ(item.bytes, 0);
        titles.push_back(title(item.kind));
    }
    // With every area at 0 bytes size cannot order them, so the title does.
    EXPECT_EQ(titles, (std::vector<std::string_view>{"AI models & datasets", "Applications", "Backups & snapshots",
                                                     "Containers & VMs", "Creative media", "Developer tools",
                                                     "Offline & cloud files", "Personal files", "System"}));
    // Each area has an entry even without owners, so looking one up with at() does not throw.
    EXPECT_EQ(inventory.owners.size(), 9u);
    for (const auto& [kind, owners] : inventory.owners) EXPECT_TRUE(owners.empty());

    // A default inventory has no items; item() answers with an empty one of the kind asked for.
    EXPECT_EQ(OverviewStorageInventory{}.item(K::backups), (OverviewStorageItem{K::backups, 0, std::nullopt}));
}

TEST(OverviewInventory, BuildsAreasOwnersAndLabelledLocationsLargestFirst) {
    // The home folder keeps 2 GB of its own beside its children.
    const DiskMapNode root = mapNode(
        "/", 22 * kGB,
        {mapNode("/Users/ann", 21 * kGB,
              {mapNode("/Users/ann/Archive/2019", 4 * kGB), mapNode("/Users/ann/Downloads/x.dmg", 9 * kGB),
               mapNode("/Users/ann/Library/Caches/b", 3 * kGB), mapNode("/Users/ann/Library/Caches/a", 3 * kGB)}),
         mapNode("/Applications/Slack.app", kGB)});

    const OverviewStorageInventory inventory = makeInventory(&root, {}, std::nullopt, usersLayout());
    EXPECT_EQ(inventory.items[0], (OverviewStorageItem{K::personalFiles, 15 * kGB, std::nullopt}));
    EXPECT_EQ(inventory.items[1], (OverviewStorageItem{K::applications, 7 * kGB, std::nullopt}));

    const auto& personal = inventory.owners.at(K::personalFiles);
    ASSERT_EQ(personal.size(), 2u);
    EXPECT_EQ(personal[0].name, "Downloads");
    // The file is booked to the folder directly below the home, as 2019 is to Archive further
    // down.
    EXPECT_EQ(personal[0].details, (std::vector<OverviewStorageOwnerDetail>{
                                       {"Downloads", "/Users/ann/Downloads", 9 * kGB, false}}));
    EXPECT_EQ(personal[1].name, "Other personal files");
    EXPECT_EQ(personal[1].details, (std::vector<OverviewStorageOwnerDetail>{
                                       {"Archive", "/Users/ann/Archive", 4 * kGB, false},
                                       {"Home folder", "/Users/ann", 2 * kGB, false}}));

    const auto& apps = inventory.owners.at(K::applications);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "App caches");
    // The map lists b before a, so the expected order cannot come from the order of the walk.
    EXPECT_EQ(apps[0].details, (std::vector<OverviewStorageOwnerDetail>{
                                   {"a", "/Users/ann/Library/Caches/a", 3 * kGB, false},
                                   {"b", "/Users/ann/Library/Caches/b", 3 * kGB, false}}))
        << "equal sizes by path";
    EXPECT_EQ(apps[1].name, "Installed applications");
}

}  // namespace
}  // namespace dravik
