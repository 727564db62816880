// The container cleanup review and the disk breakdown bar, from plans and
// breakdowns built as the model builds them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "containers/ContainerCleanupReviewPresentation.h"
#include "containers/ContainerDiskBreakdownBarPresentation.h"
#include "containers/ContainerModelHarness.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

using Review = ContainerCleanupReviewPresentation;
using Kind = ContainerDiskBreakdown::Kind;
using Strings = std::vector<std::string>;
constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t GB = 1'000'000'000;
// The expected texts below spell out Docker Desktop, so this position in allCases has to stay that
// engine. Reordering the list breaks the wording checks here even when the presentation is
// unchanged.
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];

// Expected texts take their sizes from the shared formatter, so a test pins the sentence around a
// number and not the way the number itself is written.
std::string size(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// Every tag points at m0 while the manifests count up from m0, so repository("tools", 2, 3) has
// two names for one manifest and two manifests without a tag. The single layer is named after the
// repository, so two repositories share nothing until a test overwrites their layers.
RegistryRepository repository(const std::string& name, int tags, int manifests) {
    RegistryRepository r;
    r.name = name;
    for (int i = 0; i < tags; ++i) r.tags["t" + std::to_string(i)] = "m0";
    for (int i = 0; i < manifests; ++i) r.manifests.insert("m" + std::to_string(i));
    r.layers = {"layer-" + name};
    return r;
}

// Blob sizes are keyed by the layer names that repository() makes, 1 MB apiece, so a freed-space
// estimate can be read as the number of layers that would go.
RegistryInventory registry(const std::string& name, const std::string& volume, std::vector<RegistryRepository> repos) {
    RegistryInventory r;
    r.container = test::containerOn(name, volume, true);
    r.volume = volume;
    r.repositories = std::move(repos);
    for (const auto& repo : r.repositories) r.blobBytes["layer-" + repo.name] = MB;
    return r;
}

// What the user ticked, in the terms the plan's constructor takes. A default Picks chooses nothing
// and the setters chain, so a test names just the parts it is about.
struct Picks {
    std::map<std::string, std::set<std::string>> repositories;
    bool images = false, buildCache = false;
    std::set<std::string> volumes;
    bool returnSpace = false;
    std::int64_t emptySpace = 0;

    // The comma operator runs the assignment and then yields *this. With Picks() the reference
    // points at a temporary that ends with the full expression, so keep a copy, as the case table
    // further down does, and not the reference.
    Picks& repos(std::map<std::string, std::set<std::string>> r) { return repositories = std::move(r), *this; }
    Picks& withImages() { return images = true, *this; }
    Picks& withBuildCache() { return buildCache = true, *this; }
    Picks& vols(std::set<std::string> v) { return volumes = std::move(v), *this; }
    // Zero bytes asks for the space back without naming an amount, which gives another title than
    // a known amount such as 2 GB.
    Picks& space(std::int64_t bytes = 0) { return returnSpace = true, emptySpace = bytes, *this; }
};

class ContainerCleanupReviewPresentationTest : public ::testing::Test {
protected:
    // Declared ahead of the snapshot because the snapshot's initializer uses the clock, and
    // members are built in declaration order.
    test::ManualClock clock;
    ContainerStorageSnapshot s = test::snapshotOf(kDocker, clock);

    // Reads s at the moment of the call, so a test sets up the snapshot first and calls this again
    // after changing it.
    ContainerCleanupPlan plan(const Picks& picks) const {
        return ContainerCleanupPlan(s, picks.repositories, picks.images, picks.buildCache, picks.volumes,
                                    picks.returnSpace, picks.emptySpace, clock);
    }
};

TEST_F(ContainerCleanupReviewPresentationTest, APlanThatOnlyReturnsSpaceIsConfirmedWithOnePress) {
    // The three flags are, in order, whether OrbStack is to be stopped again afterwards, whether
    // the user ticked the acknowledgement, and whether the model is already working.
    const auto p = Review::make(plan(Picks().space(2 * GB)), false, false, false);
    EXPECT_EQ(p.icon, "arrow.uturn.backward");
    EXPECT_EQ(p.iconTint, Review::IconTint::accentDeep);
    EXPECT_EQ(p.title, "Return empty space to your computer");
    EXPECT_EQ(p.subtitle, "Docker Desktop \u00b7 This computer");
    EXPECT_FALSE(p.acknowledgement);
    // The middle flag is false here and true for the plan that deletes; the last one says whether
    // the button can be pressed. It is on without an acknowledgement because nothing is deleted.
    EXPECT_EQ(p.confirm, (Review::Confirm{"Return space", false, true}));
    // Blocks the plan doesn't ask for are unset, or an empty list for the registries, rather than
    // present with zero counts.
    EXPECT_FALSE(p.registries.size() || p.estimate || p.images || p.volumes || p.buildCache || p.orbStack);
    ASSERT_TRUE(p.emptySpace);
    EXPECT_EQ(p.emptySpace->title, "Return " + size(2 * GB) + " of empty space to your computer");
    EXPECT_EQ(p.emptySpace->text,
              "Docker Desktop hands back space it already freed. No files inside change. It can take a few minutes.");
    // A confirmation while the model works would be dropped: the button says so by being off.
    EXPECT_FALSE(Review::make(plan(Picks().space(2 * GB)), false, false, true).confirm.enabled);
}

TEST_F(ContainerCleanupReviewPresentationTest, DeletingNeedsTheAcknowledgementAndNoWorkRunning) {
    s.buildCacheBytes = MB;
    // One plan serves the whole table below: the acknowledgement and the running work are
    // arguments of make and no part of the plan.
    const auto deleting = plan(Picks().withBuildCache());
    const auto p = Review::make(deleting, false, false, false);
    EXPECT_EQ(p.icon, "shippingbox");
    EXPECT_EQ(p.iconTint, Review::IconTint::red);
    EXPECT_EQ(p.title, "Review container cleanup");
    EXPECT_EQ(p.subtitle, "Docker Desktop \u00b7 This computer \u00b7 permanent");
    EXPECT_EQ(p.acknowledgement, std::optional<std::string>("I understand this permanently deletes this container "
                                                            "data. It can\u2019t be recovered from Trash."));
    struct Case {
        bool acknowledged, working, enabled;
    };
    // The four combinations of the two flags. The button is on for just one of them, acknowledged
    // with no work running; its label and its permanent mark stay the same in the others.
    for (const auto& c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false},
                          Case{false, true, false}}) {
        const auto confirm = Review::make(deleting, false, c.acknowledged, c.working).confirm;
        EXPECT_EQ(confirm, (Review::Confirm{"Delete permanently", true, c.enabled}))
            << c.acknowledged << " " << c.working;
    }
}

