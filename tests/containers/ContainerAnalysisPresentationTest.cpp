// What an engine's analysis shows: its sections and columns, the rows of
// images, build cache, empty space, volumes and registry repositories, and
// what a tick does to the real model.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "containers/ContainerAnalysisPresentation.h"
#include "containers/ContainerModelHarness.h"
#include "containers/ContainerPageTexts.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

using Kind = ContainerDiskBreakdown::Kind;
using Shape = ContainerAnalysisRow::Shape;
using Strings = std::vector<std::string>;
// Largest byte count an image can report. Two of these added together would overflow, which the
// image row test uses to check that the sum stops at this value.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MB = 1'000'000;
// The help texts expected below name this entry "Docker Desktop". Entry 0 serves as the other
// engine where a test needs one that is not selected.
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];

// Expected sizes are built with the shared formatter instead of being typed out, so a new way of
// writing byte counts leaves these tests alone while a wrong byte count still fails them.
std::string size(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// An analysis with nothing in it; each test fills in the parts it is about. The id is random on
// each call because the presentation ties its index to one analysis, so two snapshots must not
// share an id by accident.
ContainerStorageSnapshot snapshot() {
    ContainerStorageSnapshot s;
    s.id = Uuid::random();
    s.date = Date::since1970(1'800'000'000);
    s.engine = kDocker;
    s.daemonID = "daemon";
    return s;
}

// The image's own size is fixed at 10 MB, so tests can tell it apart from `unique`, the bytes that
// go away with this image alone. A container count of 0 makes it unused, and an empty `unique`
// means the engine gave no such number.
ContainerImage image(std::string id, std::int64_t containers, std::optional<std::int64_t> unique,
                     std::vector<std::string> names = {}) {
    return {std::move(id), std::move(names), 10 * MB, containers, unique};
}

// A registry container on `volume` with one repository per entry: its name,
// its tag count and the layers only it links (1 MB each) besides one
// layer every repository shares.
RegistryInventory registry(const std::string& volume, const std::vector<std::pair<std::string, int>>& repositories) {
    // With {{"app", 1}, {"tools", 3}} this gives app the layers shared and own0, and tools the
    // layers shared and own1, so removing either one alone frees 1 MB and never the 5 MB of the
    // shared layer.
    RegistryInventory r;
    r.container = test::containerOn("registry", volume, true);
    r.container.imageName = "registry:2";
    // Replaces the mounts the harness gave the container, so that the volume stands at the
    // registry's data directory and nowhere else.
    r.container.mounts = {{"volume", volume, "/var/lib/registry"}};
    r.volume = volume;
    r.blobBytes["shared"] = 5 * MB;
    int n = 0;
    for (const auto& [name, tags] : repositories) {
        RegistryRepository repository;
        repository.name = name;
        // A repository's tags all point at its one manifest, so a test can tell whether versions
        // are counted by tag or by manifest.
        for (int t = 0; t < tags; ++t) repository.tags["v" + std::to_string(t)] = "m" + name;
        repository.manifests = {"m" + name};
        repository.layers = {"shared", "own" + std::to_string(n)};
        r.blobBytes["own" + std::to_string(n)] = MB;
        r.repositories.push_back(repository);
        ++n;
    }
    return r;
}

// Plays the page between two presentations: values, fold state and index survive from one call of
// `of` to the next, so a test can change one field and present again.
struct Shown {
    ContainerAnalysisModelValues values;
    ContainerAnalysisState state;
    std::shared_ptr<const ContainerAnalysisIndex> index;

    // Fills in what the model would supply and then presents. The engine is taken from the
    // snapshot, so the analysis counts as the selected engine's own; a test that needs another
    // engine has to call `present` itself. The returnable part is the freed or the unaccounted one
    // of the breakdown, and it keeps its earlier value when the new breakdown has neither.
    ContainerAnalysisPresentation of(const ContainerStorageSnapshot& s, std::optional<std::int64_t> disk) {
        values.engine = s.engine;
        if (const auto breakdown = ContainerDiskBreakdown::make(s, disk))
            for (const auto& part : breakdown->parts)
                if (part.kind == Kind::freed || part.kind == Kind::unaccounted) values.returnablePart = part;
        // `index` goes in as the one from the last call and comes back as the one in use now,
        // which is how the reuse test can compare them.
        return present(s, disk, values, state, index);
    }
};

// Reduces a presentation to its layout: the outer list holds the columns from left to right, each
// inner list the section kinds from top to bottom.
std::vector<std::vector<Kind>> arrangement(const ContainerAnalysisPresentation& p) {
    std::vector<std::vector<Kind>> kinds;
    for (const auto& column : p.columns) {
        kinds.emplace_back();
        for (const auto& section : column) kinds.back().push_back(section.kind);
    }
    return kinds;
}

// Row ids in display order, so one comparison checks which rows stand in a section, in what order,
// and that no further row slipped in.
Strings rowIDs(const ContainerAnalysisSection& section) {
    Strings ids;
    for (const auto& row : section.rows) ids.push_back(row.id());
    return ids;
}

TEST(ContainerAnalysisPresentation, SectionsStandInOneColumnOrVolumesBesideTheRest) {
    // 720 points is the first width with two columns, and 719 still has one. A width of 0 stands
    // for a page that has not been laid out yet and gets one column. Without volumes there is
    // nothing to put beside the rest, so even 1400 points give one column.
    struct Case {
        const char* what;
        double width;
        bool volumes;
        std::vector<std::vector<Kind>> columns;
    };
    const std::vector<Case> cases{
        {"not measured yet", 0, true, {{Kind::volumes, Kind::images, Kind::unaccounted}}},
        {"719 points", 719, true, {{Kind::volumes, Kind::images, Kind::unaccounted}}},
        {"720 points", 720, true, {{Kind::volumes}, {Kind::images, Kind::unaccounted}}},
        {"wide without volumes", 1400, false, {{Kind::images, Kind::unaccounted}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = snapshot();
        if (c.volumes) {
            s.volumes = {{"data", 2 * MB, {}, {}}};
            s.volumeBytes = 2 * MB;
        }
        // Images and volumes explain at most 5 MB of the 20 MB disk, so something is left over for
        // the unaccounted section in each case.
        s.imageBytes = 3 * MB;
        Shown shown;
        shown.state.contentWidth = c.width;
        EXPECT_EQ(arrangement(shown.of(s, 20 * MB)), c.columns);
    }
}

TEST(ContainerAnalysisPresentation, ABreakdownNeedsADiskSizeAndSomethingInIt) {
    // The second issue holds a byte that is not valid UTF-8. It has to come out as the replacement
    // character, because the text goes on screen.
    auto s = snapshot();
    s.issues = {"The build cache couldn\u2019t be read.", std::string("bad \xff name")};
    Shown shown;
    // A disk size of 0 gives no breakdown, so the bar and the columns are missing and the empty
    // text takes their place. The issues must show all the same, since they may be the reason why
    // nothing was found.
    auto p = shown.of(s, 0);
    EXPECT_FALSE(p.bar);
    EXPECT_EQ(p.emptyText, std::optional<std::string>("No images, volumes or build cache."));
    EXPECT_TRUE(p.columns.empty());
    EXPECT_EQ(p.issues, (Strings{"The build cache couldn\u2019t be read.", "bad \ufffd name"}));

    // The same analysis on a measured disk: what the disk holds beyond it.
    p = shown.of(s, 8 * MB);
    ASSERT_TRUE(p.bar);
    EXPECT_EQ(p.bar->total, size(8 * MB));
    EXPECT_FALSE(p.emptyText);
    // Nothing is listed and the use inside the disk is unknown, so the whole 8 MB is one
    // unaccounted part.
    EXPECT_EQ(arrangement(p), (std::vector<std::vector<Kind>>{{Kind::unaccounted}}));
    // Once the use inside the disk is known, the unaccounted part splits in two: 5 MB belong to
    // the engine, as no image or volume claims them, and the other 3 MB of the 8 MB are freed
    // space.
    s.usedInsideDisk = 5 * MB;
    p = shown.of(s, 8 * MB);
    EXPECT_EQ(arrangement(p), (std::vector<std::vector<Kind>>{{Kind::engine, Kind::freed}}));
    // A section without rows has to explain itself, so its help is shown as text. The empty space
    // test checks the opposite case, where a row carries the explanation.
    EXPECT_EQ(p.section(Kind::engine)->helpText, p.section(Kind::engine)->help);
    EXPECT_EQ(p.section(Kind::engine)->accessibilityLabel, "System, " + size(5 * MB));
}

TEST(ContainerAnalysisPresentation, ImageRowsSayWhatRemovingUnusedImagesFreesAndWhatStays) {
    // Expected only together with the size text "Shared", where the images have no bytes of their
    // own and the user would otherwise wonder why so little is freed.
    const std::string shared = " Other items use the same layers, so this alone frees little.";
    struct Case {
        const char* what;
        std::vector<ContainerImage> images;
        std::optional<std::string> unusedTitle;  // none: no checkbox row
        std::optional<std::string> unusedSize;
        std::string helpEnd;
        std::optional<std::string> inUse;
    };
    // The unused row adds up the unique bytes of images without containers, and the in-use row
    // shows the rest of the 10 MB total. In the first case that is 2 MB and 10 - 2 = 8 MB; the 3
    // MB of image b play no part because a container uses it. If one unique size is missing, the
    // sum is unknown, so the size and the in-use row both drop out. The in-use row is also left
    // out when nothing remains, as with 10 MB of 10 MB or a sum held at the largest integer.
    const std::vector<Case> cases{
        {"one unused image", {image("a", 0, 2 * MB), image("b", 1, 3 * MB)}, "1 unused image", size(2 * MB),
         "No container uses it. Images that come back into use are skipped.", size(8 * MB)},
        {"two unused images", {image("a", 0, MB), image("b", 0, MB)}, "2 unused images", size(2 * MB),
         "No container uses them. Images that come back into use are skipped.", size(8 * MB)},
        {"unique sizes of 0", {image("a", 0, 0), image("b", 0, 0)}, "2 unused images", "Shared",
         "skipped." + shared, size(10 * MB)},
        {"one without a unique size", {image("a", 0, MB), image("b", 0, std::nullopt)}, "2 unused images",
         std::nullopt, "skipped.", std::nullopt},
        {"unique bytes are the whole total", {image("a", 0, 10 * MB)}, "1 unused image", size(10 * MB), "skipped.",
         std::nullopt},
        {"no unused image", {image("a", 2, MB)}, std::nullopt, std::nullopt, "", size(10 * MB)},
        {"unique sizes that would overflow", {image("a", 0, kMax), image("b", 0, kMax)}, "2 unused images",
         size(kMax), "skipped.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = snapshot();
        s.images = c.images;
        s.imageBytes = 10 * MB;
        Shown shown;
        // No disk size is passed, so these rows must come from the snapshot alone.
        const auto p = shown.of(s, std::nullopt);
        const ContainerAnalysisSection* images = p.section(Kind::images);
        ASSERT_TRUE(images);
        const ContainerAnalysisRow* unused = p.row("images.unused");
        // The fatal check guards the lines after it: a row that is missing against expectation
        // ends the test here, and one that is missing as expected skips the block.
        ASSERT_EQ(unused != nullptr, c.unusedTitle.has_value());
        if (unused) {
            EXPECT_EQ(unused->title(), *c.unusedTitle);
            EXPECT_EQ(unused->size(), c.unusedSize);
            // Compares the ending only, which tells the singular and plural wording apart and
            // shows whether the sentence about shared layers follows.
            EXPECT_TRUE(unused->help().ends_with(c.helpEnd)) << unused->help();
            EXPECT_EQ(unused->accessibilityLabel(), "Remove unused images");
            // A value of false means the row has a list and it is closed; the optional leaves room
            // for rows that have no list at all.
            EXPECT_EQ(unused->listOpen, std::optional<bool>(false));
            EXPECT_EQ(unused->listToggleLabel, "Show the list");
        }
        const ContainerAnalysisRow* kept = p.row("images.inUse");
        ASSERT_EQ(kept != nullptr, c.inUse.has_value());
        if (kept) {
            EXPECT_EQ(kept->shape, Shape::kept);
            EXPECT_EQ(kept->size(), c.inUse);
            EXPECT_EQ(kept->accessibilityLabel(), "In use, " + *c.inUse);
        }
    }
}

TEST(ContainerAnalysisPresentation, TheUnusedImageListOpensWithNamesOrShortIDs) {
    auto s = snapshot();
    // The first image has two names, the second has none and the third is in use. They cover the
    // three outcomes: the first name is taken, the id is cut to "sha256:" plus 12 digits, and the
    // image stays off the list.
    s.images = {image("sha256:0123456789abcdef0123", 0, MB, {"web:1", "web:latest"}),
                image("sha256:fedcba9876543210ffff", 0, MB), image("used", 1, MB, {"db:1"})};
    Shown shown;
    shown.state.showUnusedImages = true;
    const auto p = shown.of(s, std::nullopt);
    const auto* row = p.row("images.unused");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->listOpen, std::optional<bool>(true));
    EXPECT_EQ(row->listToggleLabel, "Hide the list");
    // Each line shows the image's full 10 MB and keeps the uncut id, although the row itself
    // counts the 1 MB of unique bytes per image.
    EXPECT_EQ(row->list, (std::vector<ContainerAnalysisImageLine>{{"sha256:0123456789abcdef0123", "web:1", size(10 * MB)},
                                                                 {"sha256:fedcba9876543210ffff", "sha256:fedcba987654",
                                                                  size(10 * MB)}}));
}

TEST(ContainerAnalysisPresentation, BuildCacheRowsSplitWhatClearingFreesFromWhatABuildUses) {
    // The in-use row is the total less what clearing frees: 3 - 0 = 3 MB, 3 - 1 = 2 MB, and no row
    // at all for 3 - 3 = 0.
    struct Case {
        std::int64_t reclaimable, total;
        bool checkbox;
        std::optional<std::string> inUse;
    };
    for (const auto& c : {Case{0, 3 * MB, false, size(3 * MB)}, Case{MB, 3 * MB, true, size(2 * MB)},
                          Case{3 * MB, 3 * MB, true, std::nullopt}}) {
        SCOPED_TRACE(c.reclaimable);
        auto s = snapshot();
        s.buildCacheBytes = c.reclaimable;
        s.buildCacheTotalBytes = c.total;
        Shown shown;
        // The tick is set in all three cases, also where nothing can be cleared, so a tick alone
        // must not bring up the checkbox row.
        shown.values.includeBuildCache = true;
        const auto p = shown.of(s, std::nullopt);
        const auto* unused = p.row("buildCache.unused");
        ASSERT_EQ(unused != nullptr, c.checkbox);
        if (unused) {
            EXPECT_EQ(unused->title(), "Unused cache");
            EXPECT_EQ(unused->size(), size(c.reclaimable));
            EXPECT_TRUE(unused->checked);
            EXPECT_EQ(unused->accessibilityLabel(), "Clear the build cache");
        }
        const auto* kept = p.row("buildCache.inUse");
        ASSERT_EQ(kept != nullptr, c.inUse.has_value());
        if (kept) {
            EXPECT_EQ(kept->size(), c.inUse);
        }
    }
}

TEST(ContainerAnalysisPresentation, EmptySpaceIsOfferedOnlyForTheSelectedEnginesOwnAnalysis) {
    // The engine uses 4 MB of its 10 MB disk, which leaves 6 MB freed. The 2 MB of images lie
    // within the 4 MB and do not change that figure.
    auto s = snapshot();
    s.imageBytes = 2 * MB;
    s.usedInsideDisk = 4 * MB;
    Shown shown;
    auto p = shown.of(s, 10 * MB);
    const auto* row = p.row("emptySpace");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), "Return to your computer");
    EXPECT_EQ(row->size(), size(6 * MB));
    EXPECT_EQ(row->help(), "Space freed inside Docker Desktop that still takes room on your computer. Returning it "
                           "changes nothing inside Docker Desktop and takes a minute or two.");
    EXPECT_EQ(row->accessibilityLabel(), "Return empty space to your computer");
    // The row already carries the explanation, so the section must not show it a second time.
    EXPECT_FALSE(p.section(Kind::freed)->helpText);

    // Calls `present` directly, because `of` would set the engine back to the snapshot's. With
    // another engine selected the section stays and explains itself, but it has no row to tick.
    shown.values.engine = ContainerEngine::allCases()[0];
    const auto other = present(s, 10 * MB, shown.values, shown.state, shown.index);
    EXPECT_FALSE(other.row("emptySpace"));
    EXPECT_EQ(other.section(Kind::freed)->helpText, other.section(Kind::freed)->help);

    // Without the use inside the disk, the free part cannot be told from the rest. The offer
    // therefore moves to the row "otherSpace", which shows no size and says that only the free
    // part comes back.
    s.usedInsideDisk.reset();
    // This call also selects the snapshot's engine again and replaces the freed part with the
    // unaccounted one, both of which the row depends on.
    p = shown.of(s, 10 * MB);
    row = p.row("otherSpace");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), "Return free space to your computer");
    EXPECT_FALSE(row->size());
    EXPECT_TRUE(row->help().ends_with(" Returning gives back the free part and changes nothing inside Docker Desktop."));
}

