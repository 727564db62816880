/*
 * Checks what the storage page would show and what its actions do, without building a widget.
 * Small labelling and sizing functions are run through tables of cases. The presentation tests
 * fill a model, a map state and a page state by hand, turn them into values with show(), and
 * compare the texts and numbers. One inventory cache lives through a whole test, so a changed
 * Story or map has to come with a higher revision before it is seen. The action tests call the
 * page itself and read the recording model for the section, focus, notice and order of calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OverviewFixtures.h"
#include "StoryFixtures.h"
#include "storage/OverviewPage.h"
#include "storage/OverviewPagePresentation.h"

namespace dravik {
namespace {

using test::kGB;
// The smallest change the detail panel reports. DetailAmountShareAndChangeLine expects this value
// and its negative to be shown, and one byte less to be dropped.
constexpr std::int64_t kChange = 134'217'728;

OverviewStorageItem item(OverviewStorageKind kind, std::int64_t bytes, std::optional<std::int64_t> delta = {}) {
    return {kind, bytes, delta};
}

OverviewStorageOwner owner(std::string name, std::int64_t bytes, std::vector<OverviewStorageOwnerDetail> details = {}) {
    return {std::move(name), bytes, std::move(details), false};
}

OverviewStorageOwnerDetail location(std::string label, std::string path, std::int64_t bytes) {
    return {std::move(label), std::move(path), bytes, false};
}

// The nine areas with the given ones first (in that order), the rest empty.
OverviewStorageInventorySnapshot mapped(std::vector<OverviewStorageItem> items, std::string volume = "VOL") {
    OverviewStorageInventorySnapshot snapshot;
    snapshot.volumeID = std::move(volume);
    snapshot.contentRevision = 1;
    // Total first, then available. With a total of 1,000 GB the shares are easy to check: 90 GB is
    // 9% of the disk.
    snapshot.inventory.storage = {1'000 * kGB, 400 * kGB};
    for (const auto& [kind, name] : json::EnumTraits<OverviewStorageKind>::cases) {
        (void)name;
        // Appends a zero item for a kind the caller left out, so no kind is listed twice. Walking
        // the enum's own table keeps the helper complete when a kind is added.
        if (std::none_of(items.begin(), items.end(), [&](const auto& i) { return i.kind == kind; }))
            items.push_back(item(kind, 0));
    }
    snapshot.inventory.items = std::move(items);
    return snapshot;
}

ScanCandidate candidate(std::string path, std::int64_t size) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = std::move(path);
    c.size = size;
    return c;
}

// The page's values over a recording model with no map session (the
// presentation reads none) and engines that measured nothing.
class OverviewPagePresentationTest : public ::testing::Test {
protected:
    // The snapshot pointer is set on a copy of the map state at the time of the call. A test can
    // therefore replace `snapshot` freely, and `map` never holds a pointer to an old one.
    OverviewPagePresentation show(double width = 900, double height = 900) {
        OverviewMapState state = map;
        if (snapshot) state.overviewSnapshot = &*snapshot;
        return present(model, state, containers, page, cache, test::usersLayout(), width, height, now);
    }

    test::RecordingOverviewPort model{nullptr};
    test::RecordingContainerDisks containers;
    OverviewPageState page;
    // Kept between calls of show(), so a test that swaps the snapshot or the Story must also raise
    // map.snapshotRevision or model.revision.
    OverviewInventoryCache cache;
    OverviewMapState map;
    std::optional<OverviewStorageInventorySnapshot> snapshot;
    // A fixed clock one day after the Story begins, which makes the relative dates in the header
    // predictable.
    Date now = test::kStoryStart + 86'400;

    // Two maps of the volume whose totals for `kind` differ by `delta`.
    void storyChanging(OverviewStorageKind kind, std::int64_t delta) {
        // Looks the Story's key up by the enumerator's value, which needs the table to be in
        // enumerator order.
        const std::string key(json::EnumTraits<OverviewStorageKind>::cases[static_cast<std::size_t>(kind)].second);
        auto older = test::map("m1", {.seconds = 0, .volume = "VOL"});
        older.overviewKinds = std::map<std::string, std::int64_t>{{key, 100 * kGB}};
        auto newer = test::map("m2", {.seconds = 3'600, .volume = "VOL"});
        // Starting from 100 GB leaves room for a negative delta without the total dropping below
        // zero.
        newer.overviewKinds = std::map<std::string, std::int64_t>{{key, 100 * kGB + delta}};
        model.story = {older, newer};
        // Without this the cache would go on using the Story it read before.
        ++model.revision;
    }
};

TEST(OverviewPagePieces, PanelSizesFollowThePageAndTheBanner) {
    struct Case {
        double width, height;
        bool banner;
        double detailWidth, panelHeight;
    };
    // The widths fit two fifths of the page within limits: 900 gives 360, 600 would give 240 but
    // is raised to 310, and 1,200 would give 480 but is held at 430. With a banner the height is
    // the page's less 348 (700 gives 352, 900 gives 552). Without one, 900 gives 612, and the
    // short page of 500 gets the minimum of 300.
    for (const Case& c : {Case{900, 700, true, 360, 352}, Case{900, 500, false, 360, 300},
                          Case{600, 900, false, 310, 612}, Case{1'200, 900, true, 430, 552}}) {
        const OverviewPanelSizes sizes = overviewPanelSizes(c.width, c.height, c.banner);
        EXPECT_EQ(sizes.detailWidth, c.detailWidth) << c.width;
        EXPECT_EQ(sizes.height, c.panelHeight) << c.height;
    }
}

TEST(OverviewPagePieces, ShareOfTheDiskLabels) {
    struct Case {
        std::int64_t bytes, total;
        const char* label;
    };
    // A total of zero or less has no share, hence the dash. One byte of 1,000 GB is more than
    // nothing and must not read as 0%, while a true zero does. Halves round up: 5 of 1,000 is 0.5%
    // and becomes 1%, 125 of 1,000 is 12.5% and becomes 13%.
    for (const Case& c : {Case{5, 0, "\u2014"}, Case{5, -3, "\u2014"}, Case{1, 1'000 * kGB, "Under 1% of disk"},
                          Case{0, 1'000, "0% of disk"}, Case{5, 1'000, "1% of disk"}, Case{125, 1'000, "13% of disk"},
                          Case{1'000, 1'000, "100% of disk"}})
        EXPECT_EQ(percentLabel(c.bytes, c.total), c.label) << c.bytes << " of " << c.total;
}

TEST(OverviewPagePieces, EngineDiskImageLabels) {
    struct Case {
        const char* path;
        const char* label;
    };
    // Known image names match whatever their letter case, as docker.QCOW2 and Disk show. An
    // unknown name falls back to the last path component with its case kept, a trailing slash is
    // ignored, and an empty path gets a general label.
    for (const Case& c : {Case{"/Users/ann/.orbstack/data/data.img.raw", "OrbStack disk image"},
                          Case{"/x/data.img", "OrbStack disk image"},
                          Case{"/Users/ann/Library/Containers/Docker.raw", "Docker disk image"},
                          Case{"/x/docker.QCOW2", "Docker disk image"}, Case{"/x/diffdisk", "Virtual-machine disk"},
                          Case{"/x/datadisk", "Virtual-machine disk"}, Case{"/x/Disk", "Virtual-machine disk"},
                          Case{"/x/Rancher.IMG", "Rancher.IMG"}, Case{"/x/images/", "images"},
                          Case{"", "Allocated storage"}})
        EXPECT_EQ(containerLocationLabel(c.path), c.label) << c.path;
}

TEST(OverviewPagePieces, VolumeSymbols) {
    StorageVolume v;
    struct Case {
        bool connected, startup, internal;
        const char* symbol;
    };
    // Being the startup volume or being internal is enough for the internal symbol. A lost
    // connection outranks both.
    for (const Case& c : {Case{true, true, false, "internaldrive"}, Case{true, false, true, "internaldrive"},
                          Case{true, false, false, "externaldrive"}, Case{false, true, true, "externaldrive.badge.xmark"}}) {
        v.isConnected = c.connected;
        v.isStartup = c.startup;
        v.isInternal = c.internal;
        EXPECT_EQ(volumeSymbol(v), c.symbol);
    }
}

TEST_F(OverviewPagePresentationTest, TheBannerNeedsFreshUsableResultsThatRecommendSomething) {
    struct Case {
        bool connected, usable, stale;
        std::int64_t recommended;
        bool shown;
    };
    // The first case meets all the conditions, and each of the others breaks exactly one, so a
    // failure points to the condition that was ignored.
    for (const Case& c : {Case{true, true, false, 3 * kGB, true}, Case{true, true, false, 0, false},
                          Case{true, true, true, 3 * kGB, false}, Case{true, false, false, 3 * kGB, false},
                          Case{false, true, false, 3 * kGB, false}}) {
        model.volume.isConnected = c.connected;
        model.usable = c.usable;
        model.stale = c.stale;
        model.recommended = c.recommended;
        const auto p = show(900, 700);
        // Has to be an assertion that ends the test, since the lines below read through the
        // optional.
        ASSERT_EQ(p.banner.has_value(), c.shown) << c.usable << c.stale << c.recommended;
        if (c.shown) {
            EXPECT_EQ(p.banner->amountRun, "3 GB can be cleared safely");
            // The same height the panel table gives for a page of 900 by 700 with a banner, so the
            // page has made room for it.
            EXPECT_EQ(p.panels.height, 352);
        }
    }
}

TEST_F(OverviewPagePresentationTest, HeaderMapStatusFollowsTheSessionAndTheStory) {
    // Neither the session nor the Story knows a map yet.
    auto p = show();
    EXPECT_EQ(p.mapStatus.lastMappedLabel, "Not mapped yet");
    EXPECT_EQ(p.mapStatus.buttonTitle, "Map storage");
    EXPECT_TRUE(p.mapStatus.showsButton);
    EXPECT_TRUE(p.mapStatus.buttonEnabled);

    // A map checkpoint of the volume: the later of it and the session's date is shown.
    model.story = {test::map("m1", {.seconds = 0, .volume = "VOL"}), test::point("r1", 3'600, 500 * kGB)};
    ++model.revision;
    p = show();
    EXPECT_EQ(p.mapStatus.buttonTitle, "Map again");
    // The map was made at second 0 and the clock stands at 86,400, which is one day. The other
    // point, at 3,600, would give 23 hours, so it doesn't count as a map.
    EXPECT_EQ(p.mapStatus.lastMappedLabel, "Mapped 1 day ago");
    // Thirty seconds ago is later than the checkpoint, so the session's date wins.
    map.lastMappedAt = now - 30;
    p = show();
    EXPECT_EQ(p.mapStatus.lastMappedLabel, "Mapped just now");

    // A running scan replaces the button with the progress, which is passed on unchanged.
    map.isScanning = true;
    map.progress = DiskMapScanProgress{3, 10, 5 * kGB, 0.3};
    p = show();
    EXPECT_TRUE(p.mapStatus.isMapping);
    EXPECT_FALSE(p.mapStatus.showsButton);
    EXPECT_EQ(p.mapStatus.progressTitle, "Mapping storage");
    EXPECT_EQ(p.mapStatus.progress, map.progress);
}

TEST_F(OverviewPagePresentationTest, ADisconnectedVolumeShowsTheHeaderAndTheReconnectMessageOnly) {
    model.volume.isConnected = false;
    model.volume.name = "Archive";
    // Usable results with 3 GB to recommend would bring up the banner on a connected volume, so
    // its absence below is due to the connection.
    model.usable = true;
    model.recommended = 3 * kGB;
    const auto p = show();
    ASSERT_TRUE(p.disconnected);
    EXPECT_EQ(p.disconnected->title, "Reconnect Archive");
    EXPECT_EQ(p.disconnected->symbol, "externaldrive.badge.exclamationmark");
    EXPECT_FALSE(p.mapStatus.buttonEnabled);
    EXPECT_FALSE(p.banner);
    EXPECT_TRUE(p.list.rows.empty());
}

TEST_F(OverviewPagePresentationTest, SummaryReadsTheMapStorageAndNeverShowsNegativeUse) {
    auto p = show();
    EXPECT_EQ(p.summary.symbol, "internaldrive");
    EXPECT_EQ(p.summary.name, "Computer");
    // These figures come from the model's volume, as the map state has no storage of its own yet.
    EXPECT_EQ(p.summary.figures, "1 TB total  \u00b7  800 GB free");
    EXPECT_EQ(p.summary.usedLabel, "200 GB used");
    // Without a map the areas are the map-less nine, empty, in title order.
    ASSERT_EQ(p.summary.items.size(), 9u);
    EXPECT_EQ(p.summary.items.front().kind, OverviewStorageKind::aiModels);

    // The map's figures take over from the volume's. 100 GB less 120 GB free would be 20 GB below
    // zero, so the used amount stops at zero while the two figures are printed as they are.
    map.storage = StorageSnapshot{100 * kGB, 120 * kGB};
    p = show();
    EXPECT_EQ(p.summary.usedLabel, "Zero KB used");
    EXPECT_EQ(p.summary.figures, "100 GB total  \u00b7  120 GB free");
}

TEST_F(OverviewPagePresentationTest, TheInventoryIsTheSelectedVolumesMapWithTheStorysChangeApplied) {
    snapshot = mapped({item(OverviewStorageKind::applications, 40 * kGB), item(OverviewStorageKind::system, 30 * kGB)});
    auto older = test::map("m1", {.seconds = 0, .volume = "VOL"});
    older.overviewKinds = std::map<std::string, std::int64_t>{{"applications", 38 * kGB}};
    auto newer = test::map("m2", {.seconds = 3'600, .volume = "VOL"});
    newer.overviewKinds = std::map<std::string, std::int64_t>{{"applications", 40 * kGB}, {"system", 30 * kGB}};
    model.story = {older, newer};
    ++model.revision;
    auto p = show();
    ASSERT_EQ(p.list.rows.size(), 2u);
    // 40 GB now less 38 GB in the older map.
    EXPECT_EQ(p.list.rows[0].delta, 2 * kGB);
    // The older map has no entry for System, which counts as zero, so its whole 30 GB is the
    // change.
    EXPECT_EQ(p.list.rows[1].delta, 30 * kGB);
    EXPECT_TRUE(p.list.showsChange);
    // The longest bar belongs to the largest row, here Applications with 40 GB.
    EXPECT_EQ(p.list.fullBarBytes, 40 * kGB);

    // Kept per map and Story: re-presenting after another change builds no analysis.
    const int reads = model.analysisReads;
    // The recommendation changes but neither revision does, so the two calls below must be served
    // from the cache.
    model.recommended = 5;
    show();
    show();
    EXPECT_EQ(model.analysisReads, reads);
    ++model.revision;
    show();
    // A higher Story revision costs one new read of the analysis.
    EXPECT_EQ(model.analysisReads, reads + 1);

    // A map of another volume is not this volume's: the map-less areas.
    snapshot = mapped({item(OverviewStorageKind::applications, 40 * kGB)}, "OTHER");
    // The map is part of the cache's key, so the swapped snapshot needs its own revision step to
    // be noticed.
    ++map.snapshotRevision;
    p = show();
    EXPECT_TRUE(p.list.rows.empty());
    // The selection is still the default, Containers & VMs, which is empty without a map.
    EXPECT_EQ(p.detail.amount, "None found");
}

TEST_F(OverviewPagePresentationTest, AreaListWhileMappingAndAfter) {
    snapshot = mapped({item(OverviewStorageKind::system, 90 * kGB), item(OverviewStorageKind::personalFiles, 20 * kGB),
                       item(OverviewStorageKind::applications, 10 * kGB)});
    map.isScanning = true;
    auto p = show();
    // During the scan the six empty areas are listed too. Afterwards only the three with bytes
    // remain.
    EXPECT_EQ(p.list.rows.size(), 9u);
    EXPECT_TRUE(p.list.isMeasuring);
    EXPECT_EQ(p.list.fullBarBytes, 20 * kGB);  // System is left out of the scale
    EXPECT_FALSE(p.list.showsChange);

    map.isScanning = false;
    p = show();
    EXPECT_EQ(p.list.rows.size(), 3u);
    // Once the scan is over System counts again, and its 90 GB set the scale.
    EXPECT_EQ(p.list.fullBarBytes, 90 * kGB);

    // Every row empty: bars stay empty.
    snapshot = mapped({});
    ++map.snapshotRevision;
    map.isScanning = true;
    // The scale is one and not zero, so dividing a row's 0 bytes by it gives 0.
    EXPECT_EQ(show().list.fullBarBytes, 1);
}

TEST_F(OverviewPagePresentationTest, DetailAmountShareAndChangeLine) {
    struct Case {
        OverviewStorageKind selection;
        std::int64_t bytes;
        std::optional<std::int64_t> delta;
        bool scanning;
        const char* amount;
        const char* share;
        std::optional<std::int64_t> change;
        bool updating;
        const char* emptyOwners;
    };
    const auto sys = OverviewStorageKind::system;
    const auto apps = OverviewStorageKind::applications;
    for (const Case& c : {
             // Nothing was measured and nothing is running. The blank share is a single space, not
             // an empty text.
             Case{apps, 0, {}, false, "None found", " ", {}, false, "Run a storage scan to map this category."},
             Case{apps, 0, {}, true, "Measuring\u2026", " ", {}, true, "Details will appear as the map completes."},
             Case{sys, 90 * kGB, {}, true, "Measuring\u2026", " ", {}, true, "Details will appear as the map completes."},
             Case{sys, 90 * kGB, {}, false, "90 GB", "9% of disk", {}, false, "Run a storage scan to map this category."},
             Case{apps, 10 * kGB, kChange, false, "10 GB", "1% of disk", kChange, false, ""},
             Case{apps, 10 * kGB, -kChange, true, "10 GB", "1% of disk", -kChange, false, ""},
             Case{apps, 10 * kGB, kChange - 1, true, "10 GB", "1% of disk", {}, true, ""},
             Case{apps, 10 * kGB, kChange - 1, false, "10 GB", "1% of disk", {}, false, ""},
         }) {
        snapshot = mapped({item(c.selection, c.bytes)});
        // The cases with a delta also get an owner, which is why they expect no text for an empty
        // owner box.
        if (c.bytes > 0 && c.delta) snapshot->inventory.owners[c.selection] = {owner("Slack", c.bytes)};
        ++map.snapshotRevision;
        // A case without a delta still gets two maps, but with equal totals, so there is no change
        // to report.
        storyChanging(c.selection, c.delta.value_or(0));
        map.isScanning = c.scanning;
        page.selection = c.selection;
        const auto p = show();
        SCOPED_TRACE(testing::Message() << title(c.selection) << " " << c.bytes << " scanning " << c.scanning);
        EXPECT_EQ(p.detail.amount, c.amount);
        EXPECT_EQ(p.detail.share, c.share);
        EXPECT_EQ(p.detail.change, c.change);
        EXPECT_EQ(p.detail.showsUpdatingNote, c.updating);
        EXPECT_EQ(p.detail.emptyOwnersText, c.emptyOwners);
    }
}

TEST_F(OverviewPagePresentationTest, TheOwnerBoxShowsTheRankedOwners) {
    auto s = mapped({item(OverviewStorageKind::developerTools, 100 * kGB)});
    // Six owners go in and the first four keep their rows. E and F, 3 GB and 2 GB, are gathered in
    // the last one.
    s.inventory.owners[OverviewStorageKind::developerTools] = {owner("A", 50 * kGB), owner("B", 30 * kGB),
                                                               owner("C", 10 * kGB), owner("D", 5 * kGB),
                                                               owner("E", 3 * kGB), owner("F", 2 * kGB)};
    snapshot = s;
    page.selection = OverviewStorageKind::developerTools;
    // An owner is identified by its name here, and the panel receives the set of unfolded owners
    // as it is.
    page.expandedOwnerIDs = {"B"};
    const auto p = show();
    EXPECT_EQ(p.detail.ownersTitle, "Developer storage");
    std::vector<std::string> names;
    for (const auto& o : p.detail.owners) names.push_back(o.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "Everything else"}));
    EXPECT_EQ(p.detail.expandedOwnerIDs, page.expandedOwnerIDs);
}

TEST_F(OverviewPagePresentationTest, CleanableBytesPerAreaAndTheNextStep) {
    snapshot = mapped({item(OverviewStorageKind::developerTools, 10 * kGB),
                       item(OverviewStorageKind::personalFiles, 5 * kGB),
                       item(OverviewStorageKind::containers, 4 * kGB)});
    model.usable = true;
    // The path decides the area. The Cargo cache (2 GB) and node_modules (1 GB) make 3 GB for
    // developer tools, the disk image in Downloads makes 3 GB for personal files, and the Docker
    // cache makes 7 GB for containers. That last figure exceeds the 4 GB the map gives the area,
    // so cleanable bytes are not capped by the area's size.
    model.selection = {candidate("/Users/ann/.cargo/registry/cache", 2 * kGB),
                       candidate("/Users/ann/Projects/site/node_modules", 1 * kGB),
                       candidate("/Users/ann/Downloads/setup.dmg", 3 * kGB),
                       candidate("/Users/ann/.docker/cache", 7 * kGB)};
    struct Case {
        OverviewStorageKind selection;
        bool stale;
        std::int64_t cleanable;
        OverviewNextStep::Action action;
        const char* title;
        const char* symbol;
    };
    // Cleanable bytes lead to Cleanup, except for containers, which have a page of their own. With
    // nothing cleanable, or with stale results that count as nothing, the step falls back to
    // Explore.
    for (const Case& c : {
             Case{OverviewStorageKind::developerTools, false, 3 * kGB, OverviewNextStep::Action::openCleanup,
                  "See 3 GB in Cleanup", "arrow.right"},
             Case{OverviewStorageKind::personalFiles, false, 3 * kGB, OverviewNextStep::Action::openCleanup,
                  "See 3 GB in Cleanup", "arrow.right"},
             Case{OverviewStorageKind::containers, false, 7 * kGB, OverviewNextStep::Action::openContainers,
                  "Open Containers & VMs", "arrow.right"},
             Case{OverviewStorageKind::applications, false, 0, OverviewNextStep::Action::openInExplore,
                  "Open in Explore", "arrow.up.right.square"},
             Case{OverviewStorageKind::developerTools, true, 0, OverviewNextStep::Action::openInExplore,
                  "Open in Explore", "arrow.up.right.square"},
         }) {
        model.stale = c.stale;
        page.selection = c.selection;
        const auto p = show();
        SCOPED_TRACE(title(c.selection));
        EXPECT_EQ(p.detail.cleanableBytes, c.cleanable);
        EXPECT_EQ(p.detail.nextStep.action, c.action);
        EXPECT_EQ(p.detail.nextStep.title, c.title);
        EXPECT_EQ(p.detail.nextStep.symbol, c.symbol);
        EXPECT_EQ(p.detail.nextStep.idealSize, c.action != OverviewNextStep::Action::openInExplore);
    }
    // Unusable results have the same effect as stale ones, even though the candidates are still
    // there.
    model.usable = false;
    model.stale = false;
    page.selection = OverviewStorageKind::developerTools;
    EXPECT_EQ(show().detail.nextStep.action, OverviewNextStep::Action::openInExplore);
}

// The Containers & VMs area shows the container model's figure over the
// map's, and follows it when it changes.
TEST_F(OverviewPagePresentationTest, ContainersShowTheContainerModelsFigure) {
    snapshot = mapped({item(OverviewStorageKind::containers, 2 * kGB)});
    // The map knows an owner the container model doesn't, so the test can tell adding from
    // replacing.
    snapshot->inventory.owners[OverviewStorageKind::containers] = {owner("Lima", 2 * kGB)};
    page.selection = OverviewStorageKind::containers;
    VirtualStorageGroup docker;
    docker.name = "Docker Desktop";
    docker.bytes = 5 * kGB;
    docker.places = {{"", {"/Users/ann/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw"}, 5 * kGB}};
    containers.figure = {{docker}, 5 * kGB};

    const auto p = show();
    // Docker's 5 GB from the container model plus Lima's 2 GB from the map. The larger owner comes
    // first.
    EXPECT_EQ(p.detail.amount, "7 GB");
    ASSERT_EQ(p.detail.owners.size(), 2u);
    EXPECT_EQ(p.detail.owners[0].name, "Docker Desktop");
    EXPECT_EQ(p.detail.owners[0].details.at(0).label, "Docker disk image");
    EXPECT_EQ(p.detail.owners[1].name, "Lima");

    // No revision is raised here, so the container figure has to be read anew on each presentation
    // and not kept with the inventory.
    containers.figure = {};
    EXPECT_EQ(show().detail.amount, "2 GB");
}

// --- Actions ----------------------------------------------------------------------------

class OverviewPageActionsTest : public ::testing::Test {
protected:
    // The page is never shown in these tests, so no map runs and the selection starts at
    // Containers & VMs.
    test::ScriptedMapSession map;
    std::shared_ptr<test::RecordingOverviewPort> model = std::make_shared<test::RecordingOverviewPort>(map.session);
    std::shared_ptr<test::RecordingContainerDisks> engines = std::make_shared<test::RecordingContainerDisks>();
    OverviewPage page{model, engines, test::usersLayout()};
};

TEST_F(OverviewPageActionsTest, MakeRoomAsksForTheClampedGoalThenOpensIt) {
    struct Case {
        std::int64_t goal, requested;
    };
    // Goals are held between 1 GB and 250 GB: 400 MB is raised, 300 GB is lowered, and 5 GB passes
    // unchanged.
    for (const Case& c : {Case{400'000'000, 1'000'000'000}, Case{300'000'000'000, 250'000'000'000},
                          Case{5'000'000'000, 5'000'000'000}}) {
        model->calls.clear();
        page.makeRoom(c.goal);
        EXPECT_EQ(model->makeRoomTarget, c.requested);
        EXPECT_EQ(model->section, AppSection::makeRoom);
        // The goal is set before the section changes, so the section that opens already finds it.
        EXPECT_EQ(model->calls, (std::vector<std::string>{"target", "section"}));
    }
    page.openStory();
    EXPECT_EQ(model->surface, HistorySurface::storageStory);
    EXPECT_EQ(model->section, AppSection::history);
    page.performNextStep(OverviewNextStep::Action::openCleanup);
    EXPECT_EQ(model->section, AppSection::clean);
}

TEST_F(OverviewPageActionsTest, SelectingAnAreaFoldsItsOwnersAndTogglingTwiceRestores) {
    page.toggleOwner("Slack");
    page.toggleOwner("Xcode");
    // The second toggle folds Xcode again and must leave Slack alone.
    page.toggleOwner("Xcode");
    EXPECT_EQ(page.state().expandedOwnerIDs, std::set<std::string>{"Slack"});
    page.select(OverviewStorageKind::containers);  // the same area
    EXPECT_EQ(page.state().expandedOwnerIDs, std::set<std::string>{"Slack"});
    // Unfolded owners belong to one area, so moving to another starts with them folded.
    page.select(OverviewStorageKind::applications);
    EXPECT_EQ(page.state().selection, OverviewStorageKind::applications);
    EXPECT_TRUE(page.state().expandedOwnerIDs.empty());
}

TEST_F(OverviewPageActionsTest, OpeningOwnersLeadsToExploreOrToTheContainersPage) {
    // Any area but Containers & VMs: Explore on the location.
    page.select(OverviewStorageKind::personalFiles);
    page.open(owner("Downloads", 4 * kGB), location("Downloads", "/Users/ann/Downloads", 4 * kGB));
    EXPECT_EQ(model->focus, "/Users/ann/Downloads");
    EXPECT_EQ(model->section, AppSection::explore);
    EXPECT_EQ(model->notice, "Opened Downloads in Explore.");
    // Explore gets its location before it opens, and the notice comes last.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"focus", "section", "notice"}));

    page.select(OverviewStorageKind::containers);
    engines->known = {test::RecordingContainerDisks::named("OrbStack"),
                      test::RecordingContainerDisks::named("Docker Desktop")};
    // OrbStack is on display, so opening a Docker Desktop owner means asking the engines to
    // switch.
    engines->shown = engines->known[0];
    const auto docker = owner("Docker Desktop", 5 * kGB);
    const auto disk = location("Docker disk image", "/u/Docker.raw", 5 * kGB);
    struct Case {
        bool refuses;
        std::optional<std::string> status;
        std::string ownerName;
        std::string notice;
    };
    // A switch that succeeds gives the plain notice. A refused one explains itself: with a status
    // the shown engine is busy, without one it was started by Dravik and has to be stopped.
    // Vagrant is not a known engine, so no switch is tried and the refusal doesn't matter.
    for (const Case& c : {
             Case{false, {}, "Docker Desktop", "Opened Docker Desktop container storage."},
             Case{true, "Cleaning", "Docker Desktop",
                  "Opened container storage on OrbStack, which is busy. Switch to Docker Desktop there when it\u2019s "
                  "done."},
             Case{true, {}, "Docker Desktop",
                  "Opened container storage on OrbStack, which Dravik started. Stop OrbStack there to switch to Docker "
                  "Desktop."},
             Case{true, {}, "Vagrant", "Opened Vagrant container storage."},
         }) {
        // Puts OrbStack back on display, so a switch in one case can't affect the next.
        engines->shown = engines->known[0];
        engines->refuses = c.refuses;
        engines->working = c.status;
        // Cleared so that the section expected below must come from this case.
        model->section.reset();
        page.open(owner(c.ownerName, 5 * kGB), disk);
        EXPECT_EQ(model->section, AppSection::containers);
        EXPECT_EQ(model->notice, c.notice);
    }
    // Three requests for four cases: the refused ones were made too, and Vagrant's never was.
    EXPECT_EQ(engines->selected, (std::vector<std::string>{"Docker Desktop", "Docker Desktop", "Docker Desktop"}));
    (void)docker;
}

TEST_F(OverviewPageActionsTest, OpenTheSelectedAreaInExploreOrOnTheContainersPage) {
    // No map was made, so the area has no location to focus on.
    page.select(OverviewStorageKind::applications);
    model->notice = "Earlier notice";
    page.openSelectedCategory();  // no owners: no focus, notice cleared
    EXPECT_EQ(model->section, AppSection::explore);
    EXPECT_EQ(model->focus, std::nullopt);
    EXPECT_EQ(model->notice, std::nullopt);

    page.select(OverviewStorageKind::containers);
    // Drops the calls made so far, so the list below proves that this step sets neither a focus
    // nor a notice.
    model->calls.clear();
    page.performNextStep(OverviewNextStep::Action::openContainers);
    EXPECT_EQ(model->section, AppSection::containers);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"section"}));
}

}  // namespace
}  // namespace dravik