TEST_F(ContainerCleanupReviewPresentationTest, RegistryBlocksShowOnlyTheChosenRepositories) {
    s.registries = {registry("registry", "regdata",
                             {repository("app", 1, 1), repository("tools", 2, 3), repository("kept", 1, 1)}),
                    registry("mirror", "mirrordata", {repository("other", 1, 1)})};
    // The picks are keyed by the container's id and not by its name, so the test reads the id back
    // from the snapshot it built.
    const std::string id = s.registries[0].container.id;
    // Left out on purpose are the repository kept in the same registry and the whole mirror
    // registry; neither may show up in the blocks.
    const auto p = Review::make(plan(Picks().repos({{id, {"app", "tools"}}})), false, false, false);
    ASSERT_EQ(p.registries.size(), 1u);
    EXPECT_EQ(p.registries[0].id, id);
    EXPECT_EQ(p.registries[0].name, "registry");
    // The version count comes from the tags and the manifest count from the manifests, each with
    // its own plural: app has 1 and 1, tools has 2 and 3.
    EXPECT_EQ(p.registries[0].repositories,
              (std::vector<Review::Card>{{"app", "All 1 version \u00b7 1 manifest", ""},
                                         {"tools", "All 2 versions \u00b7 3 manifests", ""}}));
    ASSERT_TRUE(p.estimate);
    EXPECT_EQ(p.estimate->symbol, "info.circle");
    // The layers of app and tools are 1 MB each and no unchosen repository uses them, so 2 MB
    // could go.
    EXPECT_EQ(p.estimate->title, "About " + size(2 * MB) + " could be freed");

    // Every layer shared: an estimate of nothing still shows.
    s.registries[0].repositories[1].layers = {"layer-kept"};
    // The app repository now uses the layer of kept, which isn't chosen. Removing app therefore
    // frees 0 bytes instead of the 1 MB its own layer would have given.
    s.registries[0].repositories[0].layers = {"layer-kept"};
    const auto none = Review::make(plan(Picks().repos({{id, {"app"}}})), false, false, false);
    ASSERT_TRUE(none.estimate);
    EXPECT_EQ(none.estimate->title, "About " + size(0) + " could be freed");
}