TEST(ContainerAnalysisPresentation, WhileWorkShowsItsStatusEveryTickIsDisabledAndKeepsItsValue) {
    // One checkbox row each for images, build cache and volumes. Two are ticked and the build
    // cache is not, so both values are seen to survive being disabled.
    auto s = snapshot();
    s.images = {image("a", 0, MB)};
    s.imageBytes = 5 * MB;
    s.buildCacheBytes = MB;
    s.volumes = {{"data", MB, {}, {}}};
    s.volumeBytes = MB;
    Shown shown;
    shown.values.includeUnusedImages = true;
    shown.values.selectedVolumes = {"data"};
    shown.values.statusShows = true;
    const auto p = shown.of(s, std::nullopt);
    int clearRows = 0;
    for (const auto& column : p.columns)
        for (const auto& section : column)
            for (const auto& row : section.rows) {
                // Rows that merely state what stays, such as the images in use, have no tick to
                // disable.
                if (row.shape != Shape::clear) continue;
                ++clearRows;
                EXPECT_FALSE(row.enabled) << row.id();
            }
    // Guards the loop above, which would pass without checking anything if no checkbox row had
    // been made.
    EXPECT_EQ(clearRows, 3);
    EXPECT_TRUE(p.row("images.unused")->checked);
    EXPECT_TRUE(p.row("volume:data")->checked);
    EXPECT_FALSE(p.row("buildCache.unused")->checked);
}

