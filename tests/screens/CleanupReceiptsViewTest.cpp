/*
 * Drives the receipts page as a person would, over a recording model and a clock that stands
 * still. PageFixture supplies four sample receipts, and page() shows the view over them. A press
 * in the list, the picker or the detail ends in a call on the model; a change made directly to the
 * model reaches the view through notify(). Either way turn() has to run before the widgets are
 * checked. The tests cover the wide and stacked layouts, the empty page, a very long history and a
 * disk that goes away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <set>

#include "Environment.h"
#include "ManualClock.h"
#include "QtTestSupport.h"
#include "RecordingReceiptsPort.h"
#include "design/views/EmptyState.h"
#include "design/views/InlineNotice.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "screens/views/cleanup/CleanupHistoryView.h"
#include "screens/views/cleanup/CleanupReceiptList.h"
#include "screens/views/cleanup/HistoryDetail.h"
#include "screens/views/cleanup/ReceiptItemList.h"

namespace dravik {
namespace {

// The second pass handles events that the first one queued, such as a layout after a resize.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Read from the environment on each call; normalizing tidies the path by its text alone and
// doesn't touch the disk.
std::string home() { return std::filesystem::path(qgetenv("HOME").toStdString()).lexically_normal().string(); }

// The page width whose content column is `column` points wide.
int pageWidthFor(int column) { return column + 72; }

// Builds one recovery item per size, numbered from 1 after `name`. The byte total starts from the
// 0 given to receiptOf and grows by each size, so sizes and recovery items must match in number.
CleanupRecord receipt(const std::string& name, std::vector<std::int64_t> sizes, Date completedAt,
                      RecoveryState state = RecoveryState::available) {
    CleanupRecord r = test::receiptOf(test::planOf(sizes), 0);
    for (std::size_t i = 0; i < r.recoveryItems.size(); ++i) {
        r.recoveryItems[i].displayName = name + " " + std::to_string(i + 1);
        r.recoveryItems[i].originalPath = home() + "/Library/Caches/" + name + " " + std::to_string(i + 1);
        r.movedBytes += sizes[i];
    }
    r.movedLocationCount = static_cast<std::int64_t>(sizes.size());
    // Forty files per location keep the two counts apart, so a text that used the wrong one would
    // show.
    r.movedItemCount = r.movedLocationCount * 40;
    r.completedAt = completedAt;
    r.recoveryState = state;
    r.volumeName = "Computer";
    r.categories = {ScanCategory::caches, ScanCategory::logs};
    return r;
}

// The receipts run from newest to oldest except for where they are stored: index 1 belongs to
// another volume and is not listed. List row 1 is therefore receipts[2], and row 2 is receipts[3].
struct PageFixture {
    PageFixture() {
        const Date now = clock->now();
        CleanupRecord newest = receipt("Browser cache", {1'830'000'000, 245'000'000, 96'000'000}, now - 3600);
        newest.categories = {ScanCategory::caches, ScanCategory::logs, ScanCategory::installers, ScanCategory::developer};
        // One path lies outside the home folder, so the detail has both kinds to show.
        newest.recoveryItems[2].originalPath = "/media/data/Old installer.dmg";
        CleanupRecord makeRoom = receipt("Thumbnails", {612'000'000, 12'000'000}, now - 5 * 86400);
        makeRoom.origin = CleanupOrigin::makeRoom;
        makeRoom.recoveryState = RecoveryState::partial;
        makeRoom.failures = {{Uuid::random(), "Mail downloads", "The file is open in Mail."}};
        CleanupRecord elsewhere = receipt("Other disk", {5'000'000}, now - 86400);
        elsewhere.volumeID = "data-id";
        // 400 days before June 15, 2026 is May 11, 2025, which makes this the row that needs its
        // year. No item is listed and its one location was removed, so it reads "Deleted for
        // good".
        CleanupRecord old = receipt("Old logs", {3'400'000'000}, now - 400 * 86400, RecoveryState::unavailable);
        old.recoveryItems.clear();
        old.permanentlyRemovedItemCount = 1;
        old.permanentlyRemovedBytes = 3'400'000'000;
        old.permanentlyRemovedAt = now - 300 * 86400;
        model->receipts = {newest, elsewhere, makeRoom, old};
    }
    // The view has been shown and laid out when this returns, so sizes and visibility can be
    // checked at once. The caller owns it and declares it after the fixture, which means it is
    // destroyed before the model and the clock.
    std::unique_ptr<CleanupHistoryView> page(int width = 1100, int height = 860) {
        auto view = std::make_unique<CleanupHistoryView>(model, clock, nullptr, "en_US");
        view->resize(width, height);
        view->show();
        turn();
        return view;
    }
    void shoot(QWidget& w, const std::string& name) {
        turn();
        EXPECT_TRUE(test::grabPng(&w, DRAVIK_SCREENSHOT_DIR "/" + name + ".png"));
    }

    // The zone and the design scope come first, so they are in force when the receipts are made
    // and last until the other members are gone.
    test::ZoneGuard utc{"UTC"};
    test::DesignScope design;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>(*Date::parseISO8601("2026-06-15T12:00:00Z"));
    std::shared_ptr<test::RecordingReceiptsPort> model = std::make_shared<test::RecordingReceiptsPort>();
};

TEST(CleanupReceiptsView, WideListBesideTheDetailAndStackedPickerKeepTheSelection) {
    PageFixture f;
    // 1000 points of content make a page of 1072.
    auto view = f.page(pageWidthFor(1000));
    ASSERT_TRUE(view->isWide());
    EXPECT_TRUE(view->receiptListCard()->isVisible());
    EXPECT_FALSE(view->picker()->isVisible());
    EXPECT_EQ(view->receiptListCard()->width(), 330);
    CleanupReceiptList* list = view->receiptList();
    ASSERT_EQ(list->receiptCount(), 3) << "the other volume's receipt is not listed";
    EXPECT_TRUE(list->row(0).selected);
    EXPECT_EQ(list->row(0).day, "Jun 15");
    EXPECT_EQ(list->row(1).badge->help, "Make Room");
    EXPECT_EQ(list->row(2).day, "May 11, 2025");
    EXPECT_EQ(list->row(2).status, "Deleted for good");
    ASSERT_NE(view->detail(), nullptr);
    // 1,830 + 245 + 96 MB are 2,171 MB, shown as 2.17 GB.
    EXPECT_EQ(view->detail()->presentation().title, "2.17 GB moved to Trash");
    f.shoot(*view, "receipts-wide");

    // A row press chooses that receipt; the model holds the choice.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    // Row 1 in the list is index 2 in the model, because the other volume's receipt between them
    // is skipped.
    EXPECT_EQ(f.model->selectedID, f.model->receipts[2].id);
    turn();
    EXPECT_TRUE(list->row(1).selected);
    EXPECT_EQ(view->detail()->presentation().recoveryLabel, "Available in Trash");
    EXPECT_EQ(view->detail()->presentation().failureLists.size(), 1u);

    // Narrower than 820 points of content: the picker above the same receipt.
    view->resize(pageWidthFor(819), 860);
    turn();
    EXPECT_FALSE(view->isWide());
    EXPECT_FALSE(view->receiptListCard()->isVisible());
    QComboBox* picker = view->picker();
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->count(), 3);
    // The receipt chosen in the list is still the current one after the switch to the picker.
    EXPECT_EQ(picker->currentIndex(), 1);
    // The fixture's noon less 3600 seconds is 11:00. The next entry lies five whole days back, so
    // it keeps 12:00, and its 612 + 12 MB make 624 MB.
    EXPECT_EQ(picker->itemText(0).toStdString(), "Jun 15, 2026, 11:00\u202FAM \u00B7 2.17 GB moved");
    EXPECT_EQ(picker->itemText(1).toStdString(), "Jun 10, 2026, 12:00\u202FPM \u00B7 624 MB moved");
    f.shoot(*view, "receipts-stacked");
    picker->setCurrentIndex(0);
    // Qt sends activated() for a person's choice and not for setCurrentIndex(), so the test sends
    // it itself.
    emit picker->activated(0);
    EXPECT_EQ(f.model->selectedID, f.model->receipts[0].id);

    view->resize(pageWidthFor(820), 860);
    turn();
    // 820 is the first width that is wide again, one point above the stacked case.
    EXPECT_TRUE(view->isWide());
    EXPECT_TRUE(list->row(0).selected);

    // A choice of another volume is ignored: the newest is shown, the id kept.
    f.model->selectedID = f.model->receipts[1].id;
    f.model->notify();
    turn();
    EXPECT_TRUE(list->row(0).selected);
    // The fallback to the newest receipt is for display: the view must not write it back to the
    // model.
    EXPECT_EQ(f.model->selectedID, f.model->receipts[1].id);
}

TEST(CleanupReceiptsView, EmptyStateNamesTheVolumeAndOpensCleanup) {
    PageFixture f;
    // Emptied before the page is built, so the view starts out in its empty state.
    f.model->receipts.clear();
    f.model->volume.name = "Computer";
    auto view = f.page();
    ASSERT_TRUE(view->isEmpty());
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_FALSE(view->detailScrollArea()->isVisible());
    EXPECT_FALSE(view->picker()->isVisible());
    f.shoot(*view, "receipts-empty");
    ASSERT_NE(view->emptyState()->button(), nullptr);
    view->emptyState()->button()->click();
    EXPECT_EQ(f.model->section, AppSection::clean);
    // Opening the cleanup section is the one call made; the empty page neither selects nor
    // restores.
    EXPECT_EQ(f.model->calls, std::vector<std::string>{"section"});
}

TEST(CleanupReceiptsView, ALongHistoryBuildsOnlyTheRowsInSight) {
    PageFixture f;
    f.model->receipts.clear();
    // 5,000 items in one receipt test the detail's list, and 10,000 receipts the list beside it.
    std::vector<std::int64_t> sizes(5'000, 1'000'000);
    f.model->receipts.push_back(receipt("Cache", sizes, f.clock->now() - 60));
    // Starts at 1 because the large receipt is already there, which makes 10,000 in total. Each is
    // an hour older than the last, so the order stays newest first.
    for (int i = 1; i < 10'000; ++i) f.model->receipts.push_back(receipt("Old", {1'000}, f.clock->now() - i * 3600.0));
    auto view = f.page();
    // Grabbing the page paints it, so the rows in sight have been presented before they are
    // counted.
    view->grab();
    EXPECT_EQ(view->receiptList()->receiptCount(), 10'000);
    // The lower bound matters as well: a list that drew nothing would pass the limit of 40.
    EXPECT_GT(view->receiptList()->presentedRowCount(), 0);
    EXPECT_LT(view->receiptList()->presentedRowCount(), 40);
    ReceiptItemList* items = view->detail()->itemList();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->itemCount(), 5'000);
    EXPECT_LT(items->presentedRowCount(), 40);
    EXPECT_LT(items->rowButtons().size(), 40u);
    // Scrolling the detail brings the buttons of the rows now in sight.
    QScrollBar* bar = view->detailScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    turn();
    ASSERT_FALSE(items->rowButtons().empty());
    // Each entry pairs a row index with its button. Indexes start at 0, so the last of 5,000 rows
    // is 4,999.
    EXPECT_EQ(items->rowButtons().back().first, 4'999);
}

TEST(ReceiptDetailView, RowRestoreChipsAndTheDisconnectedDisk) {
    PageFixture f;
    auto view = f.page(pageWidthFor(1000));
    HistoryDetail* detail = view->detail();
    ASSERT_NE(detail->itemList(), nullptr);
    // The pairs are copied and cover the newest receipt's three items, in row order.
    const auto buttons = detail->itemList()->rowButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1].second->accessibleName(), "Restore Browser cache 2");
    buttons[1].second->click();
    ASSERT_EQ(f.model->restored.size(), 1u);
    EXPECT_EQ(f.model->restored[0].first, f.model->receipts[0].id);
    // The second row's button must carry the second item's id, along with the id of its receipt.
    EXPECT_EQ(f.model->restored[0].second, f.model->receipts[0].recoveryItems[1].id);
    detail->restoreButton()->click();
    // The button for the whole receipt gives no item id.
    EXPECT_EQ(f.model->restored.back().second, std::nullopt);
    detail->openTrashButton()->click();
    EXPECT_EQ(f.model->trashOpenedFor, f.model->receipts[0].id);

    // Four chips: as many columns of at least 155 points as fit (three
    // beside the list, all four when the detail takes the whole width).
    QWidget* chips = detail->chipGrid();
    ASSERT_NE(chips, nullptr);
    // Chips in one column share their left edge, so the number of different x positions is the
    // number of columns. Looking at direct children alone keeps the parts inside a chip out of the
    // count.
    auto columnsOf = [&] {
        std::set<int> lefts;
        for (QWidget* chip : chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) lefts.insert(chip->x());
        return lefts.size();
    };
    EXPECT_EQ(static_cast<int>(columnsOf()), HistoryDetailPresentation::chipColumns(chips->width(), 8));
    // Checked as a number too, since the line above would also pass if the layout and the rule
    // were wrong together.
    EXPECT_EQ(columnsOf(), 3u);
    view->resize(pageWidthFor(819), 860);
    turn();
    EXPECT_EQ(static_cast<int>(columnsOf()), HistoryDetailPresentation::chipColumns(view->detail()->chipGrid()->width(), 8));
    // A narrower page gives more columns here: the list card no longer takes its 330 points beside
    // the detail.
    EXPECT_EQ(columnsOf(), 4u);

    // The disk goes away: a notice, and every Open Trash and Restore disabled.
    view->resize(pageWidthFor(1000), 860);
    f.model->connected = false;
    f.model->receipts[0].volumeName = "Backup";
    f.model->notify();
    turn();
    // Fetched again after the refresh, as the earlier pointer may no longer be the detail on show.
    detail = view->detail();
    ASSERT_NE(detail->reconnectNotice(), nullptr);
    // The notice names the disk by the receipt's own volume name, changed to "Backup" above.
    EXPECT_EQ(detail->presentation().reconnect->title, "Reconnect Backup");
    EXPECT_FALSE(detail->openTrashButton()->isEnabled());
    EXPECT_FALSE(detail->restoreButton()->isEnabled());
    for (const auto& [row, button] : detail->itemList()->rowButtons()) EXPECT_FALSE(button->isEnabled()) << row;
    f.shoot(*view, "receipt-disconnected");
}

}  // namespace
}  // namespace dravik