TEST_F(ContainerCleanupReviewPresentationTest, ImagesVolumesAndTheBuildCacheAreCountedAndWarned) {
    // The second image has no tags, so its row keeps the id and shows an empty name.
    s.images = {{"sha256:one", {"web:1", "web:latest"}, MB, 0, MB}, {"sha256:two", {}, MB, 0, MB}};
    s.buildCacheBytes = 3 * MB;
    // A name of 64 hexadecimal digits is what Docker gives a volume created without a name; the
    // review shows such a volume by its first eight characters.
    s.volumes = {{"pgdata", 4 * MB, {}, {}}, {std::string(64, 'a'), 2 * MB, {}, {}}};
    // Both containers use pgdata. The one that has to be stopped first and the one already stopped
    // are worded differently in the volume's detail.
    s.containers = {test::containerOn("api", "pgdata", false, true), test::containerOn("db", "pgdata", false)};

    auto p = Review::make(plan(Picks().withImages().withBuildCache().vols({"pgdata"})), false, false, false);
    ASSERT_TRUE(p.images);
    EXPECT_EQ(p.images->title, "Remove 2 unused images");
    EXPECT_EQ(p.images->images, (std::vector<Review::Image>{{"sha256:one", "web:1, web:latest"}, {"sha256:two", ""}}));
    EXPECT_EQ(p.images->note, "Each image goes with every name shown for it. Images that become used are skipped.");
    ASSERT_TRUE(p.volumes);
    EXPECT_EQ(p.volumes->title, "Delete 1 volume and its data (" + size(4 * MB) + ")");
    EXPECT_EQ(p.volumes->volumes, (std::vector<Review::Card>{
                                      {"pgdata", "Stops and removes api \u00b7 removes stopped db", size(4 * MB)}}));
    EXPECT_EQ(p.volumes->warning, "Databases and other files in it can\u2019t be recovered. Running containers are "
                                  "stopped first, so apps that use them stop working.");
    ASSERT_TRUE(p.buildCache);
    // The amount reads "at least" while images and a volume go in the same plan. With the build
    // cache as the sole pick, further down, the same 3 MB is given as exact.
    EXPECT_EQ(p.buildCache->title, "Clear the build cache (at least " + size(3 * MB) + ")");

    s.images.pop_back();
    // With just a stopped container left, the warning drops its sentence about running containers
    // being stopped first.
    s.containers = {test::containerOn("db", "pgdata", false)};
    p = Review::make(plan(Picks().withImages().vols({"pgdata", std::string(64, 'a')})), false,
                     false, false);
    EXPECT_EQ(p.images->title, "Remove 1 unused image");
    // The title sums the chosen volumes, 4 MB and 2 MB, and switches to the plural along with
    // "their data" and "in them".
    EXPECT_EQ(p.volumes->title, "Delete 2 volumes and their data (" + size(6 * MB) + ")");
    // The unnamed volume is the second card although its name sorts first in the set of picks, so
    // the cards don't follow the order of the set.
    EXPECT_EQ(p.volumes->volumes[1].title, "Unnamed volume aaaaaaaa");
    EXPECT_EQ(p.volumes->volumes[1].detail, "Not used by any container");
    EXPECT_EQ(p.volumes->warning, "Databases and other files in them can\u2019t be recovered.");
    // The snapshot still holds 3 MB of build cache; the block is missing because this plan didn't
    // pick it.
    EXPECT_FALSE(p.buildCache);

    p = Review::make(plan(Picks().withBuildCache()), false, false, false);
    EXPECT_EQ(p.buildCache->title, "Clear the build cache (" + size(3 * MB) + ")");
    EXPECT_EQ(p.buildCache->text,
              "The next build of each image starts without cache and takes longer. Cache a running build is using "
              "stays.");
}

