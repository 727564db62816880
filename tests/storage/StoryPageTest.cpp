/*
 * Checks what the Story page shows for a given model and page state, and what its actions do to
 * the model. Most of the checks build checkpoints in the recording model, turn them into a
 * presentation through the fixture and compare texts, symbols and limits. Action tests drive a
 * real StoryPage and then read the model's recorded calls or a rebuilt presentation. Folder checks
 * work on real directories in a temporary tree that plays the home folder, because the
 * presentation looks at the disk. A presentation is a snapshot, so it has to be built again after
 * any change to the model.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeWorkspace.h"
#include "StoryPageFixtures.h"
#include "TempTree.h"
#include "core/DateStyles.h"
#include "core/SharedFormatters.h"
#include "storage/FileProbe.h"
#include "storage/StoryPage.h"
#include "storage/StoryPagePresentation.h"
#include "storage/StoryWording.h"

namespace dravik {
namespace {

using test::change;
using test::elsewhere;
using test::folder;
using test::kGB;
using test::kHour;
using test::map;
using test::MapSpec;
using test::point;
using test::safeCandidate;
using StoryWording::byteText;
using Body = StoryPagePresentation::Body;

// 64 × 1024 × 1024 bytes. The hero cases below use it as the largest change in used space, in
// either direction, that still reads as "equal".
constexpr std::int64_t kBand = 67'108'864;

// A folder tree of `root` with one child per (name, bytes).
StorageFolderSize tree(const std::string& root, const std::vector<std::pair<std::string, std::int64_t>>& children) {
    std::vector<StorageFolderSize> kids;
    // The root's size is the exact sum of its children, so a tree holds no bytes that belong to no
    // child. Without children the root is 0 bytes.
    std::int64_t sum = 0;
    for (const auto& [name, bytes] : children) {
        kids.push_back(folder(root + "/" + name, bytes));
        sum += bytes;
    }
    return folder(root, sum, std::move(kids));
}

class StoryPageTest : public ::testing::Test {
protected:
    // Builds the page from the present model and state each time, so a test changes either one and
    // calls this again. The temporary root is passed as the home folder, which is why rows below
    // it read "Home" or "~/…".
    StoryPagePresentation show() {
        return presentStoryPage(*model, state, model->archive.get(), FileProbe::system(), temp.root());
    }
    StoryContentPresentation content() {
        auto page = show();
        // A non-fatal check, because GoogleTest's ASSERT macros can't be used in a function that
        // returns a value. The empty fallback below lets the test carry on without reading an
        // absent optional.
        EXPECT_EQ(page.body, Body::content);
        return page.content.value_or(StoryContentPresentation{});
    }

    // Two detailed maps an hour apart whose trees under the temporary home
    // differ by `deltas` (10 GB each before), and by `unmapped` outside them.
    void folderStory(const std::vector<std::int64_t>& deltas, std::int64_t unmapped = 0) {
        std::vector<std::pair<std::string, std::int64_t>> before, after;
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < deltas.size(); ++i) {
            // Delta i belongs to folder d(10 + i). Starting at 10 keeps the names two digits long
            // for the list sizes used here, at most 20 folders, d10 to d29.
            const std::string name = "d" + std::to_string(10 + i);
            // The directory has to exist on disk, since the presentation checks items with the
            // real file probe and treats a missing one as gone.
            temp.makeDir(name);
            before.emplace_back(name, 10 * kGB);
            after.emplace_back(name, 10 * kGB + deltas[i]);
            sum += deltas[i];
        }
        model->archive = std::make_unique<StorageStoryFolderArchive>(temp.path("archive"));
        // The ids must match those of the two checkpoints below, as they tie each saved tree to
        // its map.
        model->archive->write(tree(temp.root(), before), "map:old");
        model->archive->write(tree(temp.root(), after), "map:new");
        // Used space grows by the folder deltas plus `unmapped`, so exactly `unmapped` is left
        // unexplained by folders. With deltas {2 GB} and unmapped -700 MB, use rises by 1.3 GB
        // while the folder alone rose by 2 GB.
        model->story = {map("map:old", {.seconds = 0, .used = 500 * kGB}),
                        map("map:new", {.seconds = kHour, .used = 500 * kGB + sum + unmapped})};
    }

    // Declared before the model so that it is destroyed after it: the model's archive keeps its
    // files inside this tree.
    test::TempTree temp;
    std::shared_ptr<test::RecordingStoryPort> model = std::make_shared<test::RecordingStoryPort>();
    StoryPageState state;
};

// --- Page states -------------------------------------------------------------------

TEST_F(StoryPageTest, ShowsExactlyOneBodyWithTheScanningRowOnlyAboveCheckpoints) {
    struct Case {
        const char* name;
        bool checkpoints, scanning, loadError;
        Body body;
        bool scanningRow;
    };
    // The cases fix the precedence. A load error beats both content and scan progress, and
    // checkpoints beat scan progress. The scanning row needs a running scan together with
    // checkpoints, and it appears above a load failure too.
    const Case cases[] = {
        {"empty", false, false, false, Body::empty, false},
        {"first scan", false, true, false, Body::scanProgress, false},
        {"content", true, false, false, Body::content, false},
        {"refreshing", true, true, false, Body::content, true},
        {"unreadable", true, false, true, Body::loadFailure, false},
        {"unreadable while scanning", true, true, true, Body::loadFailure, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single checkpoint is enough to count as content.
        model->story = c.checkpoints ? std::vector{point("a", 0, 400 * kGB)} : std::vector<StorageStoryCheckpoint>{};
        model->scanning = c.scanning;
        model->loadError = c.loadError ? std::optional<std::string>("damaged") : std::nullopt;
        const auto page = show();
        EXPECT_EQ(page.title, "Storage Story");
        EXPECT_EQ(page.subtitle, "Your storage over time");
        EXPECT_EQ(page.body, c.body);
        EXPECT_EQ(page.scanningRow.has_value(), c.scanningRow);
        EXPECT_EQ(page.content.has_value(), c.body == Body::content);
        if (c.scanningRow) {
            EXPECT_EQ(*page.scanningRow,
                      "Refreshing storage totals… You can leave this page while the scan continues.");
        }
    }
}

TEST_F(StoryPageTest, MessageCardsCarryTheirTextsAndTheFooterGroupsTheCount) {
    // The untouched fixture has no checkpoints, no scan and no error, which selects the empty
    // card.
    auto page = show();
    ASSERT_TRUE(page.message);
    EXPECT_EQ(page.message->symbol, "chart.line.uptrend.xyaxis");
    EXPECT_EQ(page.message->title, "Start your Storage Story");
    EXPECT_EQ(page.message->message, "Save a private baseline of your storage. It stays on this computer.");
    EXPECT_EQ(page.message->actionTitle, "Scan Computer");
    // The expected count goes through the shared formatter, so the check holds whatever grouping
    // mark that formatter puts into 1000.
    EXPECT_EQ(page.footer, "Folder detail is kept for your last " + SharedFormatters::shared().count(1000) +
                               " maps, on this computer only");

    // There are still no checkpoints here, so this also shows that the error card wins over the
    // empty one.
    model->loadError = "damaged";
    page = show();
    ASSERT_TRUE(page.message);
    EXPECT_EQ(page.message->symbol, "exclamationmark.triangle");
    EXPECT_EQ(page.message->title, "Storage Story needs attention");
    EXPECT_EQ(page.message->message,
              "Its local history couldn’t be read, so Dravik left the original file untouched. Reset Story in "
              "Settings to start a new baseline.");
    EXPECT_EQ(page.message->actionTitle, "Open Settings");
}

// --- Selection ----------------------------------------------------------------------

TEST_F(StoryPageTest, TheNewestIDOrAForeignOneMeansNow) {
    model->story = {point("a", 0, 400 * kGB), point("b", 12 * kHour, 402 * kGB), point("c", 24 * kHour, 404 * kGB)};
    model->runway = {};
    // No id, the newest id and an id that no checkpoint has must all lead to "c", shown as the
    // present with the step scope.
    for (const std::optional<std::string>& id : {std::optional<std::string>{}, std::optional<std::string>{"c"},
                                               std::optional<std::string>{"pruned"}}) {
        SCOPED_TRACE(id.value_or("none"));
        state.selectedPointID = id;
        const auto c = content();
        ASSERT_TRUE(c.selected);
        EXPECT_EQ(c.selected->id, "c");
        EXPECT_FALSE(c.isRewound);
        EXPECT_EQ(c.scope, StoryChangeScope::step);
    }
    // An id older than the newest rewinds the page. The test sets no scope, so sinceThen is what a
    // rewound page falls back to.
    state.selectedPointID = "a";
    const auto c = content();
    EXPECT_TRUE(c.isRewound);
    EXPECT_EQ(c.scope, StoryChangeScope::sinceThen);
    ASSERT_TRUE(c.timeline);
    EXPECT_EQ(c.timeline->selected.id, "a");
}

TEST_F(StoryPageTest, ARewoundPointWithoutComparisonExplainsWhy) {
    const std::string noMap = "No map since this point";
    const std::string noDetail = "No folder detail for this point";
    struct Case {
        const char* name;
        bool map;          // a map at the start, without folder trees or domains to compare
        StoryChangeScope scope;
        // A reference on purpose: the expected message below is chosen by comparing this address
        // with that of noMap. A copied string would have its own address and always select the
        // folder detail text.
        const std::string& title;
    };
    const Case cases[] = {
        {"since then, no map after", true, StoryChangeScope::sinceThen, noMap},
        {"that step", true, StoryChangeScope::step, noDetail},
        {"no map at all", false, StoryChangeScope::sinceThen, noDetail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->story = {point("a", 0, 400 * kGB), point("b", 12 * kHour, 402 * kGB), point("c", 24 * kHour, 404 * kGB)};
        // Dated an hour before point "a", so a map exists but none follows the selected "b". That
        // is what separates "No map since this point" from the cases about missing folder detail.
        if (c.map) model->story.push_back(map("map:1", {.seconds = -kHour, .used = 400 * kGB, .foldersSaved = false}));
        state.selectedPointID = "b";
        state.changeScope = c.scope;
        const auto content = this->content();
        EXPECT_FALSE(content.changes);
        ASSERT_TRUE(content.rewoundNotice);
        EXPECT_EQ(content.rewoundNotice->title, c.title);
        EXPECT_EQ(content.rewoundNotice->symbol, "clock.arrow.circlepath");
        const std::string expected =
            &c.title == &noMap ? std::string("Update the map to see what changed.")
                               : "Folder sizes are kept for your last " + SharedFormatters::shared().count(1000) +
                                     " maps. Larger dots on the chart have them.";
        EXPECT_EQ(content.rewoundNotice->message, expected);
    }
    // At the newest point, nothing to compare shows no change section at all.
    state.selectedPointID.reset();
    const auto now = content();
    EXPECT_FALSE(now.changes);
    EXPECT_FALSE(now.rewoundNotice);
}

TEST_F(StoryPageTest, ARangeChangeOrANewVolumeForgetsTheSelection) {
    test::FakeWorkspace workspace;
    // The last argument is the point selected from the start, standing in for a selection the
    // range change can clear.
    StoryPage page(model, workspace, FileProbe::system(), temp.root(), "b");
    EXPECT_EQ(page.state().selectedPointID, "b");
    page.setRange(StoryTimelineRange::month);
    EXPECT_EQ(page.state().timelineRange, StoryTimelineRange::month);
    EXPECT_FALSE(page.state().selectedPointID);

    // The selection has to survive a notification that keeps the volume id, otherwise ordinary
    // model updates would throw the user back to the present.
    page.select("a");
    page.changed();  // same volume
    EXPECT_EQ(page.state().selectedPointID, "a");
    // Assigning the field publishes nothing, so the test calls changed() itself to make the page
    // compare volume ids.
    model->volume.id = "vol-B";
    page.changed();
    EXPECT_FALSE(page.state().selectedPointID);
}

// --- Hero ----------------------------------------------------------------------------

TEST_F(StoryPageTest, HeroComparesUsedSpaceAndOffersRoomOnlyForGrowth) {
    struct Case {
        std::int64_t usedDelta;
        const char* symbol;
        std::optional<std::int64_t> gigabytes, target;
    };
    // Room is offered for growth beyond the band and not for shrinking. The target has a floor of
    // 1 GB, so growth of 100 MB still asks for 1 GB, and a ceiling of 250 GB, so 300 GB asks for
    // 250. In between the exact bytes are kept while the title shows whole gigabytes:
    // 1,500,000,001 bytes reads as 2 GB but stays the target.
    const Case cases[] = {
        {kBand, "equal", std::nullopt, std::nullopt},
        {-kBand, "equal", std::nullopt, std::nullopt},
        {kBand + 1, "arrow.up.right", 1, 1 * kGB},
        {-5 * kGB, "arrow.down.right", std::nullopt, std::nullopt},
        {100'000'000, "arrow.up.right", 1, 1 * kGB},
        {1'500'000'001, "arrow.up.right", 2, 1'500'000'001},
        {300 * kGB, "arrow.up.right", 250, 250 * kGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usedDelta);
        // The total is the same in both points, so whatever the used space gains, the available
        // space loses.
        model->story = {point("a", 0, 400 * kGB), point("b", kHour, 400 * kGB + c.usedDelta)};
        const auto hero = content().hero;
        EXPECT_EQ(hero.label.symbol, c.symbol);
        EXPECT_EQ(hero.label.text, "Compared with " + DateStyles::abbreviatedDateAndShortTime(test::kStoryStart));
        EXPECT_EQ(hero.headline, StoryWording::changeHeadline(c.usedDelta));
        EXPECT_EQ(hero.makeRoom.has_value(), c.gigabytes.has_value());
        // The check above already reports a mismatch; this guard keeps a failing case from reading
        // an empty optional.
        if (hero.makeRoom && c.gigabytes) {
            EXPECT_EQ(hero.makeRoom->gigabytes, *c.gigabytes);
            EXPECT_EQ(hero.makeRoom->targetBytes, *c.target);
            EXPECT_EQ(hero.makeRoom->title, "Try to make room for " + std::to_string(*c.gigabytes) + " GB");
        }
        // Used and free space moved together: the total stayed.
        EXPECT_FALSE(hero.availableCapacity);
        EXPECT_FALSE(hero.checkAgain);
    }
}

TEST_F(StoryPageTest, ASingleCheckpointIsTheBaseline) {
    // A plain point and a map both serve as a baseline. They differ in the update button's title
    // and in the prompt, which for a map can refer to the last map.
    for (const bool isMap : {false, true}) {
        SCOPED_TRACE(isMap);
        model->story = {isMap ? map("map:1", {.used = 400 * kGB}) : point("a", 0, 400 * kGB)};
        const auto c = content();
        const auto& hero = c.hero;
        EXPECT_EQ(hero.label, (StoryLabel{"Baseline saved", "checkmark.circle.fill", TXColor::accentDeep}));
        // 400 GB used leaves 600 GB, so the helpers' checkpoints describe a disk of 1,000 GB.
        EXPECT_EQ(hero.headline, byteText(600 * kGB) + " available");
        EXPECT_EQ(hero.capacitySummary, StoryWording::capacitySummary(model->story[0], std::nullopt));
        EXPECT_EQ(hero.checkAgain, "Check again later to see what changed.");
        EXPECT_FALSE(hero.makeRoom);
        // One checkpoint gives no span to draw, so both the hero's flag and the timeline itself
        // must be absent.
        EXPECT_FALSE(hero.showsTimeline);
        EXPECT_FALSE(c.timeline);
        EXPECT_EQ(hero.updateTitle, isMap ? "Update" : "Map storage");
        ASSERT_TRUE(hero.detailsPrompt);
        EXPECT_EQ(hero.detailsPrompt->message, isMap ? "Map storage again to compare with your last map."
                                                     : "Map storage now, then again later to compare.");
    }
}

TEST_F(StoryPageTest, HeroRunwayLineAndUpdateControl) {
    model->story = {point("a", 0, 400 * kGB), point("b", kHour, 401 * kGB)};
    EXPECT_FALSE(content().hero.runwayLine);  // learning, no pace
    model->runway.state = DiskRunway::Low{};
    ASSERT_TRUE(content().hero.runwayLine);
    EXPECT_EQ(content().hero.runwayLine->color, TXColor::review);
    // 30 and 29 sit on either side of the warning limit: 30 still gets the accent colour and 29
    // changes to the review colour.
    model->runway.state = DiskRunway::FillingUp{30, test::kStoryStart};
    model->runway.paceBytesPerDay = 2 * kGB;
    EXPECT_EQ(content().hero.runwayLine->color, TXColor::accentDeep);
    model->runway.state = DiskRunway::FillingUp{29, test::kStoryStart};
    EXPECT_EQ(content().hero.runwayLine->color, TXColor::review);

    EXPECT_FALSE(content().hero.updateDisabled);
    model->scanning = true;
    EXPECT_TRUE(content().hero.updateDisabled);
    // Scanning is switched off again before the volume is disconnected, so each condition is shown
    // to disable the button by itself.
    model->scanning = false;
    model->volume.isConnected = false;
    EXPECT_TRUE(content().hero.updateDisabled);
}

// --- Folder card ----------------------------------------------------------------------

// A list of `changes` changes, collapsed or expanded: the rows it shows and
// the show-more button's title.
struct LimitCase {
    std::size_t changes;
    bool expanded;
    std::size_t rows;
    std::optional<std::string> button;
};

TEST_F(StoryPageTest, FolderCardLimitsItsRows) {
    // The card shows 5 rows collapsed and at most 12 expanded. The button counts what expanding
    // would reveal, not everything hidden: 20 changes give 12 - 5 = 7 more, and 7 changes give 7 -
    // 5 = 2. At 5 there is nothing to reveal and no button.
    const LimitCase cases[] = {
        {5, false, 5, std::nullopt},  {7, false, 5, "Show 2 more"}, {7, true, 7, "Show less"},
        {20, false, 5, "Show 7 more"}, {20, true, 12, "Show less"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.changes) + (c.expanded ? " expanded" : ""));
        std::vector<std::int64_t> deltas;
        // Growth of 1 GB, 2 GB and so on makes the sizes distinct and puts the largest change in
        // the last folder. With 7 changes that is d16, the title expected in the first row.
        for (std::size_t i = 0; i < c.changes; ++i) deltas.push_back(static_cast<std::int64_t>(i + 1) * kGB);
        // Nothing is left unmapped, so no "Outside folders" row adds to the count.
        folderStory(deltas);
        state.showsAllDomainChanges = c.expanded;
        const auto card = content().changes;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->kind, StoryChangeCardPresentation::Kind::folders);
        EXPECT_EQ(card->rows.size(), c.rows);
        EXPECT_FALSE(card->rows.back().dividerAfter);
        EXPECT_EQ(card->showMore ? std::optional(card->showMore->title) : std::nullopt, c.button);
        ASSERT_TRUE(card->period);
        EXPECT_EQ(*card->period, "Since your map on " + DateStyles::abbreviatedDateAndShortTime(test::kStoryStart));
        EXPECT_FALSE(card->showsScopeControl);
        EXPECT_FALSE(card->accessLabel);
        // Largest first, each a folder under the home folder.
        EXPECT_EQ(card->rows[0].title, "d" + std::to_string(10 + c.changes - 1));
        EXPECT_EQ(card->rows[0].detail, "Home");
        EXPECT_EQ(card->rows[0].symbol, "folder");
    }
}

TEST_F(StoryPageTest, FolderCardOutsideFoldersAndEmptyNotices) {
    // Only space outside the folders changed.
    folderStory({}, 600'000'000);
    auto card = content().changes;
    ASSERT_TRUE(card);
    // The 600 MB outside the folders is above the 500 MB that the empty notice further down names
    // as the smallest change worth a row.
    ASSERT_EQ(card->rows.size(), 1u);
    EXPECT_EQ(card->rows[0].title, "Outside folders");
    EXPECT_EQ(card->rows[0].symbol, "square.dashed");
    EXPECT_EQ(card->rows[0].detail, "Protected folders and file-system space");
    EXPECT_EQ(card->rows[0].accessibilityLabel,
              "Outside folders, Protected folders and file-system space, grew by " + byteText(600'000'000));
    EXPECT_FALSE(card->rows[0].dividerAfter);
    // Space outside the folders has no single place on disk to open.
    EXPECT_FALSE(card->rows[0].canReveal);
    EXPECT_TRUE(card->period);
    EXPECT_FALSE(card->showMore);

    // A folder row is followed by a divider when "Outside folders" follows.
    folderStory({2 * kGB}, -700'000'000);
    card = content().changes;
    ASSERT_EQ(card->rows.size(), 2u);
    EXPECT_TRUE(card->rows[0].dividerAfter);
    // A shrinking row takes the accent tint; this one lost 700 MB.
    EXPECT_EQ(card->rows[1].tint, TXColor::accentDeep);

    // Too little changed.
    folderStory({}, 400'000'000);
    card = content().changes;
    // 400 MB stays below the 500 MB limit, so the card keeps its period but replaces its rows with
    // a notice.
    ASSERT_TRUE(card && card->emptyNotice);
    EXPECT_EQ(card->emptyNotice->title, "No folder changed much");
    EXPECT_EQ(card->emptyNotice->message, "Nothing grew or shrank by " + byteText(500'000'000) + " or more.");
    EXPECT_TRUE(card->rows.empty());
    EXPECT_TRUE(card->period);
    EXPECT_FALSE(card->drift);

    // The same with 2 GB more in use since the newer map: only the drift notice.
    model->story.push_back(point("later", 2 * kHour, model->story.back().storage.total -
                                                          model->story.back().storage.available + 2 * kGB));
    // The added point uses 2 GB more than the newer map, and total minus available is how that
    // map's used space is recovered. The drift notice then takes the place of both the empty
    // notice and the period.
    card = content().changes;
    ASSERT_TRUE(card && card->drift);
    EXPECT_EQ(card->drift->change, byteText(2 * kGB) + " more is in use since");
    // Index 1 is the newer map. Drift is measured from the last map, not from the checkpoint
    // before the latest one.
    EXPECT_EQ(card->drift->mapDate, model->story[1].capturedAt);
    EXPECT_TRUE(card->drift->canUpdate);
    EXPECT_FALSE(card->emptyNotice);
    EXPECT_FALSE(card->period);

    // Measured from story[1] again, because back() is now the later point and already holds the
    // extra 2 GB.
    model->story.back() = point("later", 2 * kHour, model->story[1].storage.total - model->story[1].storage.available -
                                                        3 * kGB);
    EXPECT_EQ(content().changes->drift->change, byteText(3 * kGB) + " less is in use since");
}

TEST_F(StoryPageTest, SafeToClearCountsUniqueCandidatesFrom100MB) {
    // One byte below the limit and exactly on it: 100,000,000 bytes is enough for the offer.
    for (const std::int64_t total : {std::int64_t{99'999'999}, std::int64_t{100'000'000}}) {
        SCOPED_TRACE(total);
        folderStory({2 * kGB, 1 * kGB});
        // Real files, because a candidate that is no longer on disk doesn't count as safe to
        // clear.
        const std::string a = temp.writeFile("d10/cache.bin", "x");
        const std::string b = temp.writeFile("d11/cache.bin", "x");
        // Neither candidate reaches 100 MB alone; in the second round they are 60 MB and 40 MB.
        // The limit therefore applies to their sum.
        model->scan.candidates = {safeCandidate(a, total - 40'000'000), safeCandidate(b, 40'000'000)};
        auto card = content().changes;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->safeToClear.has_value(), total >= 100'000'000);
        // Below the limit there is no offer, so the remaining checks have nothing to look at.
        if (!card->safeToClear) continue;
        EXPECT_EQ(card->safeToClear->title, byteText(total) + " here is safe to clear");
        EXPECT_FALSE(card->safeToClear->allInCleanup);
        EXPECT_EQ(card->safeToClear->candidates.size(), 2u);

        test::FakeWorkspace workspace;
        StoryPage page(model, workspace, FileProbe::system(), temp.root());
        page.addSafe(card->safeToClear->candidates);
        // The earlier card is a snapshot. It has to be rebuilt to see the ids that addSafe put
        // into the model's cleanup set.
        card = content().changes;
        EXPECT_TRUE(card->safeToClear->allInCleanup);
    }
}

// --- Storage-area card --------------------------------------------------------------------

TEST_F(StoryPageTest, DomainCardCutsTo3Or6AndNamesTheCounting) {
    // Seven areas, one more than the expanded card shows, so the upper limit can be reached.
    const std::vector<StorageDomain> domains = {StorageDomain::downloads, StorageDomain::documents,
                                                StorageDomain::media,     StorageDomain::developerData,
                                                StorageDomain::applications, StorageDomain::applicationData,
                                                StorageDomain::otherUserFiles};
    // 3 rows collapsed and at most 6 expanded. As with folders, the button counts what expanding
    // reveals: 7 changes give 6 - 3 = 3 more, not 4.
    const LimitCase cases[] = {
        {3, false, 3, std::nullopt}, {4, false, 3, "Show 1 more"}, {6, true, 6, "Show less"},
        {7, false, 3, "Show 3 more"}, {7, true, 6, "Show less"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.changes) + (c.expanded ? " expanded" : ""));
        std::vector<StorageDomainTotal> before, after;
        std::int64_t grown = 0;
        for (std::size_t i = 0; i < domains.size(); ++i) {
            // Areas past c.changes stay in both maps with no difference and must not produce a
            // row. The others grow by 1 GB, 2 GB and so on, so the top row's growth in GB equals
            // the number of changes.
            const std::int64_t delta = i < c.changes ? static_cast<std::int64_t>(i + 1) * kGB : 0;
            before.push_back({domains[i], 50 * kGB});
            after.push_back({domains[i], 50 * kGB + delta});
            grown += delta;
        }
        // No folder trees are saved, so the card falls back to storage areas. Seven areas of 50 GB
        // make the 350 GB mapped, and the other 39 GB of used space stays the same in both maps,
        // which leaves the whole growth to the areas.
        model->story = {map("map:old", {.seconds = 0, .used = 389 * kGB, .mappedBytes = 350 * kGB,
                                        .domains = before, .foldersSaved = false}),
                        map("map:new", {.seconds = kHour, .used = 389 * kGB + grown, .mappedBytes = 350 * kGB + grown,
                                        .domains = after, .foldersSaved = false})};
        state.showsAllDomainChanges = c.expanded;
        const auto card = content().changes;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->kind, StoryChangeCardPresentation::Kind::domains);
        EXPECT_EQ(card->domainRows.size(), c.rows);
        EXPECT_EQ(card->showMore ? std::optional(card->showMore->title) : std::nullopt, c.button);
        EXPECT_EQ(card->accessLabel, (StoryLabel{"Complete access", "checkmark.shield", TXColor::accentDeep}));
        EXPECT_EQ(card->footnote,
                  "By storage area. Shared files can shift between areas, so these amounts are estimates.");
        const auto& top = card->domainRows.front();
        EXPECT_EQ(top.signedText, "+" + byteText(static_cast<std::int64_t>(c.changes) * kGB));
        EXPECT_EQ(top.accessibilityLabel,
                  top.title + ", grew by " + byteText(static_cast<std::int64_t>(c.changes) * kGB));
    }
}

TEST_F(StoryPageTest, DomainCardFootnoteFollowsTheScannerRevisions) {
    // Across a change of counting only the since-then comparison pairs the maps.
    const std::vector<StorageDomainTotal> before = {{StorageDomain::documents, 450 * kGB}};
    const std::vector<StorageDomainTotal> after = {{StorageDomain::documents, 452 * kGB}};
    struct Case {
        std::optional<std::int64_t> older, newer;
        const char* footnote;
    };
    // Two maps without a revision count as the same way of counting. A missing revision against 13
    // counts as a change, and the footnote has to say so.
    const Case cases[] = {
        {std::nullopt, std::nullopt,
         "By storage area. Shared files can shift between areas, so these amounts are estimates."},
        {std::nullopt, 13,
         "By storage area. Dravik changed how it counts some files between these maps, so these amounts are "
         "estimates."},
    };
    for (const Case& c : cases) {
        model->story = {
            map("map:old", {.seconds = 0, .scannerRevision = c.older, .domains = before, .foldersSaved = false}),
            map("map:new", {.seconds = 24 * kHour, .used = 502 * kGB, .mappedBytes = 452 * kGB,
                            .scannerRevision = c.newer, .domains = after, .foldersSaved = false})};
        // Picking the older map rewinds the page to it, and the since-then scope then compares it
        // with the newer one. Being rewound is also why the scope control is expected here, unlike
        // on the folder card at the present.
        state.selectedPointID = "map:old";
        state.changeScope = StoryChangeScope::sinceThen;
        const auto c2 = content();
        ASSERT_TRUE(c2.changes) << c.footnote;
        EXPECT_EQ(c2.changes->footnote, c.footnote);
        EXPECT_TRUE(c2.changes->showsScopeControl);
        EXPECT_FALSE(c2.changes->accessLabel);
    }
}

// --- Folder rows -------------------------------------------------------------------------

class StoryPageRowsTest : public StoryPageTest {
protected:
    // Builds one row as part of a list. `among` holds all the changes shown together, which
    // decides which row owns a nested candidate; left empty, the change stands alone. The cleanup
    // set is read at the call, so build the row again after changing it.
    StoryChangeRowPresentation row(const StorageFolderChange& c, const std::vector<StorageFolderChange>& among = {}) {
        return storyFolderRow(*model, FileProbe::system(), temp.root(), model->inCleanup, c,
                              among.empty() ? std::vector{c} : among);
    }
};

TEST_F(StoryPageRowsTest, WhatARowShowsOfItsItem) {
    // Of the items below the home folder named in the cases, just these two are created. The movie
    // and the app are left out so that their rows describe something missing.
    temp.makeDir("Projects");
    temp.makeDir("Library/Caches");
    const std::string home = temp.root();
    // The home folder's own row can't say "Home", so it shows the path of the directory that
    // contains it.
    const std::string parent = home.substr(0, home.find_last_of('/'));
    struct Case {
        const char* name;
        StorageFolderChange change;
        const char* symbol;
        std::string detail;
        bool dimmed, revealed;
    };
    // A missing item reads differently by direction. One that grew between the maps is "Deleted
    // since" and dimmed, because its space was freed afterwards; one that shrank is "Gone" and
    // keeps its normal tint. Neither can be revealed, so menu and chip are absent as well.
    const Case cases[] = {
        {"home child", change(home + "/Projects", 2 * kGB), "folder", "Home", false, true},
        {"nested", change(home + "/Library/Caches", 2 * kGB), "folder", "~/Library", false, true},
        {"home itself", change(home, 2 * kGB), "folder", parent, false, true},
        {"elsewhere in home", elsewhere(home, 2 * kGB), "folder", "Home", false, true},
        {"deleted file", change(home + "/movie.mov", 2 * kGB), "doc", "Deleted since · Home", true, false},
        {"gone app", change(home + "/Old.app", -2 * kGB), "folder", "Gone · Home", false, false},
        {"hidden space", change("disk://hidden/residual", -2 * kGB), "externaldrive", "Gone · System volumes", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = row(c.change);
        EXPECT_EQ(r.symbol, c.symbol);
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(r.isDimmed, c.dimmed);
        EXPECT_EQ(r.canReveal, c.revealed);
        EXPECT_EQ(r.menu.empty(), !c.revealed);
        if (!c.revealed) {
            EXPECT_FALSE(r.chip);
        }
        if (c.dimmed) {
            EXPECT_EQ(r.tint, TXColor::secondary);
        }
    }
    EXPECT_EQ(row(elsewhere(home, 2 * kGB)).title, "Elsewhere in " + home.substr(home.find_last_of('/') + 1));
    EXPECT_EQ(row(change(home + "/Old.app", -2 * kGB)).accessibilityLabel,
              "Old.app, Gone · Home, shrank by " + byteText(2 * kGB));
}

TEST_F(StoryPageRowsTest, SafeCandidatesBelongToTheDeepestShownFolder) {
    temp.makeDir("Library/Caches");
    temp.makeDir("Library/Logs");
    const auto library = change(temp.path("Library"), 3 * kGB);
    const auto caches = change(temp.path("Library/Caches"), 2 * kGB);
    // This file lies under both shown folders. It must count for Library/Caches, the deeper one,
    // or its 200 MB would be offered twice.
    const auto inCaches = safeCandidate(temp.writeFile("Library/Caches/a", "x"), 200'000'000);
    const auto inLogs = safeCandidate(temp.writeFile("Library/Logs/b", "x"), 150'000'000);
    auto picked = safeCandidate(temp.writeFile("Library/Logs/picked", "x"), 900'000'000);
    // The "Picked" evidence marks something the user chose, so it is left out although its safety
    // level is safe. The next two are left out for needing review and for not existing on disk.
    // All three are 900 MB, so counting any of them by mistake would change the chip's title.
    picked.evidence.push_back({"Picked", "By you, on the storage map"});
    auto review = safeCandidate(temp.writeFile("Library/Logs/review", "x"), 900'000'000);
    review.safety = SafetyLevel::review;
    const auto vanished = safeCandidate(temp.path("Library/Logs/vanished"), 900'000'000);
    model->scan.candidates = {inCaches, inLogs, picked, review, vanished};
    const std::vector among = {library, caches};

    auto libraryRow = row(library, among);
    ASSERT_EQ(libraryRow.safeCandidates.size(), 1u);
    EXPECT_EQ(libraryRow.safeCandidates[0].id, inLogs.id);
    ASSERT_TRUE(libraryRow.chip);
    EXPECT_EQ(libraryRow.chip->title, byteText(150'000'000) + " safe");
    EXPECT_EQ(libraryRow.chip->symbol, "plus");
    EXPECT_EQ(libraryRow.chip->help, "Add what’s safe here to cleanup");
    const auto cachesRow = row(caches, among);
    ASSERT_EQ(cachesRow.safeCandidates.size(), 1u);
    EXPECT_EQ(cachesRow.safeCandidates[0].id, inCaches.id);

    // Pressing the chip puts them in; the chip then says so.
    test::FakeWorkspace workspace;
    StoryPage page(model, workspace, FileProbe::system(), temp.root());
    // Performs the action with the row it was drawn for, since the row carries the candidates to
    // add.
    page.perform(libraryRow.chip->action, libraryRow);
    libraryRow = row(library, among);
    EXPECT_EQ(libraryRow.chip->title, byteText(150'000'000) + " in cleanup");
    EXPECT_EQ(libraryRow.chip->symbol, "checkmark");

    // Without usable results nothing counts.
    model->usable = false;
    EXPECT_TRUE(row(library, among).safeCandidates.empty());
}

TEST_F(StoryPageRowsTest, AFolderInCleanupOffersRemovalAndElsewhereNeverPicks) {
    temp.makeDir("Caches");
    const auto folderChange = change(temp.path("Caches"), 2 * kGB);
    auto r = row(folderChange);
    ASSERT_EQ(r.menu.size(), 3u);
    EXPECT_EQ(r.menu[0], (StoryMenuItem{"Show in Files", "folder", StoryRowAction::reveal, false}));
    EXPECT_EQ(r.menu[1], (StoryMenuItem{"Open in Explore", "circle.hexagongrid", StoryRowAction::openInExplore, false}));
    EXPECT_EQ(r.menu[2], (StoryMenuItem{"Add to cleanup", "plus", StoryRowAction::pickForCleanup, true}));
    // Being unable to pick drops the add entry and leaves the other two in place.
    model->canPick = false;
    EXPECT_EQ(row(folderChange).menu.size(), 2u);

    // A candidate for the folder itself, as opposed to something inside it. Having its id in the
    // cleanup set turns the chip into a link to Cleanup and the third menu item into removal, even
    // though canPick is still false.
    const auto itself = safeCandidate(temp.path("Caches"), 2 * kGB);
    model->scan.candidates = {itself};
    model->inCleanup = {itself.id};
    r = row(folderChange);
    EXPECT_EQ(r.chip, (StoryChipPresentation{"In cleanup", "checkmark", "Open Cleanup", StoryRowAction::openCleanup}));
    ASSERT_EQ(r.menu.size(), 3u);
    EXPECT_EQ(r.menu[2], (StoryMenuItem{"Remove from cleanup", "minus.circle", StoryRowAction::removeFromCleanup, true}));

    // Set back to true so that the missing third item is due to the "Elsewhere" row and not to
    // this flag.
    model->canPick = true;
    const auto other = elsewhere(temp.path("Caches"), 2 * kGB);
    r = row(other);
    EXPECT_EQ(r.menu.size(), 2u);
    // An "Elsewhere" row shares the folder's path but stands for what is left in it, so it must
    // not claim the folder's own place in cleanup. Having no chip or a different one both pass.
    EXPECT_FALSE(r.chip && r.chip->title == "In cleanup");
}

// --- Actions -----------------------------------------------------------------------------

TEST_F(StoryPageRowsTest, RowActionsRecheckTheItemFirst) {
    test::FakeWorkspace workspace;
    StoryPage page(model, workspace, FileProbe::system(), temp.root());
    const std::string path = temp.makeDir("Build");
    // Drawn once and used again after the folder is removed, which makes it a stale row in the
    // second half.
    const auto r = row(change(path, 2 * kGB));

    page.perform(StoryRowAction::reveal, r);
    EXPECT_EQ(workspace.revealed(), (std::vector<std::vector<std::string>>{{path}}));
    page.perform(StoryRowAction::openInExplore, r);
    EXPECT_EQ(model->focus, path);
    EXPECT_EQ(model->section, AppSection::explore);
    page.perform(StoryRowAction::pickForCleanup, r);
    EXPECT_EQ(model->calls.back(), "pick:" + path);

    // The folder went away after the row was drawn: nothing happens.
    test::removeTree(path);
    // Both are emptied so that the checks at the end see just what the stale row caused. The
    // workspace keeps its one earlier reveal, hence the expected size of 1.
    model->calls.clear();
    model->section.reset();
    page.perform(StoryRowAction::reveal, r);
    page.perform(StoryRowAction::openInExplore, r);
    page.perform(StoryRowAction::pickForCleanup, r);
    EXPECT_EQ(workspace.revealed().size(), 1u);
    EXPECT_TRUE(model->calls.empty());
    EXPECT_FALSE(model->section);
}

TEST_F(StoryPageTest, PageActionsCallTheModel) {
    test::FakeWorkspace workspace;
    StoryPage page(model, workspace, FileProbe::system(), temp.root());
    // A volume that fails validation must stop the scan before it starts, so "validate" is the
    // whole record.
    model->volumeValid = false;
    page.scan();
    EXPECT_EQ(model->calls, (std::vector<std::string>{"validate"}));
    model->volumeValid = true;
    page.scan();
    page.stopScan();
    page.openSettings();
    page.updateMap();
    page.shown();
    // The calls accumulate from the refused attempt on, which is why "validate" appears twice
    // before "scan". An update the user asks for runs at foreground pace, while showing the page
    // asks for a map just if the last one is stale.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"validate", "validate", "scan", "stop", "settings",
                                                      "map:foreground", "mapIfStale"}));
    int published = 0;
    // Holds the observation for the rest of the test. Becoming active must publish the state once,
    // with diskCheck raised from 0 to 1.
    const auto watch = page.observeState([&] { ++published; });
    page.becameActive();
    EXPECT_EQ(page.state().diskCheck, 1);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(model->calls.back(), "mapIfStale");

    model->calls.clear();
    // 100 MB is raised to the 1 GB floor, as in the hero. The target is set before the section
    // changes, so it is already in place when the other section opens.
    page.makeRoom(100'000'000);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"target", "section"}));
    EXPECT_EQ(model->makeRoomTarget, 1 * kGB);
    EXPECT_EQ(model->section, AppSection::makeRoom);
}

}  // namespace
}  // namespace dravik
