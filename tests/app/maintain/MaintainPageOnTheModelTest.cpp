// The Maintain page over the real central model: a real scan of the
// fixture home with findings, a real automatic cleanup into the real Trash
// that left a Maintain receipt, and the page's controls reaching the model.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "MaintainSettingsFixture.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"
#include "maintain/views/MaintainModeView.h"
#include "maintain/views/ScheduledCleanupSheet.h"
#include "model/MaintainModelAdapter.h"

namespace dravik::test {
namespace {

::testing::AssertionResult save(QWidget& window, const QStringList& shown) {
    return screenshotShows(&window, std::string(DRAVIK_SCREENSHOT_DIR) + "/maintain-fixture.png", shown);
}

void turn() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(MaintainPageOnTheModel, ShowsFindingsAndTheReceiptAndActsOnTheModel) {
    DesignScope design;
    MaintainSettingsFixture h(2);
    // A real routine check proposes the two caches; running it now moves them.
    h.propose();
    h.m().maintain().hooks().runPendingMaintainCleanupNow();
    h.settle();
    ASSERT_EQ(h.m().receipts().history()->size(), 1u);
    ASSERT_EQ(h.m().receipts().history()->front().origin, CleanupOrigin::maintainMode);
    // Newer clutter for the findings, found by a real scan.
    h.f.home.folder("Library/Caches/com.newer0", 8 * FixtureHome::kMiB, 30);
    h.f.home.folder("Library/Caches/com.newer1", 8 * FixtureHome::kMiB, 30);
    h.f.publishScan();
    h.settle();

    auto clock = std::shared_ptr<Clock>(std::shared_ptr<Clock>{}, &h.clock());
    auto port = std::make_shared<MaintainModelAdapter>(h.f.modelPointer(), clock);
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new MaintainModeView(port, {alerts, {}, nullptr}, &window);
    layout->addWidget(page);
    auto* host = new SheetHost(&window);
    window.resize(1000, 1100);
    window.show();
    turn();

    const MaintainPagePresentation& p = page->presentation();
    EXPECT_EQ(p.status.title, "Automatic cleanup is authorized") << p.status.detail;
    ASSERT_TRUE(p.findingsCard);
    EXPECT_EQ(p.findings.status, MaintainJourneyFindings::Status::current);
    EXPECT_GE(p.findings.itemCount, 2);
    ASSERT_TRUE(p.receipt);
    EXPECT_EQ(p.receipt->recordID, h.m().receipts().history()->front().id);
    EXPECT_EQ(p.receipt->row.title.find("moved to Trash"), p.receipt->row.title.size() - 14);
    EXPECT_TRUE(save(window, {QString::fromStdString(p.status.title), QString::fromStdString(p.receipt->row.title)}));

    // The included items write through the model and show what it stored.
    page->checkBox(MaintainModeCategory::oldInstallers)->click();
    h.settle();
    turn();
    EXPECT_FALSE(h.stored().categories.contains(MaintainModeCategory::oldInstallers));
    EXPECT_FALSE(page->checkBox(MaintainModeCategory::oldInstallers)->isChecked());

    // A scheduled cleanup under review opens the sheet; skipping drops it.
    h.propose();
    h.m().maintain().hooks().reviewPendingMaintainCleanup();
    turn();
    ScheduledCleanupSheet* sheet = page->scheduledSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(host->current(), sheet);
    sheet->skipButton()->click();
    h.settle();
    EXPECT_TRUE(waitUntil([&] { return page->scheduledSheet() == nullptr; }));
    EXPECT_FALSE(h.stored().pendingProposal);
    EXPECT_FALSE(h.m().review().scheduledCleanupReviewID().value());

    page->button("View receipt")->click();
    EXPECT_EQ(h.m().navigation().section().value(), AppSection::history);
}

}  // namespace
}  // namespace dravik::test
