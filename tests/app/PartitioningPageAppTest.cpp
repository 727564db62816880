// The Partitioning page in the application's window: built over the
// application's partitioning model, its sheets on the window's sheet layer
// and the model's errors in the window's alerts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <vector>

#include "Environment.h"
#include "FixtureModel.h"
#include "PartitioningModelFixture.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "TessikModelTesting.h"
#include "app/TessikNativeApp.h"
#include "app/views/MainWindow.h"
#include "app/views/TessikSidebar.h"
#include "core/PreferencesStore.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/ConversionStore.h"
#include "platform/Uuid.h"
#include "app/views/TessikRootView.h"
#include "design/views/SheetHost.h"
#include "screens/partitioning/PartitionSheetSwitch.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/ConversionCard.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/PartitionCapacityBar.h"
#include "screens/views/partitioning/PartitionRow.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/PartitioningView.h"

namespace dravik {
namespace {

// Takes one window through the life of the page: opening its section, drawing in both appearances,
// showing a sheet, refusing a change and leaving the section. The steps build on each other, so a
// failure early on ends the test through the ASSERT checks before a null page or sheet is used.
TEST(PartitioningApp, ThePageOpensInTheWindowWithItsSheetsAndAlerts) {
    test::DesignScope design;
    test::FixtureModel fixture;
    fixture.make();
    fixture.settle();
    auto model = fixture.modelPointer();
    // The test reads the section's page from the root view, so the welcome must not stand in its
    // place.
    TessikModelTesting::setShowOnboarding(*model, false);
    test::PartitioningFixture pf;
    pf.make();
    // Kept in a variable because the rename sheet further down is opened for this same segment.
    const DiskSegment photos = test::partition("disk4s1", PartitionFormat::exfat, "Photos");
    pf.reader->answer(std::vector<DiskLayout>{test::readDisk("disk4", {photos})});
    auto alerts = std::make_shared<test::RecordingAlertPresenter>();

    MainWindow window;
    // The window lives on the stack, so Qt must not delete it when it closes. It is declared after
    // the fixtures and therefore destroyed before them, together with the root view it owns as its
    // central widget.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    TessikRootView::Dependencies dependencies;
    dependencies.model = model;
    dependencies.mainExecutor = fixture.executor;
    dependencies.clock = fixture.home.sharedClock();
    dependencies.alerts = alerts;
    dependencies.workspace = fixture.workspace;
    dependencies.partitioning = pf.model;
    auto* root = new TessikRootView(std::move(dependencies), &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    // One full round of work. Qt events go first, then the jobs queued in the two fixtures, then
    // events again so that layout and painting caused by those jobs are done before anything is
    // checked.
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
    // The round is run inside the condition, because the disk layout arrives through the fixtures'
    // queues and nothing else in the test would move them while it waits.
    ASSERT_TRUE(test::waitUntil([&] {
        turn();
        return page->diskPanel() != nullptr && page->diskPanel()->isVisible();
    }));
    // Each appearance gets its own picture, "partitioning-window-light.png" and
    // "partitioning-window-dark.png", and the same words must be readable in both.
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
    // One piece for the Photos partition and one for the space left after it, which comes last.
    EXPECT_EQ(bar->presentation().pieces.size(), 2u);
    EXPECT_TRUE(bar->presentation().pieces.back().isFree);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Content no taller than the viewport leaves nothing to scroll, which is why the bar is
    // expected to be hidden.
    EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

    // A sheet the page opens shows on the window's own sheet layer.
    page->controller().open(PartitionSheet::Rename{photos});
    turn();
    auto* sheet = qobject_cast<views::PartitionSheetContent*>(page->sheetContent());
    ASSERT_NE(sheet, nullptr);
    // Being a descendant of the root view's sheet host shows that the page handed its sheet to the
    // window and did not keep it among its own widgets.
    EXPECT_TRUE(root->sheetHost()->isAncestorOf(sheet));

    // A refused change closes the sheet and reaches the window's alerts.
    pf.actions->failure = "Photos couldn’t be renamed.";
    // std::get throws if the open sheet is not a rename, so this line also checks the kind of
    // sheet. The new name differs from "Photos", which gives the confirmation a change to make.
    std::get<RenameSheet>(sheet->sheetSwitch().state()).name = "Pictures";
    sheet->sheetSwitch().confirm();
    // The refusal comes back through the queues and not from confirm() itself, so the test keeps
    // turning until an alert has been recorded.
    ASSERT_TRUE(test::waitUntil([&] {
        turn();
        return !alerts->alerts.empty();
    }));
    // The page is asked and not `sheet`, since that widget may already have been deleted.
    EXPECT_EQ(page->sheetContent(), nullptr);
    EXPECT_EQ(alerts->alerts.back().message, QStringLiteral("Photos couldn’t be renamed."));

    // The page goes with its section.
    QPointer<QWidget> gone = page;
    model->navigation().setSection(AppSection::overview);
    turn();
    // QPointer resets itself when its widget is destroyed, so null here means that the page was
    // deleted and not merely hidden.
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
    // The record is saved before pf.make(), so it is already in the store when the partitioning
    // model is built. It names a partition of disk9 while the reader answers with disk4 alone, and
    // that is what leaves the conversion without its disk.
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
    dependencies.clock = fixture.home.sharedClock();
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
    // The card comes from the saved record and the panel from the disk reader. Waiting for both
    // means the disks have been read, so the disabled button below is not just the state before
    // the first answer.
    ASSERT_TRUE(test::waitUntil([&] {
        turn();
        return page->conversionCard() != nullptr && page->diskPanel() != nullptr;
    }));
    QCoreApplication::processEvents();
    TessikButton* carryOn = page->conversionCard()->button(ConversionCardPresentation::Action::carryOn);
    ASSERT_NE(carryOn, nullptr);
    EXPECT_FALSE(carryOn->isEnabled());
    // The tooltip is checked along with the disabled state, because the button could be disabled
    // for another reason.
    EXPECT_TRUE(carryOn->toolTip().contains(QStringLiteral("Connect the disk to carry on")));
}

// The application as it starts for a person whose last conversion was cut
// off: the record in its data folder, the disk not connected.
TEST(PartitioningApp, TheApplicationStartsWithASavedConversionPaused) {
    test::TempTree home;
    // The guard is declared after the folder, so the environment is put back before the folder it
    // points to goes away.
    test::EnvironmentGuard environment(home.root());
    {
        // The welcome was seen at an earlier start.
        PreferencesStore preferences;
        // Written through a store of its own that is gone before the application is built, so the
        // application can learn of it only from the saved preferences.
        AppPreferences seen;
        seen.completedOnboarding = true;
        preferences.save(seen);
    }
    ConversionJob saved;
    saved.id = Uuid::random();
    saved.sourceUUID = "6A1C0F52-7E0B-4B6F-9D0C-2F3E8A1B9C44";
    saved.sourceFormat = PartitionFormat::hfs;
    saved.originalName = "Holiday";
    saved.finished = ConversionStep::copy;
    saved.targetFormat = NewPartitionFormat::exfat;
    saved.startedAt = Date::sinceReferenceDate(800'000'000);
    ConversionStore(PartitioningPaths::conversionURL()).save(saved);
    // rfind with position 0 can match only at the very start, so a result of 0 means the
    // conversion file lies under the test's data home.
    ASSERT_EQ(PartitioningPaths::conversionURL().rfind(environment.dataHome(), 0), 0u);

    test::DesignScope design;
    TessikNativeApp app(home.makeDir("support"), {"dravik"}, "");
    app.launch();
    MainWindow* window = nullptr;
    // The application makes its own window, so the test has to look for it among the top-level
    // widgets, by object name and visibility.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == MainWindow::kIdentifier && widget->isVisible()) window = qobject_cast<MainWindow*>(widget);
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    SidebarDestinationButton* partitioning = nullptr;
    // The button is picked by the section it leads to, so a change of its label does not break the
    // test.
    for (auto* row : window->findChildren<SidebarDestinationButton*>())
        if (row->row().section == AppSection::partitioning) partitioning = row;
    ASSERT_NE(partitioning, nullptr);
    partitioning->click();
    views::PartitioningView* page = nullptr;
    // The page is looked up again on each try because it may not exist yet after the click. The
    // null check comes first in the condition, and the loading state is waited out because the
    // real disks are read here.
    ASSERT_TRUE(test::waitUntil([&] {
        page = window->findChild<views::PartitioningView*>();
        return page && page->conversionCard() && page->presentation().content != PartitioningPagePresentation::Content::loading;
    }));
    QCoreApplication::processEvents();
    TessikButton* carryOn = page->conversionCard()->button(ConversionCardPresentation::Action::carryOn);
    ASSERT_NE(carryOn, nullptr);
    EXPECT_FALSE(carryOn->isEnabled());
    EXPECT_TRUE(carryOn->toolTip().contains(QStringLiteral("Connect the disk to carry on")));
    // Only the presence of this action is checked: going back is still offered while carrying on
    // is not possible.
    EXPECT_NE(page->conversionCard()->button(ConversionCardPresentation::Action::putBack), nullptr);
    // The machine's own disks, read more than once as the page starts: only
    // the shown disk's rows are drawn.
    if (views::DiskPanel* panel = page->diskPanel()) {
        // findChildren also returns rows that are hidden, such as ones left from an earlier read.
        // isVisibleTo(panel) keeps the rows that would show whenever the panel does, whatever the
        // state of the window around it.
        std::vector<views::PartitionRow*> drawn;
        for (auto* row : panel->findChildren<views::PartitionRow*>())
            if (row->isVisibleTo(panel)) drawn.push_back(row);
        // findChildren gives no screen order, so the rows are sorted from top to bottom before
        // being compared with the panel's own list. A leftover row still drawn would make this
        // list longer and fail the comparison.
        std::sort(drawn.begin(), drawn.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        EXPECT_EQ(drawn, panel->rows());
    }
    for (const auto& [preference, name] :
         {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(preference);
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::screenshotShows(window, DRAVIK_SCREENSHOT_DIR "/partitioning-paused" + std::string(name) + ".png",
                                          {"Partitioning", "Conversion paused", "Every file is still in the old section.",
                                           "Put It Back", "Carry On"}));
    }
    // Ends the application while its temporary home and environment are still in place.
    app.shutdown();
}

}  // namespace
}  // namespace dravik
