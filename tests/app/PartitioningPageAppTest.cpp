// The Partitioning page in the application's window: built over the
// application's partitioning model, its sheets on the window's sheet layer
// and the model's errors in the window's alerts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "FixtureModel.h"
#include "PartitioningModelFixture.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "TessikModelTesting.h"
#include "app/views/MainWindow.h"
#include "app/views/TessikRootView.h"
#include "design/views/SheetHost.h"
#include "screens/partitioning/PartitionSheetSwitch.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/ConversionCard.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/PartitionCapacityBar.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/PartitioningView.h"

namespace dravik {
namespace {

TEST(PartitioningApp, ThePageOpensInTheWindowWithItsSheetsAndAlerts) {
    test::DesignScope design;
    test::FixtureModel fixture;
    fixture.make();
    fixture.settle();
    auto model = fixture.modelPointer();
    TessikModelTesting::setShowOnboarding(*model, false);
    test::PartitioningFixture pf;
    pf.make();
    const DiskSegment photos = test::partition("disk4s1", PartitionFormat::exfat, "Photos");
    pf.reader->answer(std::vector<DiskLayout>{test::readDisk("disk4", {photos})});
    auto alerts = std::make_shared<test::RecordingAlertPresenter>();

    MainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    TessikRootView::Dependencies dependencies;
    dependencies.model = model;
    dependencies.mainExecutor = fixture.executor;
    dependencies.clock = std::shared_ptr<Clock>(std::shared_ptr<void>(), &fixture.home.clock());
    dependencies.alerts = alerts;
    dependencies.workspace = fixture.workspace;
    dependencies.partitioning = pf.model;
    auto* root = new TessikRootView(std::move(dependencies), &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    const auto turn = [&] {
        QCoreApplication::processEvents();
        fixture.settle();
        pf.settle();
        QCoreApplication::processEvents();
    };

    model->navigation().setSection(AppSection::partitioning);
    turn();
    auto* page = qobject_cast<views::PartitioningView*>(root->page());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        turn();
        return page->diskPanel() != nullptr && page->diskPanel()->isVisible();
    }));
    for (const auto& [preference, name] :
         {std::pair{AppearancePreference::light, "light"}, std::pair{AppearancePreference::dark, "dark"}}) {
        design.setAppearance(preference);
        turn();
        EXPECT_TRUE(test::screenshotShows(&window, DRAVIK_SCREENSHOT_DIR "/partitioning-window-" + std::string(name) + ".png",
                                          {"Partitioning", "Archive Drive", "Photos", "Free space", "Use unknown"}));
    }
    // The 64 GB partition fills only its share of the 500 GB disk's bar, and
    // a page that fits shows no scroll bar at the window's edge.
    auto* bar = page->findChild<views::PartitionCapacityBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->presentation().pieces.size(), 2u);
    EXPECT_TRUE(bar->presentation().pieces.back().isFree);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

    // A sheet the page opens shows on the window's own sheet layer.
    page->controller().open(PartitionSheet::Rename{photos});
    turn();
    auto* sheet = qobject_cast<views::PartitionSheetContent*>(page->sheetContent());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(root->sheetHost()->isAncestorOf(sheet));

    // A refused change closes the sheet and reaches the window's alerts.
    pf.actions->failure = "Photos couldn’t be renamed.";
    std::get<RenameSheet>(sheet->sheetSwitch().state()).name = "Pictures";
    sheet->sheetSwitch().confirm();
    ASSERT_TRUE(test::waitUntil([&] {
        turn();
        return !alerts->alerts.empty();
    }));
    EXPECT_EQ(page->sheetContent(), nullptr);
    EXPECT_EQ(alerts->alerts.back().message, QStringLiteral("Photos couldn’t be renamed."));

    // The page goes with its section.
    QPointer<QWidget> gone = page;
    model->navigation().setSection(AppSection::overview);
    turn();
    EXPECT_TRUE(gone.isNull());
}


// A conversion saved before the application ended comes back paused; its
// disk is not connected, so it can't carry on.
TEST(PartitioningApp, APausedConversionShowsItsCardAndWaitsForItsDisk) {
    test::DesignScope design;
    test::FixtureModel fixture;
    fixture.make();
    fixture.settle();
    auto model = fixture.modelPointer();
    TessikModelTesting::setShowOnboarding(*model, false);
    test::PartitioningFixture pf;
    ConversionJob saved;
    saved.sourceUUID = "UUID-disk9s2";
    saved.originalName = "Holiday";
    saved.finished = ConversionStep::copy;
    saved.targetFormat = NewPartitionFormat::apfs;
    pf.store->save(saved);
    pf.make();
    pf.reader->answer(std::vector<DiskLayout>{
        test::readDisk("disk4", {test::partition("disk4s1", PartitionFormat::exfat, "Photos")})});

    MainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    TessikRootView::Dependencies dependencies;
    dependencies.model = model;
    dependencies.mainExecutor = fixture.executor;
    dependencies.clock = std::shared_ptr<Clock>(std::shared_ptr<void>(), &fixture.home.clock());
    dependencies.alerts = std::make_shared<test::RecordingAlertPresenter>();
    dependencies.workspace = fixture.workspace;
    dependencies.partitioning = pf.model;
    auto* root = new TessikRootView(std::move(dependencies), &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    const auto turn = [&] {
        QCoreApplication::processEvents();
        fixture.settle();
        pf.settle();
        QCoreApplication::processEvents();
    };
    model->navigation().setSection(AppSection::partitioning);
    turn();
    auto* page = qobject_cast<views::PartitioningView*>(root->page());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        turn();
        return page->conversionCard() != nullptr && page->diskPanel() != nullptr;
    }));
    QCoreApplication::processEvents();
    TessikButton* carryOn = page->conversionCard()->button(ConversionCardPresentation::Action::carryOn);
    ASSERT_NE(carryOn, nullptr);
    EXPECT_FALSE(carryOn->isEnabled());
    EXPECT_TRUE(carryOn->toolTip().contains(QStringLiteral("Connect the disk to carry on")));
    EXPECT_TRUE(test::screenshotShows(&window, DRAVIK_SCREENSHOT_DIR "/partitioning-paused.png",
                                      {"Conversion paused", "Every file is still in the old section.", "Carry On",
                                       "Put It Back"}));
}

}  // namespace
}  // namespace dravik