TEST_F(ContainerCleanupReviewPresentationTest, EmptySpaceTitlesAndParagraphsFollowWhatIsDeleted) {
    s.buildCacheBytes = MB;
    struct Case {
        Picks picks;
        std::string title, start;
    };
    // Three wordings: a deletion with no known amount, a deletion on top of 2 GB already empty,
    // which can only add to it and so reads "or more", and space alone with no known amount.
    const std::vector<Case> cases{
        {Picks().withBuildCache().space(), "Return the space this frees to your computer",
         "After the cleanup, Docker Desktop hands its empty space back to this computer, including what the cleanup "
         "frees. "},
        {Picks().withBuildCache().space(2 * GB),
         "Return " + size(2 * GB) + " or more of empty space to your computer", "After the cleanup, "},
        {Picks().space(), "Return free space to your computer",
         "Docker Desktop hands back whatever space inside it is free. "},
    };
    for (const auto& c : cases) {
        // The first flag is on for the whole table, which also shows that the OrbStack line
        // depends on the flag and not on the engine in the plan.
        const auto p = Review::make(plan(c.picks), true, false, false);
        ASSERT_TRUE(p.emptySpace);
        EXPECT_EQ(p.emptySpace->title, c.title);
        // Just the start and the end are pinned, so the sentences between them can change without
        // touching this table.
        EXPECT_TRUE(p.emptySpace->text.starts_with(c.start)) << p.emptySpace->text;
        EXPECT_TRUE(p.emptySpace->text.ends_with("No files inside change. It can take a few minutes."));
        EXPECT_EQ(p.orbStack, std::optional<std::string>("OrbStack will be stopped again afterwards."));
    }
    // A daemon on this computer's own storage hands nothing back: what it deletes is free at once.
    s.onThisComputer = true;
    const auto local = Review::make(plan(Picks().withBuildCache().space()), false, false, false);
    ASSERT_TRUE(local.emptySpace);
    EXPECT_EQ(local.emptySpace->title, "The space is free at once");
    EXPECT_EQ(local.emptySpace->text,
              "Docker Desktop keeps its data on this computer\u2019s own storage, so what the cleanup deletes frees its "
              "space right away. Nothing has to be handed back afterwards.");
}

TEST(ContainerCleanupReviewRemovalDetail, NamesWhatIsStoppedAndRemoved) {
    struct Case {
        std::vector<ContainerInstance> containers;
        std::string detail;
    };
    // Containers to stop come first and stopped ones after them, joined by a dot. The stopped part
    // starts with a capital just when it stands alone, as in the last row.
    const std::vector<Case> cases{
        {{}, "Not used by any container"},
        {{test::containerOn("api", "v", false, true)}, "Stops and removes api"},
        {{test::containerOn("web", "v", true), test::containerOn("db", "v", false),
          test::containerOn("cache", "v", false, false)},
         "Stops and removes web \u00b7 removes stopped db, cache"},
        {{test::containerOn("db", "v", false)}, "Removes stopped db"},
    };
    for (const auto& c : cases) EXPECT_EQ(Review::removalDetail(c.containers), c.detail);
}