// ---- Volumes ----

TEST(ContainerAnalysisPresentation, TheFirstFiveVolumesShowAndTheRestFoldBehindAButton) {
    // Five volumes show while folded, and a button stands for the others with their number and
    // summed size. A registry's volume is exempt: v7 stays visible beyond the fifth place along
    // with its repository, so the button counts v6 alone. With five volumes there is nothing to
    // fold and no button.
    struct Case {
        const char* what;
        int volumes;
        bool registryAtSeventh;
        Strings rows;                        // folded
        std::optional<std::string> more;      // folded
        Strings allRows;                     // shown all
    };
    const Strings five{"volume:v1", "volume:v2", "volume:v3", "volume:v4", "volume:v5"};
    // Takes the first list by value, so `five` stays unchanged and can be used for the next case.
    auto plus = [](Strings a, const Strings& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases{
        {"five", 5, false, five, std::nullopt, five},
        {"six", 6, false, five, "1 more \u00b7 " + size(4 * MB), plus(five, {"volume:v6"})},
        {"seven, the seventh a registry's", 7, true,
         plus(five, {"volume:v7", "repository:" + test::containerOn("registry", "v7", true).id + "/app"}),
         "1 more \u00b7 " + size(4 * MB),
         plus(five, {"volume:v6", "volume:v7", "repository:" + test::containerOn("registry", "v7", true).id + "/app"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = snapshot();
        // Sizes fall from 9 MB for v1 to 4 MB for v6 and 3 MB for v7, so the 4 MB on the button
        // can only be v6 on its own; with v7 folded too it would say 2 more and 7 MB.
        for (int i = 1; i <= c.volumes; ++i) s.volumes.push_back({"v" + std::to_string(i), (10 - i) * MB, {}, {}});
        if (c.registryAtSeventh) s.registries = {registry("v7", {{"app", 1}})};
        s.volumeBytes = 10 * MB;
        Shown shown;
        auto p = shown.of(s, std::nullopt);
        // The order matters as well: the repository comes directly after the volume that holds it.
        EXPECT_EQ(rowIDs(*p.section(Kind::volumes)), c.rows);
        EXPECT_EQ(p.section(Kind::volumes)->moreTitle, c.more);
        // Opening the list puts v6 back in its place before v7, and the button turns into the way
        // back. Where nothing was folded there must be no button in either state.
        shown.state.showAllVolumes = true;
        p = shown.of(s, std::nullopt);
        EXPECT_EQ(rowIDs(*p.section(Kind::volumes)), c.allRows);
        EXPECT_EQ(p.section(Kind::volumes)->moreTitle,
                  c.more ? std::optional<std::string>("Show fewer") : std::nullopt);
    }
}

TEST(ContainerAnalysisPresentation, VolumeRowsNameTheVolumeAndSayWhatDeletingItTakes) {
    // A name of 64 hex digits is taken for one the engine made up. Such a volume is titled after
    // its container if it has exactly one, and otherwise as "Unnamed volume" with the first 8
    // digits; the help gives the full name either way.
    const std::string hex(64, 'c');
    // Must come through whole in title and help, so any shortening for display is not done in
    // these texts.
    const std::string longName(300, 'n');
    struct Case {
        const char* what;
        std::string name;
        std::vector<ContainerInstance> users;
        std::string title, qualifier, help;
    };
    // The qualifier follows the users: none gives "unused", stopped ones alone give "stopped", and
    // one running or paused user is enough for "in use". The help draws the same line, as it
    // speaks of stopping containers only in the last of these. The number of users decides between
    // "that container" and "them".
    const std::vector<Case> cases{
        {"named and unused", "pgdata", {}, "pgdata", "unused",
         "pgdata\nNo container uses it. Its data is gone for good."},
        {"unnamed, one stopped user", hex, {test::containerOn("web", hex, false)}, "web", "stopped",
         "Unnamed volume " + hex + "\nUsed only by stopped web. Deleting it removes that container too. Its data is "
                                   "gone for good."},
        {"unnamed, two users, one running", hex,
         {test::containerOn("web", hex, true), test::containerOn("db", hex, false)}, "Unnamed volume cccccccc",
         "in use", "Unnamed volume " + hex + "\nUsed by web, db. Deleting it stops and removes them too. Its data is "
                                            "gone for good."},
        {"a paused user", "cache", {test::containerOn("api", "cache", false, true)}, "cache", "in use",
         "cache\nUsed by api. Deleting it stops and removes that container too. Its data is gone for good."},
        {"invalid UTF-8", std::string("caf\xe9"), {}, "caf\ufffd", "unused",
         "caf\ufffd\nNo container uses it. Its data is gone for good."},
        {"300 characters", longName, {}, longName, "unused",
         longName + "\nNo container uses it. Its data is gone for good."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = snapshot();
        s.volumes = {{c.name, 3 * MB, {}, {}}};
        s.volumeBytes = 3 * MB;
        s.containers = c.users;
        Shown shown;
        const auto p = shown.of(s, std::nullopt);
        // The row is looked up by the name as the engine gave it, invalid bytes included. Only the
        // shown texts carry the replacement character.
        const auto* row = p.row("volume:" + c.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title(), c.title);
        EXPECT_EQ(row->qualifier(), c.qualifier);
        EXPECT_EQ(row->size(), size(3 * MB));
        EXPECT_EQ(row->help(), c.help);
        EXPECT_EQ(row->accessibilityLabel(), "Delete volume " + c.title + " and its data, " + c.qualifier);
        // The action has to hold the raw name too. With the repaired one, a tick on the volume
        // with the invalid byte would select a name the engine does not have.
        EXPECT_EQ(row->action(), (ContainerAnalysisAction{ContainerAnalysisAction::Kind::volume, {}, c.name}));
    }
}

TEST(ContainerAnalysisPresentation, RepositoriesStandUnderTheirRegistrysVolumeOrAfterTheVolumes) {
    auto s = snapshot();
    // Two volumes hold 0 bytes. The one named regdata gets a row because a registry keeps its data
    // there, while the one named empty gets none.
    s.volumes = {{"data", 4 * MB, {}, {}}, {"regdata", 0, {}, {}}, {"empty", 0, {}, {}}};
    s.volumeBytes = 4 * MB;
    auto inside = registry("regdata", {{"app", 1}, {"tools", 3}});
    inside.repositories[1].newestWrite = Date::since1970(1'772'000'000);
    // No volume of this name is in the snapshot, so the repositories have no row to stand under
    // and follow after the volumes without indentation.
    auto lost = registry("gone", {{"solo", 2}});
    lost.container = test::containerOn("mirror", "gone", true);
    // Its link to the shared layer still counts: without it, solo would be the sole user of that
    // layer and would show 5 + 1 = 6 MB instead of 1 MB.
    lost.repositories.push_back({"nothing", {}, {}, {"shared"}, 0, std::nullopt});  // no manifest: not offered
    s.registries = {inside, lost};
    s.containers = {inside.container, lost.container};
    Shown shown;
    // A registry with an empty set is a valid selection, left behind when its last tick is taken
    // away, and must leave solo unticked.
    shown.values.selectedRepositories = {{inside.container.id, {"tools"}}, {lost.container.id, {}}};
    const auto p = shown.of(s, std::nullopt);
    const std::string app = "repository:" + inside.container.id + "/app";
    const std::string tools = "repository:" + inside.container.id + "/tools";
    const std::string solo = "repository:" + lost.container.id + "/solo";
    EXPECT_EQ(rowIDs(*p.section(Kind::volumes)), (Strings{"volume:data", "volume:regdata", app, tools, solo}));

    // A volume of 0 bytes shows the number itself. "Shared" is kept for images and repositories,
    // whose bytes may belong to others as well.
    EXPECT_EQ(p.row("volume:regdata")->size(), size(0));
    const auto* first = p.row(app);
    EXPECT_TRUE(first->indented());
    EXPECT_EQ(first->qualifier(), "1 version");
    // Its own layer only: the shared one stays with the other repositories.
    EXPECT_EQ(first->size(), size(MB));
    EXPECT_EQ(first->help(), "Every stored version in registry. Other services keep their shared layers.");
    EXPECT_EQ(first->accessibilityLabel(), "Delete all stored versions of app");
    EXPECT_FALSE(first->checked);
    const auto* second = p.row(tools);
    // All three tags point at one manifest, so versions are counted by tag.
    EXPECT_EQ(second->qualifier(), "3 versions");
    EXPECT_TRUE(second->checked);
    // The date detail appears for this repository because it has a newest write; app has none, and
    // its help goes straight on after the registry's name.
    EXPECT_EQ(second->help(), "Every stored version in registry" +
                                  ContainerPageTexts::dateDetail(inside.repositories[1]) +
                                  ". Other services keep their shared layers.");
    EXPECT_TRUE(ContainerPageTexts::dateDetail(inside.repositories[1]).starts_with(" \u00b7 latest layer write "));
    EXPECT_FALSE(p.row(solo)->indented());
    EXPECT_FALSE(p.row(solo)->checked);
    // A repository without manifests is not offered but still keeps the layers it links.
    EXPECT_EQ(p.row(solo)->size(), size(MB));

    // A repository none of whose layers are its own.
    auto sharedOnly = registry("regdata", {{"app", 1}});
    // The copy links the same two layers as app, so neither repository has a layer of its own and
    // removing just one of them frees nothing.
    sharedOnly.repositories.push_back(sharedOnly.repositories[0]);
    sharedOnly.repositories[1].name = "copy";
    s.registries = {sharedOnly};
    // `shown` still holds the index of the previous analysis; the new id is what makes the
    // presentation build another one.
    s.id = Uuid::random();  // another analysis
    const auto q = shown.of(s, std::nullopt);
    const auto* copy = q.row("repository:" + sharedOnly.container.id + "/copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), std::optional<std::string>("Shared"));
    EXPECT_TRUE(copy->help().ends_with(". Other services keep their shared layers. Other items use the same layers, "
                                       "so this alone frees little."));
    // Freeing nothing alone is no reason to block the tick, since ticking both repositories
    // together does free their layers.
    EXPECT_TRUE(copy->enabled);
}

TEST(ContainerAnalysisPresentation, OneAnalysisIsIndexedOnceAndReusedUntilTheNextOne) {
    auto s = snapshot();
    s.volumes = {{"data", MB, {}, {}}};
    s.volumeBytes = MB;
    Shown shown;
    const auto first = shown.of(s, std::nullopt);
    // Kept for comparing addresses only; it is never dereferenced, as the index it points to may
    // be gone after the next analysis.
    const auto* index = shown.index.get();
    shown.values.selectedVolumes = {"data"};
    const auto ticked = shown.of(s, std::nullopt);
    EXPECT_EQ(shown.index.get(), index);
    // A tick changes `checked` and leaves the row's content as it was, so ticking does not rebuild
    // the texts.
    EXPECT_EQ(ticked.row("volume:data")->content, first.row("volume:data")->content);
    EXPECT_TRUE(ticked.row("volume:data")->checked);

    // Nothing but the id differs, so this shows that the id decides and that equal data alone does
    // not keep the old index.
    s.id = Uuid::random();
    const auto next = shown.of(s, std::nullopt);
    EXPECT_NE(shown.index.get(), index);
    EXPECT_NE(next.row("volume:data")->content, first.row("volume:data")->content);
}

// An unknown size stays unknown, anything below 1 byte, negative values included, reads "Shared",
// and from 1 byte on the number is shown. Container names lose the slashes at both ends but keep
// those inside.
TEST(ContainerPageTexts, ClearSizesSaySharedBelowOneByte) {
    EXPECT_EQ(ContainerPageTexts::clearSize(std::nullopt), std::nullopt);
    EXPECT_EQ(ContainerPageTexts::clearSize(0), std::optional<std::string>("Shared"));
    EXPECT_EQ(ContainerPageTexts::clearSize(-5), std::optional<std::string>("Shared"));
    EXPECT_EQ(ContainerPageTexts::clearSize(1), std::optional<std::string>(size(1)));
    EXPECT_EQ(ContainerPageTexts::clearSize(2 * MB), std::optional<std::string>(size(2 * MB)));
    EXPECT_EQ(ContainerPageTexts::containerName("//web/"), "web");
    EXPECT_EQ(ContainerPageTexts::containerName("/a/b"), "a/b");
}

// ---- Ticks on the real model ----

class ContainerAnalysisActions : public ::testing::Test {
protected:
    test::ContainerModelHarness harness;
    // Fold state of the page, which `perform` changes directly and which the model knows nothing
    // about.
    ContainerAnalysisState state;
    ContainerStorageModel& model() { return *harness.model; }

    // Gives the model a finished analysis on a 10 MB disk to tick in. The fatal check at the end
    // keeps a test body from running without a snapshot, which the tests read from.
    void SetUp() override {
        auto s = test::snapshotOf(kDocker, *harness.clock);
        s.volumes = {{"data", MB, {}, {}}, {"logs", MB, {}, {}}};
        s.images = {image("old", 0, MB)};
        s.buildCacheBytes = MB;
        s.registries = {registry("regdata", {{"app", 1}, {"tools", 1}})};
        harness.show(s, 10 * MB);
        ASSERT_TRUE(model().analysis().snapshot().value());
    }
    // Sends one click the way the page does, with `on` as the checkbox's new value. The name comes
    // before the registry here because most ticks need no registry, while the action itself takes
    // the registry first.
    void tick(ContainerAnalysisAction::Kind kind, bool on, std::string name = {}, std::string registry = {}) {
        perform({kind, std::move(registry), std::move(name)}, on, model(), state);
    }
};

TEST_F(ContainerAnalysisActions, TicksReachTheModelAndARegistrysSetStaysWhenItEmpties) {
    using K = ContainerAnalysisAction::Kind;
    // Selected repositories are grouped under the id of the registry's container, so the same id
    // is needed for the ticks and for the expected map.
    const std::string id = model().analysis().snapshot().value()->registries[0].container.id;
    tick(K::volume, true, "data");
    tick(K::volume, true, "logs");
    tick(K::volume, false, "data");
    EXPECT_EQ(model().analysis().selectedVolumes().value(), std::set<std::string>{"logs"});

    tick(K::repository, false, "app", id);  // no set yet: none is made
    EXPECT_TRUE(model().analysis().selectedRepositories()->empty());
    tick(K::repository, true, "app", id);
    tick(K::repository, true, "tools", id);
    tick(K::repository, false, "app", id);
    EXPECT_EQ(model().analysis().selectedRepositories().value(),
              (std::map<std::string, std::set<std::string>>{{id, {"tools"}}}));
    // Taking away the last tick leaves the registry in the map with an empty set, unlike the
    // untick at the start, which added no entry.
    tick(K::repository, false, "tools", id);
    EXPECT_EQ(model().analysis().selectedRepositories().value(), (std::map<std::string, std::set<std::string>>{{id, {}}}));

    tick(K::unusedImages, true);
    tick(K::buildCache, true);
    tick(K::emptySpace, true);
    EXPECT_TRUE(model().analysis().includeUnusedImages().value() && model().analysis().includeBuildCache().value() &&
                model().analysis().returnEmptySpace().value());

    // List actions flip the state and ignore `on`: the second click passes true again and still
    // closes the image list.
    tick(K::unusedImageList, true);
    tick(K::volumeList, true);
    EXPECT_TRUE(state.showUnusedImages && state.showAllVolumes);
    tick(K::unusedImageList, true);
    EXPECT_FALSE(state.showUnusedImages);
}

TEST_F(ContainerAnalysisActions, TicksWhileWorkShowsItsStatusChangeNothing) {
    using K = ContainerAnalysisAction::Kind;
    // Keeps a read pending so that the model shows a status. The check that follows makes sure of
    // it, as otherwise the ticks would be refused for no visible reason or not at all.
    harness.holdRead();
    ASSERT_TRUE(model().activity().status().value());
    tick(K::volume, true, "logs");
    tick(K::buildCache, true);
    EXPECT_TRUE(model().analysis().selectedVolumes()->empty());
    EXPECT_FALSE(model().analysis().includeBuildCache().value());
    tick(K::unusedImageList, true);  // the page's own state still changes
    EXPECT_TRUE(state.showUnusedImages);
    harness.releaseRead();
}

}  // namespace
}  // namespace dravik
