// The History page over the real central model: two real category scans
// of the fixture home record two Story checkpoints, which the page shows as
// a timeline of two points; the picker turns the page to the real receipts
// screen and back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

#include "FakeWorkspace.h"
#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "design/views/SegmentButton.h"
#include "design/views/SegmentedControlBase.h"
#include "model/StoragePagesModelAdapter.h"
#include "screens/views/clean/CleanupListBar.h"
#include "screens/views/clean/ScanProgressView.h"
#include "screens/views/cleanup/CleanupHistoryView.h"
#include "storage/views/HistoryView.h"
#include "storage/views/StoryTimelineSection.h"

namespace dravik::test {
namespace {

void turn(FixtureModel& f) {
    for (int i = 0; i < 3; ++i) {
        f.settle();
        QApplication::processEvents();
    }
}

TEST(HistoryPageOnTheModel, TwoRealScansMakeATimelineOfTwoPoints) {
    DesignScope design;
    FixtureModel f;
    f.home.folder("Library/Caches/com.example.cache", 8 * FixtureHome::kMiB, 4);
    TessikModel& m = f.make();
    f.settle();
    m.scan().beginScan(ScanPurpose::manual(), true, true);
    f.settle();
    f.home.clock().advance(3 * 3'600);
    m.scan().beginScan(ScanPurpose::manual(), true, true);
    f.settle();
    ASSERT_EQ(m.storage().storageStoryForSelectedVolume().size(), 2u);

    auto model = f.modelPointer();
    auto clock = std::shared_ptr<Clock>(std::shared_ptr<Clock>{}, &f.home.clock());
    HistoryView::Factories factories;
    factories.story.listBar = [model, clock](QWidget* p) { return cleanupListBar(false, model, clock, p); };
    factories.story.scanProgress = [model](QWidget* p) { return new ScanProgressView(model, p); };
    factories.cleanupHistory = [model, clock](QWidget* trailing, QWidget* p) {
        return new CleanupHistoryView(model, clock, trailing, p);
    };
    FakeWorkspace workspace;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new HistoryView(std::make_shared<StoragePagesModelAdapter>(m), workspace, std::move(factories), &window);
    layout->addWidget(page);
    window.resize(1'000, 1'000);
    window.show();
    turn(f);

    ASSERT_TRUE(page->story());
    const auto& content = page->story()->presentation().content;
    ASSERT_TRUE(content);
    EXPECT_EQ(content->points.size(), 2u);
    ASSERT_TRUE(page->story()->timeline());
    EXPECT_TRUE(page->story()->timeline()->isVisible());

    // The picker turns the page to the receipts and back to the Story.
    auto* picker = page->story()->findChild<HistorySurfacePicker*>();
    ASSERT_TRUE(picker);
    picker->control()->segment(1)->click();
    turn(f);
    EXPECT_EQ(m.navigation().historySurface().value(), HistorySurface::cleanupHistory);
    ASSERT_TRUE(qobject_cast<CleanupHistoryView*>(page->receipts()));
    auto* back = page->receipts()->findChild<HistorySurfacePicker*>();
    ASSERT_TRUE(back);
    back->control()->segment(0)->click();
    turn(f);
    ASSERT_TRUE(page->story());
    EXPECT_FALSE(page->story()->presentation().content->isRewound);
}

}  // namespace
}  // namespace dravik::test
