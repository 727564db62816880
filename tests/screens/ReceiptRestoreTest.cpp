// The receipts page on the real model: a real scan, a real move into the
// freedesktop Trash, then one row's Restore.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "design/views/TessikLinkButton.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "model/TessikModel.h"
#include "screens/views/cleanup/CleanupHistoryView.h"
#include "screens/views/cleanup/CleanupReceiptList.h"
#include "screens/views/cleanup/HistoryDetail.h"
#include "screens/views/cleanup/ReceiptItemList.h"

namespace dravik {
namespace {

// Runs the event loop twice, so that events posted while the first pass is handled get a pass of
// their own. The page's widgets are read only after this.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(ReceiptRestore, ViewReceiptLandsOnItAndOneRowsRestoreBringsBackThatItem) {
    namespace fs = std::filesystem;
    // Declared first and so destroyed last, after the page and the model that are created below
    // it.
    test::DesignScope design;
    test::FixtureModel f;
    f.home.layOutEverything();
    // The executor checks a receipt's volume against the disk's real identity.
    f.volumes[0].id = FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
    f.make();
    f.settle();
    f.publishScan();
    f.settle();
    TessikModel& m = f.model();
    std::vector<ScanCandidate> caches;
    for (const ScanCandidate& c : m.selection().displayCandidates())
        if (c.category == ScanCategory::caches && c.isSelectable()) caches.push_back(c);
    // One item is restored and at least one other has to stay in the Trash to prove that it was
    // left alone.
    ASSERT_GE(caches.size(), 2u);
    m.selection().setSelection(caches, true);
    m.review().prepareCleanupPlan();
    f.settle();
    // The next call executes the active plan, so the test stops here if preparing did not present
    // one.
    ASSERT_TRUE(m.review().presentedCleanupSheetPlan());
    m.cleanup().executeActivePlan(false);
    f.settle();
    // A copy of the receipt as it stood right after the move. The checks after the restore compare
    // against it, so it must not follow the model.
    const std::optional<CleanupRecord> latest = m.review().latestCleanup().value();
    ASSERT_TRUE(latest);
    ASSERT_GE(latest->recoveryItems.size(), 2u);

    // "View receipt" is the model's showCleanupHistory with the receipt's id.
    std::shared_ptr<Clock> clock = f.home.sharedClock();
    // Has no parent, so the stack owns the page. Being declared after the fixture, it is destroyed
    // before the model it shows.
    CleanupHistoryView page(f.modelPointer(), clock, nullptr);
    page.resize(1100, 860);
    page.show();
    turn();
    // Called while the page is already showing, so the page has to follow the model's change
    // instead of reading the receipt once when it is built.
    m.receipts().showCleanupHistory(latest->id);
    EXPECT_EQ(m.navigation().section().value(), AppSection::history);
    EXPECT_EQ(m.navigation().historySurface().value(), HistorySurface::cleanupHistory);
    f.settle();
    turn();
    ASSERT_NE(page.detail(), nullptr);
    EXPECT_TRUE(page.receiptList()->row(0).selected);
    EXPECT_EQ(page.detail()->itemList()->itemCount(), static_cast<int>(latest->recoveryItems.size()));

    // The second item, not the first, so that a button which restored the first row regardless
    // would fail.
    const RecoveryItem chosen = latest->recoveryItems[1];
    // Without this the check after the click would prove nothing, as the item might never have
    // left. symlink_status looks at the link itself, so a dangling link counts as present.
    ASSERT_FALSE(fs::exists(fs::symlink_status(chosen.originalPath)));
    const auto buttons = page.detail()->itemList()->rowButtons();
    ASSERT_GT(buttons.size(), 1u);
    // The pair's first value is the row's index. It has to match the index in recoveryItems for
    // the click to be about the chosen item.
    ASSERT_EQ(buttons[1].first, 1);
    ASSERT_TRUE(buttons[1].second->isEnabled());
    buttons[1].second->click();
    f.settle();
    turn();

    EXPECT_TRUE(fs::exists(fs::symlink_status(chosen.originalPath)))
        << chosen.originalPath << " " << m.navigation().errorMessage().value().value_or("") << " " << m.navigation().notice().value().value_or("");
    // Each other item is checked on both sides: not back at its original path, and still at its
    // place in the Trash.
    for (const RecoveryItem& other : latest->recoveryItems) {
        if (other.id == chosen.id) continue;
        EXPECT_FALSE(fs::exists(fs::symlink_status(other.originalPath))) << other.originalPath;
        EXPECT_TRUE(fs::exists(fs::symlink_status(other.recoveryPath))) << other.recoveryPath;
    }
    // Read from the model again, because the copy taken before the restore still shows the old
    // counts.
    const std::optional<CleanupRecord> after = m.receipts().selectedHistoryRecord();
    ASSERT_TRUE(after);
    // Reports each recovery failure with its reason, which explains a wrong count in the checks
    // that follow.
    for (const CleanupFailure& failure : after->recoveryFailures) ADD_FAILURE() << failure.displayName << ": " << failure.reason;
    EXPECT_EQ(after->id, latest->id);
    EXPECT_EQ(after->restoredItemCount, 1);
    EXPECT_EQ(page.detail()->itemList()->itemCount(), static_cast<int>(latest->recoveryItems.size()) - 1);
    EXPECT_EQ(page.receiptList()->row(0).status, "Partly restored");
}

}  // namespace
}  // namespace dravik