TEST(ContainerDiskBreakdownBarPresentation, SegmentsShareTheWidthBetweenGapsAndNeverGoBelowTwoPoints) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> parts;
        std::int64_t total;
        double width;
        std::vector<double> widths;
    };
    // Gaps are 2 points wide. Three parts in 304 leave 300 to share, so 600 of 1000 gets 180. The
    // 1-byte part is raised to 2 while its neighbour keeps its full 300, so the sum may pass the
    // width. At width 3 the two gaps already need 4, and each part falls back to 2.
    const std::vector<Case> cases{
        {"three parts", {600, 300, 100}, 1000, 304, {180, 90, 30}},
        {"one part", {5 * GB}, 5 * GB, 304, {304}},
        {"a 1-byte part", {1, 4 * GB}, 4 * GB, 302, {2, 300 * (4.0 * GB) / (4.0 * GB)}},
        {"narrower than the gaps", {1, 1, 1}, 3, 3, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled by hand instead of through make, so the widths are tested for byte counts that no
        // real breakdown has to produce.
        ContainerDiskBreakdownBarPresentation p;
        p.partBytes = c.parts;
        p.totalBytes = c.total;
        const auto widths = p.segmentWidths(c.width);
        ASSERT_EQ(widths.size(), c.widths.size());
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-6) << i;
    }
}

TEST(ContainerDiskBreakdownBarPresentation, TheLegendNamesEachPartAndEmptySpaceShowsAsARing) {
    ContainerStorageSnapshot s;
    s.engine = kDocker;
    s.volumeBytes = 2 * GB;
    s.imageBytes = GB;
    s.buildCacheBytes = GB;
    // The three parts add up to 4 GB of the 5 GB used, which leaves 1 GB for the system, and 8 GB
    // on disk less 5 GB used leaves 3 GB empty. That is how all five legend entries come to
    // appear.
    s.usedInsideDisk = 5 * GB;
    const auto breakdown = ContainerDiskBreakdown::make(s, 8 * GB);
    ASSERT_TRUE(breakdown);
    const auto p = ContainerDiskBreakdownBarPresentation::make(*breakdown);
    EXPECT_EQ(p.total, size(8 * GB));
    EXPECT_EQ(p.totalCaption, "on disk");
    EXPECT_EQ(p.totalAccessibilityLabel, size(8 * GB) + " on disk");
    Strings titles;
    for (const auto& item : p.legend) titles.push_back(item.title);
    EXPECT_EQ(titles, (Strings{"Volumes", "Images", "Build cache", "System", "Empty space"}));
    EXPECT_EQ(p.legend[0].accessibilityLabel, "Volumes, " + size(2 * GB));
    EXPECT_EQ(p.legend[4].help, "Space freed inside Docker Desktop that still takes room on your computer.");

    struct Look {
        Kind kind;
        bool ring;
        ContainerBreakdownColor segment;
    };
    // A colour is a theme colour or, for the images, fixed components, followed by an opacity. The
    // engine part differs from a plain secondary colour by its 0.7.
    for (const auto& l : {Look{Kind::volumes, false, {TXColor::accent, {}, 1}},
                          Look{Kind::images, false, {std::nullopt, {0.33, 0.55, 0.88, 1}, 1}},
                          Look{Kind::buildCache, false, {TXColor::review, {}, 1}},
                          Look{Kind::engine, false, {TXColor::secondary, {}, 0.7}},
                          Look{Kind::freed, true, {TXColor::line, {}, 1}},
                          Look{Kind::unaccounted, true, {TXColor::line, {}, 1}}}) {
        const auto look = ContainerBreakdownLook::of(l.kind);
        EXPECT_EQ(look.ring, l.ring);
        EXPECT_EQ(look.segment, l.segment);
        // A ring's dot uses the secondary colour instead of the line colour of its segment; the
        // solid kinds use one colour for both.
        EXPECT_EQ(look.dot, (l.ring ? ContainerBreakdownColor{TXColor::secondary, {}, 1} : l.segment));
    }
}

}  // namespace
}  // namespace dravik
