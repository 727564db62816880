/*
 * Drives the cleanup sheet from scan to result with the real model and real files, then looks at
 * the disk as well as at the sheet. MainRoad sets up the home and the model, review() brings a
 * sheet to its first stage, and click() presses a button and waits for the work behind it. The
 * tests follow the stages from there: review, in Trash, then undone or freed. A stage has to be
 * reached before its buttons can be pressed, so the order of the clicks matters.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <filesystem>

#include "FixtureModel.h"
#include "OutsidePrograms.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "cleanup/FinderTrashService.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "model/TessikModel.h"
#include "platform/TrashEmptier.h"
#include "screens/views/cleanup/CleanupSheet.h"
#include "screens/views/cleanup/CleanupSheetContent.h"
#include "screens/views/cleanup/CleanupSheetHeading.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using Kind = CleanupSheetStage::Kind;

// One pass can queue further events, such as a new layout, so a few passes run before the caller
// looks at the widgets.
void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Several widgets may share an object name, so hidden matches are passed over. Gives null when no
// visible button is found, which click() turns into a test failure.
QAbstractButton* control(QWidget* root, const char* id) {
    for (auto* w : root->findChildren<QAbstractButton*>(QString::fromUtf8(id)))
        if (!w->isHidden()) return w;
    return nullptr;
}

// The existence check must come first: fs::is_empty throws for a missing path, and a Trash folder
// that was never made counts as empty here.
bool trashEmpty(const std::string& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// The real model over a home with real cache files; the Trash it empties is
// the home's only, so nothing outside the test's folder is touched.
struct MainRoad {
    // The Trash service, the volume identity and the files are in place before make() builds the
    // model and settle() lets it come to rest.
    MainRoad() {
        f.dependencies.trashService = std::make_shared<FinderTrashService>(*emptier);
        // Undo checks the disk it restores to against the receipt: list "/" under its real identity.
        f.volumes[0].id = StorageVolumeIdentity::current("/");
        f.home.layOutEverything();
        f.make();
        f.settle();
    }

    // Scans, selects the caches and opens their review sheet.
    std::unique_ptr<CleanupSheet> review() {
        TessikModel& m = f.model();
        f.publishScan();
        f.settle();
        std::vector<ScanCandidate> caches;
        for (const ScanCandidate& c : m.displayCandidates())
            if (c.category == ScanCategory::caches && c.isSelectable()) caches.push_back(c);
        EXPECT_FALSE(caches.empty());
        m.setSelection(caches, true);
        m.prepareCleanupPlan();
        // The plan is prepared in the background of the model's work, so it is read after
        // settling.
        f.settle();
        const std::optional<CleanupPlan> plan = m.presentedCleanupSheetPlan();
        if (!plan) {
            // The ASSERT macros return without a value and can't be used in a function that
            // returns a sheet. The failure is recorded here, and the null makes the caller's
            // ASSERT_TRUE(sheet) stop the test.
            ADD_FAILURE() << "no plan to review";
            return nullptr;
        }
        auto sheet = std::make_unique<CleanupSheet>(f.modelPointer(), std::make_shared<NoAgentProposals>(), *plan);
        sheet->setAlertPresenter(alerts);
        sheet->resize(sheet->sizeHint());
        sheet->show();
        turn();
        return sheet;
    }
    // A failed ASSERT leaves this method, not the test that called it, so callers check the stage
    // afterwards. Turning before settling delivers what the press queued; turning after it lets
    // the sheet show the result.
    void click(CleanupSheet& sheet, const char* id, int times = 1) {
        QAbstractButton* button = control(&sheet, id);
        ASSERT_TRUE(button) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        // With `times` above 1 the presses follow one another before turn() runs, as in a double
        // click.
        for (int i = 0; i < times; ++i) QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        turn();
        f.settle();
        turn();
    }
    // Ticks "I checked the N Review first items" when the plan asks for it.
    void acknowledgeReviewItems(CleanupSheet& sheet) {
        if (sheet.plan().reviewFirstCount() > 0) click(sheet, "dravik.cleanup.acknowledgeReviewItems");
    }
    void shoot(CleanupSheet& sheet, const std::string& stage) {
        fs::create_directories(DRAVIK_SCREENSHOT_DIR);
        // Stages differ in height, so the sheet takes the current stage's size before the picture
        // is made.
        sheet.resize(sheet.sizeHint());
        turn();
        // The stage's heading is what a person reads first.
        QStringList heading;
        // An empty hero or caption is left out, so the picture is searched just for text the stage
        // has.
        for (const QString& text : {sheet.content()->heading()->hero(), sheet.content()->heading()->caption()})
            if (!text.isEmpty()) heading << text;
        EXPECT_TRUE(test::screenshotShows(&sheet, DRAVIK_SCREENSHOT_DIR "/main-road-" + stage + ".png", heading));
    }

    // Members are destroyed in reverse order, so the design scope outlasts the model and the
    // emptier below.
    test::DesignScope design;
    // Outlives the model, whose Trash service holds it.
    std::unique_ptr<TrashEmptier> emptier =
        TrashEmptier::overFolders([] { return std::vector<TrashLocations::Trash>{TrashLocations::home()}; });
    test::FixtureModel f;
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
};

TEST(CleanupMainRoad, MovesToTheTrashAndUndoes) {
    MainRoad road;
    TessikModel& m = road.f.model();
    auto sheet = road.review();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->stage()->kind(), Kind::review);
    // Copied now, as the item count and paths are still needed once the sheet has left the review
    // stage.
    const CleanupPlan plan = sheet->plan();
    for (const CleanupPlanItem& item : plan.items) ASSERT_TRUE(fs::exists(item.path)) << item.path;
    road.acknowledgeReviewItems(*sheet);
    road.shoot(*sheet, "review");

    // A double click starts one cleanup: the model takes the first press only.
    road.click(*sheet, "dravik.cleanup.confirm", 2);
    ASSERT_TRUE(sheet->stage());
    ASSERT_EQ(sheet->stage()->kind(), Kind::inTrash);
    // Two presses were sent, so a second cleanup would show up here as a second record.
    EXPECT_EQ(m.history().value().size(), 1u);
    // Also a copy: the checks after the undo compare the same original and Trash paths.
    const CleanupRecord receipt = *sheet->stage()->record();
    ASSERT_EQ(receipt.recoveryItems.size(), plan.items.size());
    // A separate program lists the Trash too, so the result doesn't rest on the model's own
    // account.
    const std::string listed = test::runCommand({"trash-list"}).output;
    for (const RecoveryItem& item : receipt.recoveryItems) {
        EXPECT_FALSE(fs::exists(item.originalPath)) << item.originalPath;
        // The item must lie directly in the Trash's files folder, not in a folder below it.
        EXPECT_EQ(fs::path(item.recoveryPath).parent_path(), fs::path(road.f.home.trashFiles()));
        EXPECT_TRUE(fs::exists(item.recoveryPath)) << item.recoveryPath;
        EXPECT_NE(listed.find(item.originalPath), std::string::npos) << item.originalPath << "\n" << listed;
    }
    road.shoot(*sheet, "trash");

    road.click(*sheet, "dravik.cleanup.undo");
    ASSERT_TRUE(sheet->stage());
    // On failure the message joins the error, the notice and the first recovery failure; the list
    // is checked for being non-empty before its first entry is read.
    ASSERT_EQ(sheet->stage()->kind(), Kind::undone)
        << m.errorMessage().value().value_or("") << " / " << m.notice().value().value_or("") << " / "
        << (m.latestCleanup().value() && !m.latestCleanup().value()->recoveryFailures.empty()
                ? m.latestCleanup().value()->recoveryFailures[0].reason
                : std::string());
    for (const RecoveryItem& item : receipt.recoveryItems) {
        EXPECT_TRUE(fs::exists(item.originalPath)) << item.originalPath;
        EXPECT_FALSE(fs::exists(item.recoveryPath)) << item.recoveryPath;
    }
    road.shoot(*sheet, "undone");
    road.click(*sheet, "dravik.cleanup.done");
    // Done closes the road: the model no longer offers a plan to present.
    EXPECT_FALSE(m.presentedCleanupSheetPlan());
}

TEST(CleanupMainRoad, EmptiesTheTrashAfterACleanup) {
    MainRoad road;
    auto sheet = road.review();
    ASSERT_TRUE(sheet);
    road.acknowledgeReviewItems(*sheet);
    road.click(*sheet, "dravik.cleanup.confirm");
    ASSERT_EQ(sheet->stage()->kind(), Kind::inTrash);
    // Without files in the Trash at this point, the empty check at the end would prove nothing.
    ASSERT_FALSE(trashEmpty(road.f.home.trashFiles()));
    road.click(*sheet, "dravik.cleanup.emptyTrash");
    // The button just asks; emptying starts with the alert's answer. That press doesn't go through
    // click(), so the turning and settling are repeated by hand.
    ASSERT_EQ(road.alerts->alerts.size(), 1u);
    EXPECT_EQ(road.alerts->alerts.back().title, "Empty Trash?");
    road.alerts->press("Empty Trash");
    turn();
    road.f.settle();
    turn();
    ASSERT_TRUE(sheet->stage());
    EXPECT_EQ(sheet->stage()->kind(), Kind::freed);
    EXPECT_TRUE(trashEmpty(road.f.home.trashFiles()));
    // The listing is searched for the test's home, so entries from other places would not upset
    // the check.
    EXPECT_EQ(test::runCommand({"trash-list"}).output.find(road.f.home.home()), std::string::npos);
    road.shoot(*sheet, "freed");
}

}  // namespace
}  // namespace dravik
