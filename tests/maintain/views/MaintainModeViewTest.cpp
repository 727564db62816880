/*
 * Drives the real Maintain page in a real window over a recording model, and checks what it shows
 * and which model operations its controls call. A test sets the model's fields, calls show() to
 * build the page, then presses widgets and counts the recorded calls. Later edits to the model
 * reach the page only through changed(), which notifies it and runs the event loop, because the
 * page redraws on a later turn. The recording model mostly stores nothing, so a test that needs
 * the result of an operation writes it into the model itself.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "../RecordingMaintainPort.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"
#include "maintain/views/MaintainModeView.h"
#include "maintain/views/ScheduledCleanupSheet.h"
#include "maintain/views/ScheduledCleanupSheetParts.h"

namespace dravik {
namespace {

const Date kNow = Date::since1970(1'800'000'000);

// Returns whether the picture was written. Creating the folder again when it already exists does
// nothing, so tests can run in any order.
bool save(QWidget* widget, const std::string& name) {
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    return test::grabPng(widget, std::string(DRAVIK_SCREENSHOT_DIR) + "/" + name + ".png");
}

// Categories rotate and sizes grow by 7 MB, so neighbouring rows differ: item 4 is logs (4 % 3 =
// 1) with 148'000'000 bytes. The index in the path keeps paths distinct, which naming rows by path
// needs.
MaintainProposal proposal(std::size_t count) {
    MaintainProposal p;
    p.id = Uuid::random();
    p.scheduledFor = kNow + 3 * 3600;
    const ScanCategory categories[] = {ScanCategory::caches, ScanCategory::logs, ScanCategory::installers};
    for (std::size_t i = 0; i < count; ++i)
        p.items.push_back({"/home/user/Library/Caches/com.example.app" + std::to_string(i) + "/Cache.db",
                           categories[i % 3], 120'000'000 + static_cast<std::int64_t>(i) * 7'000'000, {}, {}});
    return p;
}

class MaintainModeViewTest : public ::testing::Test {
protected:
    test::DesignScope design;
    std::shared_ptr<test::RecordingMaintainPort> model = std::make_shared<test::RecordingMaintainPort>();
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    int scanLimitsShown = 0;
    // Empty until the page has asked for the scan limits; calling it before that would throw.
    std::function<void()> closeScanLimits;
    // Owns the host and the page, which are its child widgets, so the two plain pointers below are
    // valid only as long as this window. It is declared after the model and the alerts and is
    // therefore destroyed before them.
    std::unique_ptr<QWidget> window;
    SheetHost* host = nullptr;
    MaintainModeView* page = nullptr;

    // The common starting point: reminders on, a finished scan from an hour ago and the next check
    // in six days. It writes to whatever `model` points at, so a test that swaps the model has to
    // call it again.
    void SetUp() override {
        model->prefs.maintainMode.enabled = true;
        model->clock = kNow;
        model->scan.status = ScanStatus::ready;
        model->scan.completedAt = kNow - 3600;
        // Equals the id of the recording model's default volume, so the scan belongs to the
        // selected volume.
        model->scan.volumeID = "startup-id";
        model->prefs.maintainMode.lastEvaluationAt = kNow - 3600;
        model->prefs.maintainMode.nextEvaluationAt = kNow + 6 * 86'400;
    }

    // Even numbers become caches and odd ones logs, 250 MB each, so three candidates give two
    // caches and one log. It appends, so repeated calls add up.
    void addCandidates(int count) {
        for (int i = 0; i < count; ++i) {
            ScanCandidate c;
            c.id = Uuid::random();
            c.path = "/home/user/.cache/app" + std::to_string(i);
            c.displayName = "App " + std::to_string(i) + " cache";
            c.category = i % 2 ? ScanCategory::logs : ScanCategory::caches;
            c.size = 250'000'000;
            model->scan.candidates.push_back(c);
        }
    }

    // Builds a new window and page over the current model. Fields set before this call are in the
    // first drawing; later ones need changed(). Calling it again destroys the previous window with
    // its host and page.
    void show() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MaintainModeView::Services services;
        services.alerts = alerts;
        // Instead of opening a sheet, counts the request and keeps the callback, so the test
        // decides when the sheet counts as closed.
        services.scanLimitations = [this](SheetHost&, std::function<void()> closed) {
            ++scanLimitsShown;
            closeScanLimits = std::move(closed);
        };
        host = new SheetHost(window.get());
        window->resize(1000, 1000);
        window->show();
        // Pages are built in a window that is already at the front.
        test::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 1000);
        turn();
        page = new MaintainModeView(model, services, window.get());
        layout->addWidget(page);
        page->show();
        // The page was created after the host, and Qt stacks newer siblings on top. Without this
        // the page would cover the sheets.
        host->raise();
        turn();
    }

    void changed() {
        model->changed();
        turn();
    }

    // Several passes, so that work posted while one event is handled also gets its turn before the
    // test looks at the result.
    static void turn() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Compares the whole recorded string, arguments included. The count runs over the life of the
    // model unless the test clears `calls`, so later expectations in a test include earlier
    // presses.
    int count(const std::string& call) const { return static_cast<int>(std::count(model->calls.begin(), model->calls.end(), call)); }
};

TEST_F(MaintainModeViewTest, MainStatesShowTheirCards) {
    // `set` changes a fresh model that already has the common starting point and three candidates.
    // `cards` is compared as a vector, so the order of the cards counts as well as which ones
    // there are.
    struct Case {
        const char* screenshot;
        std::function<void(test::RecordingMaintainPort&)> set;
        std::vector<MaintainCard> cards;
        const char* title;
    };
    CleanupRecord receipt;
    receipt.id = Uuid::random();
    receipt.origin = CleanupOrigin::maintainMode;
    receipt.completedAt = kNow - 2 * 86'400;
    receipt.movedBytes = 1'840'000'000;
    // Some of these functions capture the receipt by reference and run in the loop below, so it
    // has to stay in scope until then. With a receipt in the history the first card is the
    // receipt; the active case has none and starts with the findings.
    const std::vector<Case> cases{
        {"maintain-off", [&](auto& m) { m.prefs.maintainMode.enabled = false; m.history = {receipt}; },
         {MaintainCard::receipt, MaintainCard::schedule, MaintainCard::includedItems}, "Keep routine clutter in check"},
        {"maintain-active", [](auto&) {},
         {MaintainCard::findings, MaintainCard::schedule, MaintainCard::includedItems, MaintainCard::permission},
         "Reminders are on"},
        {"maintain-pending",
         [](auto& m) {
             m.prefs.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
             m.prefs.maintainMode.pendingProposal = proposal(4);
         },
         {MaintainCard::pendingCleanup, MaintainCard::schedule, MaintainCard::includedItems, MaintainCard::permission},
         "Automatic cleanup is pending"},
        {"maintain-working",
         [&](auto& m) {
             m.working = m.scanning = true;
             ScanProgressState progress;
             progress.completedCategories = 2;
             progress.totalCategories = 5;
             progress.category = ScanCategory::logs;
             m.progress = progress;
             m.history = {receipt};
         },
         {MaintainCard::receipt, MaintainCard::schedule, MaintainCard::includedItems, MaintainCard::permission},
         "Checking for routine clutter"},
        {"maintain-external", [](auto& m) { m.volume = {"usb", "Field Recorder", false, true}; }, {},
         "Maintain runs on your startup volume"},
    };
    for (const auto& c : cases) {
        // A new model for each case, or the settings of the previous one would carry over. It must
        // be in place before show(), which hands it to the page, and SetUp() is repeated because
        // the test framework ran it only on the first model.
        model = std::make_shared<test::RecordingMaintainPort>();
        SetUp();
        addCandidates(3);
        c.set(*model);
        show();
        const auto& p = page->presentation();
        EXPECT_EQ(p.cards, c.cards) << c.screenshot;
        EXPECT_EQ(p.status.title, c.title) << c.screenshot;
        for (MaintainCard card : c.cards) {
            ASSERT_NE(page->card(card), nullptr) << c.screenshot;
            EXPECT_TRUE(page->card(card)->isVisible()) << c.screenshot;
        }
        // The external volume has no cards, and then the note must be missing too.
        EXPECT_EQ(page->findChild<QWidget*>("maintainNote") != nullptr, !c.cards.empty()) << c.screenshot;
        EXPECT_TRUE(save(window.get(), c.screenshot)) << c.screenshot;
    }
    // The last case's page, the working one before it: the bar follows the scan.
}

TEST_F(MaintainModeViewTest, WorkingDisablesSettingsButNotTheReceipt) {
    CleanupRecord receipt;
    receipt.id = Uuid::random();
    receipt.origin = CleanupOrigin::maintainMode;
    model->history = {receipt};
    model->working = model->scanning = true;
    ScanProgressState progress;
    progress.completedCategories = 1;
    progress.totalCategories = 4;
    model->progress = progress;
    show();
    EXPECT_TRUE(page->progressBar()->isVisible());
    // One of four categories done reads as 250, so a full bar is 1000.
    EXPECT_EQ(page->progressBar()->value(), 250);
    EXPECT_FALSE(page->card(MaintainCard::schedule)->isEnabled());
    EXPECT_FALSE(page->card(MaintainCard::includedItems)->isEnabled());
    EXPECT_FALSE(page->card(MaintainCard::permission)->isEnabled());
    EXPECT_FALSE(page->picker("Check frequency")->isEnabled());
    QAbstractButton* view = page->button("View receipt");
    ASSERT_NE(view, nullptr);
    // The schedule, included items and permission cards are locked during work, yet a finished
    // receipt must still open.
    EXPECT_TRUE(view->isEnabled());
    view->click();
    EXPECT_EQ(count("showCleanupHistory(" + receipt.id.string() + ")"), 1);

    // `progress` stays set on purpose of the check: the bar has to hide because work has ended,
    // even though the model still reports a progress value.
    model->working = model->scanning = false;
    changed();
    EXPECT_FALSE(page->progressBar()->isVisible());
    EXPECT_TRUE(page->picker("Check frequency")->isEnabled());
}

TEST_F(MaintainModeViewTest, ControlsCallTheModel) {
    model->prefs.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
    model->prefs.maintainMode.pendingProposal = proposal(2);
    show();

    QComboBox* cadence = page->picker("Check frequency");
    ASSERT_NE(cadence, nullptr);
    EXPECT_EQ(cadence->width(), 120);
    EXPECT_EQ(cadence->currentText(), "Weekly");
    cadence->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it to stand for that choice.
    emit cadence->activated(2);
    EXPECT_EQ(count("setMaintainCadence(2)"), 1);
    turn();
    // The model refused nothing here but stored nothing either: the stored value shows again.
    EXPECT_EQ(page->picker("Check frequency")->currentText(), "Weekly");

    QComboBox* floor = page->picker("Keep free");
    EXPECT_EQ(floor->currentText(), "Off");
    emit floor->activated(0);
    EXPECT_EQ(count("setFreeSpaceFloor(none)"), 1);
    // Row 0 is "Off" and means no floor, so the rows run one ahead of the enumerators: row 3 is
    // logged as 2.
    emit page->picker("Keep free")->activated(3);
    EXPECT_EQ(count("setFreeSpaceFloor(2)"), 1);

    // Cleared so the next check can compare the entire log. The order matters: the new ceiling is
    // stored first, then the pending proposal is invalidated.
    model->calls.clear();
    emit page->picker("Per-run ceiling")->activated(0);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"editPreferences", "invalidatePendingMaintainProposal"}));
    // Unlike the setters above, editPreferences() really changes the model, so the stored value
    // can be checked directly.
    EXPECT_EQ(model->prefs.maintainMode.automaticLimit, MaintainAutomaticLimit::fiveGB);

    page->checkBox(MaintainModeCategory::oldLogs)->click();
    // The box starts ticked, so one click asks for false; 1 is the integer value of oldLogs.
    EXPECT_EQ(count("setMaintainCategory(1,false)"), 1);

    turn();
    QMenu* more = page->moreMenu();
    ASSERT_NE(more, nullptr);
    ASSERT_EQ(more->actions().size(), 2);
    EXPECT_EQ(more->actions()[0]->text(), "Recheck & clean now");
    more->actions()[1]->trigger();
    EXPECT_EQ(count("skipPendingMaintainCleanup"), 1);
    page->button("Review scheduled items")->click();
    EXPECT_EQ(count("reviewPendingMaintainCleanup"), 1);
    page->button("Use reminders only")->click();
    EXPECT_EQ(count("setMaintainModeOperation(remindersOnly)"), 1);
    page->findChild<QAbstractButton*>("maintainTurnOff")->click();
    EXPECT_EQ(count("setMaintainModeEnabled(false)"), 1);
}

TEST_F(MaintainModeViewTest, ConfirmationsAskBeforeAuthorizing) {
    show();
    page->button("Authorize automatic cleanup…")->click();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Authorize automatic cleanup?");
    EXPECT_TRUE(alerts->alerts[0].message.startsWith("After 24 hours’ notice"));
    // Cancel is the first button here, so the authorizing button sits at index 1, as the check on
    // the second alert relies on.
    EXPECT_EQ(alerts->alerts[0].buttons[0].role, AlertButton::Role::cancel);
    // A second press while it is up asks nothing more.
    page->button("Authorize automatic cleanup…")->click();
    EXPECT_EQ(alerts->alerts.size(), 1u);
    alerts->press("Cancel");
    // Cancelling must leave no trace in the model; only the later press of "Authorize" may record
    // the operation.
    EXPECT_EQ(count("setMaintainModeOperation(automaticAfterNotice)"), 0);
    page->button("Authorize automatic cleanup…")->click();
    alerts->press("Authorize");
    EXPECT_EQ(count("setMaintainModeOperation(automaticAfterNotice)"), 1);

    // The press above was only recorded, so the test switches the operation itself before the page
    // can offer final removal.
    model->prefs.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
    changed();
    page->button("Authorize final removal…")->click();
    // One alert again after two were answered, so pressing a button takes the alert off the list
    // and index 0 is the new one.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Authorize permanent removal after 7 days?");
    EXPECT_EQ(alerts->alerts[0].buttons[1].role, AlertButton::Role::destructive);
    alerts->press("Authorize");
    EXPECT_EQ(count("setPermanentRemovalEnabled(true)"), 1);
}

TEST_F(MaintainModeViewTest, FindingsOfferScanLimitsAndCleanup) {
    addCandidates(2);
    model->scan.status = ScanStatus::partial;
    model->usableResults = true;
    show();
    page->button("Review scan limits")->click();
    EXPECT_EQ(scanLimitsShown, 1);
    EXPECT_TRUE(page->showsScanLimitations());
    // Pressing again while the limits are open must not open them twice, so the counter stays at
    // 1.
    page->button("Review scan limits")->click();
    EXPECT_EQ(scanLimitsShown, 1);
    // This callback is how the page learns that the limits were closed; without it
    // showsScanLimitations() would stay true.
    closeScanLimits();
    EXPECT_FALSE(page->showsScanLimitations());
    page->button("Open Cleanup")->click();
    EXPECT_EQ(count("setSection(1)"), 1);
}

TEST_F(MaintainModeViewTest, ChooseIncludedItemsScrollsToThem) {
    // With no category included, the page offers the button that leads to the included items.
    model->prefs.maintainMode.categories.clear();
    addCandidates(2);
    show();
    // At the full height of 1000 the page might fit and leave nothing to scroll. The smaller
    // window makes the range above zero, which the next check requires.
    window->resize(1000, 420);
    turn();
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    page->button("Choose included items")->click();
    // Waits instead of reading once, because the scrolling need not be finished when click()
    // returns.
    EXPECT_TRUE(test::waitUntil([&] { return bar->value() > 0; }));
    EXPECT_EQ(page->card(MaintainCard::includedItems)->objectName(), "maintain-items");
}

TEST_F(MaintainModeViewTest, NotificationPermissionIsReadOnShowAndOnBecomingActive) {
    model->authorization = MaintainNotificationAuthorization::denied;
    show();
    EXPECT_EQ(count("refreshMaintainNotificationAuthorization"), 1);
    page->hide();
    // Emitted by hand, so the test does not depend on the desktop moving the focus. A hidden page
    // must ignore it, so the count stays at 1.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(count("refreshMaintainNotificationAuthorization"), 1);
    page->show();
    EXPECT_EQ(count("refreshMaintainNotificationAuthorization"), 2);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // Becoming inactive reads nothing: the two signals together add one to the count of 2.
    EXPECT_EQ(count("refreshMaintainNotificationAuthorization"), 3);

    // Denied: the settings button; allowed: the plain label.
    ASSERT_NE(page->button("Open Notification Settings…"), nullptr);
    page->button("Open Notification Settings…")->click();
    EXPECT_EQ(count("openNotificationSettings"), 1);
    model->authorization = MaintainNotificationAuthorization::authorized;
    changed();
    EXPECT_EQ(page->button("Open Notification Settings…"), nullptr);
    EXPECT_NE(page->findChild<QWidget*>("maintainAllowedLabel"), nullptr);
}

TEST_F(MaintainModeViewTest, ChangesRedrawOnTheNextTurn) {
    show();
    model->prefs.maintainMode.enabled = false;
    model->changed();
    model->changed();
    // Still the old title after two notifications, so the page must not redraw inside the observer
    // call itself.
    EXPECT_EQ(page->presentation().status.title, "Reminders are on");
    turn();
    EXPECT_EQ(page->presentation().status.title, "Keep routine clutter in check");
}

TEST_F(MaintainModeViewTest, ScheduledSheetFollowsTheReviewRequest) {
    model->prefs.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
    model->prefs.maintainMode.pendingProposal = proposal(7);
    // A request for another id than the pending proposal's must not open the sheet.
    model->reviewID = Uuid::random();
    ScanCandidate named;
    named.path = model->prefs.maintainMode.pendingProposal->items[0].path;
    named.displayName = "Example App cache";
    model->scan.candidates.push_back(named);
    show();
    EXPECT_EQ(page->scheduledSheet(), nullptr);

    // Now the request names the pending proposal, which is the condition for opening the sheet.
    model->reviewID = model->prefs.maintainMode.pendingProposal->id;
    changed();
    ScheduledCleanupSheet* sheet = page->scheduledSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(host->current(), sheet);
    EXPECT_TRUE(test::waitUntil([&] { return sheet->heading()->hasFocus(); }));
    EXPECT_EQ(test::a11y(sheet->heading()).role, QAccessible::Heading);
    // Seven items would need 12 + 7 * 62 = 446 and are capped at 384. The list widget is the 12
    // fixed pixels shorter than that.
    EXPECT_EQ(sheet->list()->height(), 384 - 12);
    EXPECT_EQ(sheet->list()->model()->rowCount(), 7);
    const QModelIndex first = sheet->list()->model()->index(0, 0);
    // The tooltip keeps the full path, while the row text shortens the home folder to "~".
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), QString::fromStdString(named.path));
    EXPECT_TRUE(first.data(Qt::DisplayRole).toString().startsWith("Example App cache, ~/Library/Caches/"));
    EXPECT_TRUE(save(window.get(), "scheduled-sheet"));

    // Return is "Done": the cleanup stays, the request is cleared.
    QTest::keyClick(sheet->heading(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return page->scheduledSheet() == nullptr; }));
    // The recording model empties `reviewID` in this operation, so the next redraw finds no
    // request and does not open the sheet again.
    EXPECT_EQ(count("clearScheduledCleanupReview"), 1);
    EXPECT_EQ(count("skipPendingMaintainCleanup"), 0);
    EXPECT_EQ(host->current(), nullptr);

    // Skip skips and closes.
    model->reviewID = model->prefs.maintainMode.pendingProposal->id;
    changed();
    ASSERT_NE(page->scheduledSheet(), nullptr);
    page->scheduledSheet()->skipButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return page->scheduledSheet() == nullptr; }));
    EXPECT_EQ(count("skipPendingMaintainCleanup"), 1);
    // Skipping clears the request too, so the count goes from 1 to 2.
    EXPECT_EQ(count("clearScheduledCleanupReview"), 2);

    // The proposal vanishing under the sheet closes it.
    model->reviewID = model->prefs.maintainMode.pendingProposal->id;
    changed();
    ASSERT_NE(page->scheduledSheet(), nullptr);
    // `reviewID` is still set here. The page has to close the sheet because the proposal is gone,
    // and clear the leftover request itself, which makes the third call.
    model->prefs.maintainMode.pendingProposal.reset();
    changed();
    EXPECT_EQ(page->scheduledSheet(), nullptr);
    EXPECT_EQ(host->current(), nullptr);
    EXPECT_EQ(count("clearScheduledCleanupReview"), 3);
}

TEST_F(MaintainModeViewTest, SheetCopesWithAHandEditedProposal) {
    auto big = proposal(10'000);
    // A very long path with two bytes that are not valid UTF-8. The hyphen after them also ends
    // the hex escape; a "b" directly after \xfe would be read as one more digit.
    big.items[0].path = "/home/user/" + std::string(400, 'x') + "/\xff\xfe-broken/" + std::string(200, 'y');
    // Added to the other 9'999 sizes this would overflow a 64-bit sum, so building the sheet also
    // exercises the capped total.
    big.items[1].expectedSize = INT64_MAX;
    model->prefs.maintainMode.pendingProposal = big;
    model->reviewID = big.id;
    show();
    ScheduledCleanupSheet* sheet = page->scheduledSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->list()->model()->rowCount(), 10'000);
    EXPECT_EQ(sheet->list()->height(), 384 - 12);
    // One widget for the list, none per row.
    EXPECT_LT(sheet->findChildren<QWidget*>().size(), 60);
    const QString tip = sheet->list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    // The broken bytes must turn into the replacement character, and the check below shows that
    // the end of the path is not cut off.
    EXPECT_TRUE(tip.contains(QChar(0xFFFD)));
    EXPECT_TRUE(tip.endsWith(QString(200, 'y')));
    EXPECT_TRUE(sheet->list()->model()->index(0, 0).data(views::ScheduledCleanupRows::PathRole).toString().startsWith("~/"));
    // Paints at once instead of queueing, so drawing the odd first row happens inside the test.
    sheet->list()->viewport()->repaint();

    // A redraw over a newer scan renames the rows and leaves the list where it was.
    QScrollBar* bar = sheet->list()->verticalScrollBar();
    // Halfway down, so a jump to either end after the redraw would show.
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    ScanCandidate named;
    named.path = big.items[5'000].path;
    named.displayName = "Renamed cache";
    model->scan.candidates.push_back(named);
    changed();
    // The same sheet object must survive the redraw: a new one would start at the top and lose the
    // place.
    ASSERT_EQ(page->scheduledSheet(), sheet);
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(sheet->list()->model()->index(5'000, 0).data(views::ScheduledCleanupRows::NameRole).toString(),
              "Renamed cache");
}

}  // namespace
}  // namespace dravik
