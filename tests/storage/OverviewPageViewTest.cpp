/*
 * Opens the real page in a window over a scripted map session and checks that its widgets follow
 * the presentation. Opening the view starts the mapping, so a test sets up the volume, the Story
 * and the delivered map first. Updates arrive through both the session's queue and Qt's event
 * loop, so the helpers run the two in turn until a condition holds. Most tests end with a
 * screenshot that must show certain texts, taken after the layout has settled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVariantAnimation>

#include "OverviewFixtures.h"
#include "StoryFixtures.h"
#include "core/PathRules.h"
#include "design/views/DesignLabel.h"
#include "design/views/EmptyState.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/TessikButton.h"
#include "qt/QtTestSupport.h"
#include "storage/views/CleanupReadyBanner.h"
#include "storage/views/OverviewDetailPanel.h"
#include "storage/views/OverviewStorageCard.h"
#include "storage/views/OverviewStorageCategoryRow.h"
#include "storage/views/OverviewStorageOwnerRow.h"
#include "storage/views/OverviewView.h"

namespace dravik {
namespace {

using test::kGB;
using test::mapNode;

// A Mac's map: apps, a person's files and tools, and the system.
DiskMapNode macintosh() {
    // The figures add up by area: Downloads and Documents make 108 GB of personal files, .cargo
    // and .ollama/models take 14 GB and 8 GB, and the two apps fill the 42 GB of /Applications.
    // Personal files are thus the largest area.
    return mapNode(
        "/", 200 * kGB,
        {mapNode("/Applications", 42 * kGB, {mapNode("/Applications/Xcode.app", 30 * kGB),
                                             mapNode("/Applications/Slack.app", 12 * kGB)}),
         mapNode("/System", 25 * kGB),
         mapNode("/Users", 130 * kGB,
                 {mapNode("/Users/ann", 130 * kGB,
                          {mapNode("/Users/ann/Downloads", 88 * kGB,
                                   {mapNode("/Users/ann/Downloads/film.mov", 80 * kGB),
                                    mapNode("/Users/ann/Downloads/setup.dmg", 8 * kGB)}),
                           mapNode("/Users/ann/Documents", 20 * kGB),
                           mapNode("/Users/ann/.cargo", 14 * kGB),
                           mapNode("/Users/ann/.ollama/models", 8 * kGB)})})});
}

class OverviewPageViewTest : public ::testing::Test {
protected:
    OverviewPageViewTest() {
        model->volume.mountPath = "/";
        model->volume.name = "Computer";
    }

    std::unique_ptr<OverviewView> open(int width = 1'180, int height = 860) {
        auto view = std::make_unique<OverviewView>(model, engines, nullptr, test::usersLayout());
        view->resize(width, height);
        view->show();
        // Expects and doesn't assert, because an assertion can't be used in a function that
        // returns a value. Visibility and sizes mean little until the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Runs the session's main thread and Qt's until `done` holds.
    bool settle(const std::function<bool()>& done) {
        return map.settle(done, [] { QCoreApplication::processEvents(); });
    }

    // Waits until the card's panels have the height of the presentation.
    bool laidOut(OverviewView& view) {
        // The presentation's height is a fraction type and the widget's a whole number, so it is
        // cut the same way before comparing.
        return settle([&] {
            return view.card()->panels()->height() == static_cast<int>(view.presentation().panels.height);
        });
    }

    bool mappedIn(OverviewView& view) {
        // The session can finish before the view has caught up, so the last two conditions wait
        // for the view itself.
        return settle([&] {
            return !map.session->isScanning().value() && map.session->overviewSnapshot().value() &&
                   view.presentation().list.rows.size() >= 4 && !view.presentation().list.isMeasuring;
        });
    }

    // A Story whose two maps differ, so the areas show their change.
    void storyOfTwoMaps() {
        // The seconds given here are replaced by the dates set further down.
        auto older = test::map("m1", {.seconds = 0, .volume = "VOL"});
        older.overviewKinds = std::map<std::string, std::int64_t>{{"personalFiles", 80 * kGB}, {"developerTools", 44 * kGB}};
        auto newer = test::map("m2", {.seconds = 3'600, .volume = "VOL"});
        // Personal files grow from 80 GB to 108 GB while developer tools stay at 44 GB, so one
        // area has a change to show and the other has none.
        newer.overviewKinds = std::map<std::string, std::int64_t>{{"personalFiles", 108 * kGB}, {"developerTools", 44 * kGB}};
        // Dated before now, so the session's finished map is the newest.
        older.capturedAt = Date::now() - 7'200;
        newer.capturedAt = Date::now() - 3'600;
        model->story = {older, newer};
        ++model->revision;
    }

    test::DesignScope design;
    test::ScriptedMapSession map;
    std::shared_ptr<test::RecordingOverviewPort> model = std::make_shared<test::RecordingOverviewPort>(map.session);
    std::shared_ptr<test::RecordingContainerDisks> engines = std::make_shared<test::RecordingContainerDisks>();
};

TEST_F(OverviewPageViewTest, MappedPageListsTheAreasAndDetailsTheLargest) {
    model->usable = true;
    model->recommended = 3'200'000'000;
    // No candidates are selected. The banner lives on the recommended amount alone, while the
    // detail panel finds nothing cleanable and offers Explore.
    model->selection = {};
    storyOfTwoMaps();
    map.deliver(macintosh());
    auto view = open();
    ASSERT_TRUE(mappedIn(*view));
    // Choosing the largest area is the page's own reaction to the finished map, so it gets a wait
    // of its own.
    ASSERT_TRUE(settle([&] { return view->presentation().detail.kind == OverviewStorageKind::personalFiles; }));

    EXPECT_TRUE(view->mapButton()->isVisible());
    EXPECT_EQ(view->mapButton()->title(), "Map again");
    EXPECT_EQ(view->lastMappedLabel()->text(), "Mapped just now");
    EXPECT_FALSE(view->mappingLabel()->isVisible());
    ASSERT_TRUE(view->banner()->isVisible());
    EXPECT_TRUE(view->banner()->shownMessage().startsWith("3.2 GB can be cleared safely"));

    OverviewStorageCard* card = view->card();
    ASSERT_FALSE(card->rows().empty());
    EXPECT_EQ(card->rows().front()->presentation().title, "Personal files");
    EXPECT_TRUE(card->rows().front()->presentation().isSelected);
    EXPECT_EQ(card->detail()->width(), static_cast<int>(view->presentation().panels.detailWidth));
    ASSERT_TRUE(card->detail()->changeTag());  // +28 GB since the last map
    ASSERT_FALSE(card->detail()->ownerRows().empty());
    EXPECT_EQ(card->detail()->ownerRows().front()->presentation().name, "Downloads");
    EXPECT_EQ(card->detail()->nextStepButton()->title(), "Open in Explore");
    ASSERT_TRUE(laidOut(*view));
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/overview-mapped.png",
                                      {"Map again", "Mapped just now", "3.2 GB can be cleared safely", "Personal files",
                                       "Downloads", "Open in Explore"}));
    // In the room the default window leaves the page, nothing needs cutting.
    view->resize(1'156, 860);
    ASSERT_TRUE(laidOut(*view));
    (void)view->grab();
    // Comparing with an empty list makes a failure print the texts that were cut.
    EXPECT_EQ(test::cutTexts(view.get()), QStringList()) << "cut where there is room";

    // Unfolding an owner eases its box from the folded height.
    design.accessibility->set({.reduceMotion = false});
    // Read before the toggle, since the animation has to start from this height. Motion is allowed
    // for this part of the test alone.
    const int folded = card->detail()->ownerBox()->height();
    view->page().toggleOwner("Downloads");
    ASSERT_TRUE(settle([&] { return view->presentation().detail.expandedOwnerIDs.contains("Downloads"); }));
    QWidget* box = card->detail()->ownerBox();
    auto* easing = box->findChild<QVariantAnimation*>();
    ASSERT_TRUE(easing);
    EXPECT_EQ(easing->duration(), 180);
    EXPECT_EQ(easing->startValue().toInt(), folded);
    // The easing limits the box's height while it runs. The limit must be lifted at the end, or
    // the box could not grow with its content later.
    ASSERT_TRUE(settle([&] { return card->detail()->ownerBox()->maximumHeight() == QWIDGETSIZE_MAX; }));
    design.accessibility->set({.reduceMotion = true});

    // A row selects its area; the owners of the new area are folded.
    OverviewStorageCategoryRow* developer = nullptr;
    // Looked up by title, so the test doesn't depend on where the area is listed.
    for (auto* row : card->rows())
        if (row->presentation().title == "Developer tools") developer = row;
    ASSERT_TRUE(developer);
    developer->select();
    ASSERT_TRUE(settle([&] { return view->presentation().detail.kind == OverviewStorageKind::developerTools; }));
    // Downloads was unfolded above and must not stay so under another area.
    EXPECT_TRUE(view->page().state().expandedOwnerIDs.empty());

    // The next step leads to Explore on the area's first location.
    card->detail()->nextStepButton()->click();
    EXPECT_EQ(model->section, AppSection::explore);
    ASSERT_TRUE(model->focus);
    // The expected name is taken from the focus, which leaves open which of the area's locations
    // comes first.
    EXPECT_EQ(model->notice, "Opened " + std::string(PathRules::lastComponent(*model->focus)) + " in Explore.");
}

TEST_F(OverviewPageViewTest, WhileMappingEveryAreaIsListedAndTheButtonGives) {
    // No map is delivered, so the scan stays open for the whole test.
    auto view = open();
    ASSERT_TRUE(settle([&] { return view->presentation().mapStatus.isMapping; }));
    ASSERT_TRUE(laidOut(*view));
    EXPECT_TRUE(view->mappingLabel()->isVisible());
    EXPECT_EQ(view->mappingLabel()->presentation().text, "Mapping storage\u2026");
    EXPECT_FALSE(view->mapButton()->isVisible());
    EXPECT_EQ(view->card()->rows().size(), 9u);
    // The largest area can't be known yet, so the page keeps its initial choice.
    EXPECT_EQ(view->page().state().selection, OverviewStorageKind::containers);
    EXPECT_EQ(view->presentation().detail.amount, "Measuring\u2026");
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/overview-mapping.png",
                                      {"Mapping storage\u2026", "Measuring\u2026"}));
}

TEST_F(OverviewPageViewTest, NeverMappedVolumeWithoutAKnownTotal) {
    // A volume whose total is unknown is not mapped: no areas, no share.
    model->volume.total = 0;
    model->volume.available = 0;
    auto view = open();
    // Nothing is expected to happen, so there is no condition to wait for. Running both queues by
    // hand gives an unwanted scan the chance to start before the check below.
    QCoreApplication::processEvents();
    map.executor->runPending();
    QCoreApplication::processEvents();
    EXPECT_FALSE(map.session->isScanning().value());
    EXPECT_EQ(view->lastMappedLabel()->text(), "Not mapped yet");
    EXPECT_EQ(view->mapButton()->title(), "Map storage");
    // The button stays usable although opening the page started no map.
    EXPECT_TRUE(view->mapButton()->isEnabled());
    EXPECT_TRUE(view->card()->rows().empty());
    EXPECT_EQ(view->presentation().detail.amount, "None found");
    EXPECT_EQ(view->presentation().detail.emptyOwnersText, "Run a storage scan to map this category.");
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/overview-never-mapped.png",
                                      {"Not mapped yet", "Map storage", "None found",
                                       "Run a storage scan to map this category."}));
}

TEST_F(OverviewPageViewTest, ADisconnectedVolumeShowsOnlyTheHeaderAndTheReconnectMessage) {
    model->volume.isConnected = false;
    model->volume.name = "Archive";
    model->usable = true;
    model->recommended = 5 * kGB;
    // Taken before the view opens, because opening is what makes the page ask the session.
    const auto generation = map.session->generation();
    auto view = open();
    QCoreApplication::processEvents();
    EXPECT_GT(map.session->generation(), generation);  // the session was still asked
    ASSERT_TRUE(view->reconnectMessage());
    EXPECT_TRUE(view->reconnectMessage()->isVisible());
    EXPECT_FALSE(view->card()->isVisible());
    EXPECT_FALSE(view->banner()->isVisible());
    EXPECT_FALSE(view->mapButton()->isEnabled());
    // The message fills the space the hidden card and banner leave, and is not just as tall as its
    // text.
    EXPECT_GE(view->reconnectMessage()->height(), 500);
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/overview-disconnected.png", {"Archive"}));
}

TEST_F(OverviewPageViewTest, DarkAppearance) {
    // Set before the view is built, so the page is dark from its first paint.
    design.setAppearance(AppearancePreference::dark);
    storyOfTwoMaps();
    map.deliver(macintosh());
    auto view = open(1'000, 760);
    ASSERT_TRUE(mappedIn(*view));
    view->page().select(OverviewStorageKind::applications);
    // Must follow the selection, which would fold the owner again. Unfolded, it lists Xcode.app,
    // which the screenshot looks for.
    view->page().toggleOwner("Installed applications");
    ASSERT_TRUE(settle([&] { return view->presentation().detail.kind == OverviewStorageKind::applications; }));
    ASSERT_TRUE(laidOut(*view));
    EXPECT_TRUE(test::screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/overview-dark.png", {"Applications", "Installed applications", "Xcode.app"}));
}

}  // namespace
}  // namespace dravik
