/*
 * Drives the storage story page, and the history page around it, as real shown Qt widgets with a
 * recording model and a fake workspace behind them. A test fills the model with dated checkpoints,
 * opens a view, then reads back widgets, page state, screenshots and the ordered names in
 * `model->calls`. After changing what the page should show, a test calls `publish()` and lets the
 * event loop run through `settle()` or `waitUntil` before it looks again. Settling may replace a
 * card, so pointers into one should be looked up afresh afterwards.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <memory>
#include <string>
#include <vector>

#include "FakeWorkspace.h"
#include "QtTestSupport.h"
#include "StoryPageFixtures.h"
#include "TempTree.h"
#include "design/views/DesignLabel.h"
#include "design/views/SegmentButton.h"
#include "design/views/SegmentedControlBase.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "storage/FileProbe.h"
#include "storage/views/HistoryView.h"
#include "storage/views/StorageStoryView.h"
#include "storage/views/StoryChangeCard.h"
#include "storage/views/StoryChangeRows.h"
#include "storage/views/StoryChip.h"
#include "storage/views/StoryTimelineSection.h"

namespace dravik {
namespace {

using test::kGB;
using test::kHour;
using test::map;
using test::point;

// In seconds, the unit added to a `Date` here: 24 * 3,600 = 86,400.
constexpr double kDay = 86'400;

// Builds a tree one level deep whose root size is the sum of its children, so the root has no
// bytes its children don't explain. Children of 10, 20 and 30 GB give a root of 60 GB, and each
// child's path is the root, a slash and its name.
StorageFolderSize tree(const std::string& root, const std::vector<std::pair<std::string, std::int64_t>>& children) {
    std::vector<StorageFolderSize> kids;
    std::int64_t sum = 0;
    for (const auto& [name, bytes] : children) {
        kids.push_back(test::folder(root + "/" + name, bytes));
        sum += bytes;
    }
    return test::folder(root, sum, std::move(kids));
}

// The temporary tree doubles as the home folder handed to the view, so the story's folders, the
// archive and the cleanup candidate all lie below `temp.root()` and real paths can be compared.
class StoryPageViewTest : public ::testing::Test {
protected:
    StoryPageViewTest() {
        // Dated near now, so the timeline's week holds every point.
        start = Date::now() - 3 * kDay;
    }

    // Opens the page on the checkpoint with the id `rewoundTo`, or at the present when there is
    // none. It returns once the window is exposed, because `isVisible()`, widget sizes and
    // screenshots mean little before that.
    std::unique_ptr<StorageStoryView> open(std::optional<std::string> rewoundTo = std::nullopt) {
        StorageStoryView::Factories factories;
        factories.scanProgress = [](QWidget* parent) {
            // Stand-in for the Clean screen's progress card, which lives above this area.
            auto* label = new QLabel(QStringLiteral("Scan progress"), parent);
            label->setObjectName(QStringLiteral("scanProgressStandIn"));
            return label;
        };
        auto view = std::make_unique<StorageStoryView>(model, workspace, factories, nullptr, std::move(rewoundTo),
                                                       nullptr, &FileProbe::system(), temp.root());
        view->resize(1'000, 1'100);
        view->show();
        // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which
        // doesn't compile in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Lets the view take in what changed (it renders once per turn).
    static void settle() {
        // More than one turn, since the events handled in one turn can post others, such as a
        // layout after a render, that wait for the next.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Replaces whatever time the checkpoint was made with. A point built with `kDay` and passed
    // here with `kDay` is dated `start + kDay`; the value given when it was made plays no part.
    StorageStoryCheckpoint at(StorageStoryCheckpoint c, double seconds) {
        c.capturedAt = start + seconds;
        return c;
    }

    // Three maps a day apart whose folder trees grew under the temporary
    // home, then a reading: the story of the rewound screenshot.
    void folderStory() {
        // The view gets the system's file probe, so the folders named in the trees exist on disk
        // too, under the same names.
        temp.makeDir("Projects");
        temp.makeDir("Library/Caches");
        temp.makeDir("Movies");
        temp.writeFile("Library/Caches/build.cache", "x");
        model->archive = std::make_unique<StorageStoryFolderArchive>(temp.path(".archive"));
        // The ids given to the archive must match the checkpoint ids below, as they tie a map to
        // its tree. From map:1 to map:3 Projects grows by 9 GB and Library by 3 GB while Movies
        // shrinks by 8 GB. That is 4 GB in all, the same as the used bytes going from 500 to 504
        // GB.
        model->archive->write(tree(temp.root(), {{"Projects", 10 * kGB}, {"Library", 20 * kGB}, {"Movies", 30 * kGB}}),
                              "map:1");
        model->archive->write(tree(temp.root(), {{"Projects", 14 * kGB}, {"Library", 20 * kGB}, {"Movies", 28 * kGB}}),
                              "map:2");
        model->archive->write(tree(temp.root(), {{"Projects", 19 * kGB}, {"Library", 23 * kGB}, {"Movies", 22 * kGB}}),
                              "map:3");
        // In ascending time, one map for each archived tree, then a reading 13 hours after the
        // last map with no tree of its own.
        model->story = {at(map("map:1", {.used = 500 * kGB}), 0), at(map("map:2", {.used = 502 * kGB}), kDay),
                        at(map("map:3", {.used = 504 * kGB}), 2 * kDay),
                        at(point("reading", 0, 505 * kGB), 2 * kDay + 13 * kHour)};
        // The candidate lies inside Library, so its bytes count towards that folder's row and give
        // it the chip the rewound test clicks.
        auto cache = test::safeCandidate(temp.path("Library/Caches/build.cache"), 2'400'000'000);
        model->scan.candidates = {cache};
    }

    // Members are destroyed in reverse order, so the design setup and the temporary tree outlast
    // the model, whose archive points into that tree.
    test::DesignScope design;
    test::TempTree temp;
    test::FakeWorkspace workspace;
    std::shared_ptr<test::RecordingStoryPort> model = std::make_shared<test::RecordingStoryPort>();
    Date start;
};

// Walks one view through three states in order: nothing stored, a first scan running, then a first
// checkpoint with a scan still running. Each state builds on the model left by the one before, so
// the blocks can't be reordered.
TEST_F(StoryPageViewTest, EmptyStateScansAfterTheVolumeCheck) {
    auto view = open();
    ASSERT_TRUE(view->messageCard());
    EXPECT_TRUE(view->messageCard()->isVisible());
    EXPECT_EQ(view->messageCard()->objectName(), "storyEmpty");
    EXPECT_FALSE(view->heroCard()->isVisible());
    EXPECT_FALSE(view->scanningRow()->isVisible());
    settle();
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/story-empty.png", {"Scan Computer"}));

    ASSERT_TRUE(view->messageButton());
    EXPECT_EQ(view->messageButton()->title(), "Scan Computer");
    // Showing the page asked for a fresh map when the last one is stale.
    EXPECT_EQ(model->calls.front(), "mapIfStale");
    // Drops the call made on showing, so the exact list compared below holds just what the two
    // clicks cause.
    model->calls.clear();
    // With the volume check failing, the first click stops after "validate". The second passes the
    // check and goes on to "scan", which gives two validations and one scan in that order.
    model->volumeValid = false;
    view->messageButton()->click();
    model->volumeValid = true;
    view->messageButton()->click();
    EXPECT_EQ(model->calls, (std::vector<std::string>{"validate", "validate", "scan"}));

    // The first scan runs: its progress takes the empty state's place.
    model->scanning = true;
    model->publish();
    settle();
    ASSERT_TRUE(view->scanProgress());
    EXPECT_TRUE(view->scanProgress()->isVisible());
    EXPECT_FALSE(view->messageCard()->isVisible());
    EXPECT_FALSE(view->scanningRow()->isVisible());

    // Its checkpoint arrives while another scan runs: the content, with the row above it.
    model->story = {at(point("a", 0, 400 * kGB), 0)};
    model->publish();
    settle();
    EXPECT_FALSE(view->scanProgress()->isVisible());
    EXPECT_TRUE(view->heroCard()->isVisible());
    EXPECT_TRUE(view->scanningRow()->isVisible());
    // Looked up after settling and by object name, so it is the button of the row now on screen.
    auto* stop = view->scanningRow()->findChild<TessikLinkButton*>("stopScan");
    ASSERT_TRUE(stop);
    stop->click();
    EXPECT_EQ(model->calls.back(), "stop");
}

TEST_F(StoryPageViewTest, AnUnreadableStoryShowsOnlyTheFailureCard) {
    // Two valid points would be enough for a hero card and a footer. Both stay hidden, which shows
    // that a load error wins over any checkpoints the model still holds.
    model->story = {at(point("a", 0, 400 * kGB), 0), at(point("b", kDay, 401 * kGB), kDay)};
    model->loadError = "The data couldn’t be read.";
    auto view = open();
    ASSERT_TRUE(view->messageCard());
    EXPECT_EQ(view->messageCard()->objectName(), "storyLoadFailure");
    EXPECT_TRUE(view->messageCard()->isVisible());
    EXPECT_FALSE(view->heroCard()->isVisible());
    EXPECT_FALSE(view->footer()->isVisible());
    settle();
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/story-failure.png", {"Open Settings"}));
    ASSERT_TRUE(view->messageButton());
    EXPECT_EQ(view->messageButton()->title(), "Open Settings");
    view->messageButton()->click();
    EXPECT_EQ(model->calls.back(), "settings");
}

// One checkpoint has nothing to be compared with, so the timeline and the change card are absent
// and the hero card asks for a map instead.
TEST_F(StoryPageViewTest, BaselineHeroOffersTheFirstMap) {
    model->story = {at(point("a", 0, 400 * kGB), 0)};
    auto view = open();
    EXPECT_TRUE(view->heroCard()->isVisible());
    EXPECT_FALSE(view->timeline());
    EXPECT_FALSE(view->makeRoomButton());
    EXPECT_FALSE(view->changeCard());
    EXPECT_TRUE(view->heroCard()->findChild<QWidget*>("detailsPrompt"));
    auto* headline = view->heroCard()->findChild<DesignLabel*>("heroHeadline");
    ASSERT_TRUE(headline);
    // The point uses 400 GB and the headline gives the rest as available: 1,000 - 400 = 600 GB.
    EXPECT_EQ(headline->text().toStdString(), StoryWording::byteText(600 * kGB) + " available");
    EXPECT_EQ(test::a11y(headline).role, QAccessible::Heading);
    EXPECT_TRUE(view->footer()->text().startsWith("Folder detail is kept for your last "));
    const QString headlineText = headline->text();
    settle();
    // By text, not through `headline`: settling may present the card afresh.
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/story-baseline.png",
                                      {headlineText, "Folder detail is kept for your last ", "Map storage"}));

    // Searched without an object name, so this is the first such button below the hero card; the
    // title assertion pins down which one that is.
    auto* update = view->heroCard()->findChild<TessikButton*>();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->title(), "Map storage");
    update->click();
    EXPECT_EQ(model->calls.back(), "map:foreground");
}

TEST_F(StoryPageViewTest, RewoundFolderChangesActOnTheirRows) {
    folderStory();
    // map:1 is the oldest checkpoint, so the page opens rewound and compares that day with the
    // present.
    auto view = open("map:1");
    settle();
    ASSERT_TRUE(view->timeline());
    ASSERT_TRUE(view->changeCard());
    // The left side guards the right: `content` is optional and must be present before `isRewound`
    // is read.
    ASSERT_TRUE(view->presentation().content && view->presentation().content->isRewound);
    EXPECT_EQ(view->changeCard()->objectName(), "folderChanges");
    EXPECT_TRUE(view->changeCard()->findChild<SegmentedControlBase*>("scopeControl"));
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/story-rewound.png",
                                      {QString::fromStdString(view->changeCard()->rows().front()->presentation().title)}));
    // These row pointers are used up to the change of scope below. No `settle()` may come between,
    // because it could replace the card and leave them dangling.
    const std::vector<StoryChangeRow*> rows = view->changeCard()->rows();
    ASSERT_GE(rows.size(), 3u);

    // Rows are found by title, so the test doesn't depend on how the card orders them. A title
    // that isn't there leaves a null pointer, which the assertion after the loop catches.
    StoryChangeRow* projects = nullptr;
    StoryChangeRow* library = nullptr;
    for (auto* row : rows) {
        if (row->presentation().title == "Projects") projects = row;
        if (row->presentation().title == "Library") library = row;
    }
    ASSERT_TRUE(projects && library);
    // Each row reads as one element: what it is, where, and how it changed.
    const test::A11y read = test::a11y(projects->content());
    EXPECT_EQ(read.role, QAccessible::Button);
    EXPECT_EQ(read.name.toStdString(), projects->presentation().accessibilityLabel);
    // No accessible children: the labels inside the row are not announced a second time beside the
    // row's own name.
    EXPECT_EQ(read.childCount, 0);
    // The row reveals its folder; the menu names its actions.
    static_cast<QAbstractButton*>(projects->content())->click();
    // Exactly one request holding exactly one path, so a click that revealed twice or added other
    // folders would fail.
    EXPECT_EQ(workspace.revealed(), (std::vector<std::vector<std::string>>{{temp.path("Projects")}}));
    QToolButton* more = projects->menuButton();
    ASSERT_TRUE(more);
    EXPECT_EQ(more->toolTip().toStdString().find("More") != std::string::npos, true);
    EXPECT_EQ(more->accessibleName(), "More actions");
    EXPECT_EQ(more->popupMode(), QToolButton::InstantPopup);
    QStringList titles;
    for (QAction* action : projects->menu()->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Show in Files", "Open in Explore", "Add to cleanup"}));
    // The index counts separators as well, unlike `titles`, so it relies on none standing before
    // the second action. Triggering the action directly avoids opening a popup that would have to
    // be closed again.
    projects->menu()->actions()[1]->trigger();
    EXPECT_EQ(model->focus, temp.path("Projects"));
    EXPECT_EQ(model->section, AppSection::explore);

    // The Library row's safe cache: its chip adds it to the cleanup list.
    ASSERT_TRUE(library->chip());
    // The same 2,400,000,000 bytes that `folderStory()` gives its candidate; change both together.
    EXPECT_EQ(library->chip()->text().toStdString(), StoryWording::byteText(2'400'000'000) + " safe");
    library->chip()->click();
    EXPECT_EQ(model->inCleanup.size(), 1u);

    // Choosing "That step" compares the step that ends at the point: none.
    view->page().setScope(StoryChangeScope::step);
    settle();
    EXPECT_FALSE(view->changeCard());
    ASSERT_TRUE(view->rewoundNotice());
    EXPECT_TRUE(view->rewoundNotice()->isVisible());

    // "Back to now": the newest point, the newest step.
    view->page().select(std::nullopt);
    settle();
    ASSERT_TRUE(view->changeCard());
    EXPECT_FALSE(view->changeCard()->findChild<SegmentedControlBase*>("scopeControl"));
    EXPECT_FALSE(view->rewoundNotice());
}

// Five domains change here, so the collapsed card shows three rows and offers two more, and the
// expanded card shows all five.
TEST_F(StoryPageViewTest, DomainChangesShowThreeThenSix) {
    const std::vector<StorageDomain> domains = {StorageDomain::downloads, StorageDomain::documents,
                                                StorageDomain::media, StorageDomain::developerData,
                                                StorageDomain::applications};
    std::vector<StorageDomainTotal> before, after;
    std::int64_t grown = 0;
    for (std::size_t i = 0; i < domains.size(); ++i) {
        // Signs alternate while sizes rise: +1, -2, +3, -4 and +5 GB, so `grown` ends at 3 GB. The
        // last domain has the largest change and is expected as the first row, though it was added
        // last.
        const std::int64_t delta = (i % 2 ? -1 : 1) * static_cast<std::int64_t>(i + 1) * kGB;
        before.push_back({domains[i], 80 * kGB});
        after.push_back({domains[i], 80 * kGB + delta});
        grown += delta;
    }
    // Five domains of 80 GB make up the 400 GB mapped, and used and mapped bytes both grow by the
    // same 3 GB. Neither map has saved folders, so the page falls back to changes by domain.
    model->story = {at(map("map:1", {.used = 445 * kGB, .mappedBytes = 400 * kGB, .domains = before,
                                     .foldersSaved = false}),
                       0),
                    at(map("map:2", {.used = 445 * kGB + grown, .mappedBytes = 400 * kGB + grown, .domains = after,
                                     .foldersSaved = false}),
                       kDay)};
    auto view = open();
    ASSERT_TRUE(view->changeCard());
    EXPECT_EQ(view->changeCard()->objectName(), "domainChanges");
    const auto domainRows = view->changeCard()->findChildren<StoryDomainRow*>();
    ASSERT_EQ(domainRows.size(), 3);
    auto* bytes = domainRows.front()->findChild<DesignLabel*>("bytes");
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->width(), 0);
    EXPECT_EQ(bytes->text().toStdString(), "+" + StoryWording::byteText(5 * kGB));
    ASSERT_TRUE(view->changeCard()->showMoreButton());
    EXPECT_EQ(view->changeCard()->showMoreButton()->title(), "Show 2 more");
    EXPECT_TRUE(view->changeCard()->findChild<QWidget*>("accessLabel"));
    settle();
    // By text, not through `bytes`: settling may present the card afresh.
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/story-domains.png",
                                      {QString::fromStdString("+" + StoryWording::byteText(5 * kGB)), "Show 2 more"}));

    // The easing checked below needs motion allowed, so this has to be set before the click.
    design.accessibility->set({.reduceMotion = false});
    // Measured before the click, since the animation is expected to start from exactly this
    // height.
    const int collapsed = view->changeCard()->height();
    view->changeCard()->showMoreButton()->click();
    // The click only asks for the longer card, so wait for the fifth row before looking for its
    // animation.
    ASSERT_TRUE(test::waitUntil([&] { return view->changeCard()->findChildren<StoryDomainRow*>().size() == 5; }));
    // The longer card eases in from the shorter one's height.
    auto* easing = view->changeCard()->findChild<QVariantAnimation*>();
    ASSERT_TRUE(easing);
    EXPECT_EQ(easing->duration(), 180);
    EXPECT_EQ(easing->startValue().toInt(), collapsed);
    settle();
    EXPECT_EQ(view->changeCard()->showMoreButton()->title(), "Show less");
}

TEST_F(StoryPageViewTest, ActivationAndANewVolumeRefreshThePage) {
    model->story = {at(point("a", 0, 400 * kGB), 0), at(point("b", kDay, 402 * kGB), kDay)};
    // "a" is the older of the two points, which makes the page rewound from the start.
    auto view = open("a");
    EXPECT_TRUE(view->presentation().content->isRewound);
    // Opening the page already recorded calls; without this the exact comparison below would
    // include them.
    model->calls.clear();
    const int checks = view->page().state().diskCheck;  // the window's own activation counts too
    view->applicationBecameActive();
    EXPECT_EQ(view->page().state().diskCheck, checks + 1);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"mapIfStale"}));

    // A selection belongs to the volume it was made on. When the volume's id changes, the page
    // drops it and returns to the present, although the story still contains the selected point.
    model->volume.id = "vol-B";
    model->publish();
    settle();
    EXPECT_FALSE(view->page().state().selectedPointID);
    EXPECT_FALSE(view->presentation().content->isRewound);
}

// --- The History page ---------------------------------------------------------------

TEST(HistoryPageView, ThePickerSwapsSurfacesAndComesBackAtThePresent) {
    test::DesignScope design;
    test::FakeWorkspace workspace;
    test::TempTree temp;
    auto model = std::make_shared<test::RecordingStoryPort>();
    const Date start = Date::now() - 2 * kDay;
    auto a = point("a", 0, 400 * kGB);
    a.capturedAt = start;
    auto b = point("b", 0, 402 * kGB);
    b.capturedAt = start + kDay;
    model->story = {a, b};

    // Declared before the page because the factory lambda holds a reference to it and can run
    // whenever the page switches surfaces.
    QWidget* trailingSeen = nullptr;
    HistoryView::Factories factories;
    factories.cleanupHistory = [&](QWidget* trailing, QWidget* parent) {
        // Stand-in for the receipts screen, which lives above this area.
        auto* receipts = new QWidget(parent);
        receipts->setObjectName(QStringLiteral("receiptsStandIn"));
        // Takes over the picker it is handed, so the picker lives and dies with the receipts
        // widget.
        trailing->setParent(receipts);
        trailingSeen = trailing;
        return receipts;
    };
    HistoryView page(model, workspace, factories, nullptr, &FileProbe::system(), temp.root());
    page.resize(1'000, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(page.story());
    auto* picker = page.story()->findChild<HistorySurfacePicker*>();
    ASSERT_TRUE(picker);
    const test::A11y read = test::a11y(picker->control());
    EXPECT_EQ(read.name, "Storage Story or cleanup receipts");
    page.story()->page().select("a");
    ASSERT_TRUE(test::waitUntil([&] { return page.story()->presentation().content->isRewound; }));

    ASSERT_EQ(picker->control()->segmentCount(), 2u);
    // Segment 0 is the story and segment 1 the receipts. `picker` belongs to the story view this
    // click removes, so it must not be used afterwards; the way back goes through `trailingSeen`.
    picker->control()->segment(1)->click();
    EXPECT_EQ(model->surface, HistorySurface::cleanupHistory);
    ASSERT_TRUE(test::waitUntil([&] { return page.receipts() != nullptr; }));
    EXPECT_FALSE(page.story());
    EXPECT_TRUE(qobject_cast<HistorySurfacePicker*>(trailingSeen));

    static_cast<HistorySurfacePicker*>(trailingSeen)->control()->segment(0)->click();
    ASSERT_TRUE(test::waitUntil([&] { return page.story() != nullptr; }));
    // The story view was built anew, so the "a" chosen earlier is gone and the page shows the
    // present.
    EXPECT_FALSE(page.story()->page().state().selectedPointID);
    EXPECT_FALSE(page.story()->presentation().content->isRewound);
}

}  // namespace
}  // namespace dravik
