/*
 * Drives the footer inside a real cleanup sheet, with mouse clicks and key presses, and checks
 * what reaches the recording port. A test sets up the fixture, calls make() to show the sheet,
 * changes the port's fields and publishes them, and then presses something. Questions go to a
 * recording presenter, so a test decides when an alert is answered and can change the receipt or
 * destroy the sheet while it is open. Events must be processed after each change before widgets
 * are looked up again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <filesystem>

#include "CleanupSheetFixtures.h"
#include "FakeFileManager1.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "SessionBus.h"
#include "core/SharedFormatters.h"
#include "screens/views/cleanup/CleanupSheet.h"
#include "screens/views/cleanup/CleanupSheetContent.h"
#include "screens/views/cleanup/CleanupSheetFooterView.h"

namespace dravik {
namespace {

using Calls = std::vector<std::string>;

// Handling one event may post another, such as a layout request after a change, so a single pass
// might not settle the sheet.
void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The shown control with this accessibility id (a laid-out-anew row leaves
// its old controls hidden until they are deleted).
template <class T = QWidget>
T* control(QWidget* root, const char* id) {
    // Looks widgets up by object name, so this works for controls that carry their accessibility
    // id there. isHidden() is true only for a widget hidden explicitly, not for one whose parent
    // has yet to be shown.
    for (T* w : root->findChildren<T*>(QString::fromUtf8(id)))
        if (!w->isHidden()) return w;
    return nullptr;
}

// The second of the two items is marked for review, so the sheet starts with one box to tick. The
// receipt's total is 800,000,000 + 200,000,000 = 1,000,000,000.
struct FooterFixture {
    FooterFixture() {
        plan = test::planOf({800'000'000, 200'000'000});
        plan.items[1].safety = SafetyLevel::review;
        model->active = plan;
        record = test::receiptOf(plan, 1'000'000'000);
    }
    // Kept apart from the constructor so that a test can set the port's and the agent's fields
    // before the sheet first reads them.
    void make() {
        sheet = std::make_unique<CleanupSheet>(model, agent, plan);
        sheet->setAlertPresenter(alerts);
        sheet->resize(sheet->sizeHint());
        sheet->show();
        turn();
    }
    void publish() {
        model->notify();
        turn();
    }
    void inTrash() {
        // With no active plan, a receipt and an idle activity, the sheet moves on to its in-Trash
        // stage. The activity is not reset here, so a test that changed it has to put it back
        // first.
        model->active.reset();
        model->latest = record;
        publish();
    }
    void click(const char* id) {
        auto* button = control<QAbstractButton>(sheet.get(), id);
        // A failed assertion leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(button) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        turn();
    }
    void key(int key) {
        QTest::keyClick(sheet.get(), static_cast<Qt::Key>(key));
        turn();
    }

    test::DesignScope design;
    std::shared_ptr<test::RecordingCleanupScreensPort> model = std::make_shared<test::RecordingCleanupScreensPort>();
    std::shared_ptr<test::FixedAgentSource> agent = std::make_shared<test::FixedAgentSource>();
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    CleanupPlan plan;
    CleanupRecord record;
    // Declared last so that it is destroyed first, while the port, the agent source and the
    // presenter it was given are still there.
    std::unique_ptr<CleanupSheet> sheet;
};

TEST(CleanupSheetFooterView, ReturnAndEscapeFollowTheStage) {
    FooterFixture f;
    f.make();
    auto* confirm = control<QAbstractButton>(f.sheet.get(), "dravik.cleanup.confirm");
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    f.key(Qt::Key_Return);  // the confirm waits for the Review-first tick
    EXPECT_EQ(f.model->calls, Calls{});

    auto* box = control<QCheckBox>(f.sheet.get(), "dravik.cleanup.acknowledgeReviewItems");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "I checked the 1 Review first item");
    f.click("dravik.cleanup.acknowledgeReviewItems");
    EXPECT_TRUE(f.sheet->viewState().acknowledgedReviewItems);
    // Reads the pointer taken before the tick, so ticking has to update this button in place
    // rather than build a new one.
    EXPECT_TRUE(confirm->isEnabled());
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    EXPECT_TRUE(test::screenshotShows(f.sheet.get(), DRAVIK_SCREENSHOT_DIR "/cleanup-footer-review-ticked.png",
                                      {"I checked the 1 Review first item"}));
    // Enter on the number pad is a different key code from Return, and it has to trigger the
    // default button too.
    f.key(Qt::Key_Enter);
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.model->calls, (Calls{"execute(false)", "close"}));

    // Busy: neither key does anything.
    f.model->calls.clear();
    f.model->active.reset();
    f.model->activity = CleanupActivity::executing;
    f.publish();
    ASSERT_EQ(f.sheet->stage()->kind(), CleanupSheetStage::Kind::moving);
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.model->calls, Calls{});

    // In the Trash: Return is Done, Escape dismisses.
    f.model->activity = CleanupActivity::idle;
    f.inTrash();
    f.key(Qt::Key_Return);
    // The footer gives no button the cancel key in this stage, yet Escape still has to close the
    // sheet.
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.model->calls, (Calls{"close", "close"}));
}

TEST(CleanupSheetFooterView, AProposalIsDeclined) {
    FooterFixture f;
    f.agent->agent.proposal = CleanupSheetAgentValues::Proposal{{}, false, "Claude Code"};
    f.make();
    auto* cancel = control<QAbstractButton>(f.sheet.get(), "dravik.cleanup.cancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(test::a11y(cancel).name, "Decline");
    f.click("dravik.cleanup.cancel");
    // The port only records the close, so the sheet is still there to take the key.
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.model->calls, (Calls{"close", "close"}));
}

TEST(CleanupSheetFooterView, ConfirmationsActOnTheStageWhenAnswered) {
    FooterFixture f;
    f.make();
    f.inTrash();
    EXPECT_TRUE(control(f.sheet.get(), "dravik.cleanup.undo"));
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    EXPECT_TRUE(test::grabPng(f.sheet.get(), DRAVIK_SCREENSHOT_DIR "/cleanup-footer-trash.png"));

    f.click("dravik.cleanup.emptyTrash");
    f.click("dravik.cleanup.emptyTrash");  // one confirmation at a time
    ASSERT_EQ(f.alerts->alerts.size(), 1u);
    const Alert& empty = f.alerts->alerts.back();
    EXPECT_EQ(empty.title, "Empty Trash?");
    ASSERT_EQ(empty.buttons.size(), 2u);
    EXPECT_EQ(empty.buttons[0].role, AlertButton::Role::cancel);
    EXPECT_EQ(empty.buttons[1].role, AlertButton::Role::destructive);
    // Cancelling lowers the flag, which is what lets the next click open a new alert.
    f.alerts->press("Cancel");
    EXPECT_FALSE(f.sheet->viewState().confirmsEmptyTrash);
    f.click("dravik.cleanup.emptyTrash");
    f.alerts->press("Empty Trash");
    EXPECT_EQ(f.model->calls, Calls{"emptyTrash"});

    // The receipt shrinks while the alert shows: the answer acts on it as it is then.
    f.model->calls.clear();
    f.click("dravik.cleanup.deleteForGood");
    ASSERT_EQ(f.alerts->alerts.size(), 1u);
    EXPECT_NE(f.alerts->alerts.back().message.indexOf(
                  QString::fromStdString(SharedFormatters::shared().bytes(1'000'000'000))),
              -1);
    CleanupRecord shrunk = f.record;
    // One of the two items is left and the receipt keeps its id, so it still counts as the cleanup
    // the alert asked about.
    shrunk.recoveryItems.pop_back();
    shrunk.recoveryState = RecoveryState::partial;
    f.model->latest = shrunk;
    f.model->notify();  // no turn: the alert is answered first
    f.alerts->press("Delete for Good");
    EXPECT_EQ(f.model->calls, Calls{"deleteForGood(" + f.record.id.string() + ")"});

    // A newer cleanup replaced the receipt: confirming does nothing.
    f.model->calls.clear();
    f.click("dravik.cleanup.deleteForGood");
    CleanupRecord newer = test::receiptOf(test::planOf({5}), 5);
    // The new receipt has another id and is set without notify(), so the answer has to be checked
    // against the port's current receipt and not the one last laid out.
    f.model->latest = newer;
    f.alerts->press("Delete for Good");
    EXPECT_EQ(f.model->calls, Calls{});

    // An alert answered after the sheet closed does nothing.
    f.model->latest = f.record;
    f.publish();
    f.click("dravik.cleanup.emptyTrash");
    // The fixture keeps the presenter alive, so the alert outlives the sheet and its answer must
    // not reach into the destroyed one.
    f.sheet.reset();
    f.alerts->press("Empty Trash");
    EXPECT_EQ(f.model->calls, Calls{});
}

TEST(CleanupSheetFooterView, ViewReceiptClosesBeforeTheReceiptsOpen) {
    FooterFixture f;
    f.make();
    f.model->active.reset();
    f.model->latest = f.record;
    f.model->emptying = TrashEmptyingResult::emptied();
    f.publish();
    ASSERT_EQ(f.sheet->stage()->kind(), CleanupSheetStage::Kind::freed);
    // Closing takes the sheet away at once, as a window may.
    f.model->onClose = [&f] { f.sheet.reset(); };
    f.click("dravik.cleanup.viewReceipt");
    EXPECT_FALSE(f.sheet);
    EXPECT_EQ(f.model->calls, (Calls{"close", "showHistory(" + f.record.id.string() + ")"}));
}

// "Show Files" brings the file manager on the session bus forward on the Trash.
TEST(CleanupSheetFooterView, ShowFinderOpensTheTrashInTheFileManager) {
    // Without a session bus of its own the test hands over to a rerun and returns, so the steps
    // below run only where the fake file manager can be reached.
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    test::FakeFileManager1 fileManager;
    ASSERT_TRUE(fileManager.serving());
    FooterFixture f;
    f.make();
    f.model->active.reset();
    f.model->latest = f.record;
    f.model->activity = CleanupActivity::emptyingTrash;
    f.publish();
    ASSERT_EQ(f.sheet->stage()->kind(), CleanupSheetStage::Kind::emptying);
    f.click("dravik.cleanup.showFinder");
    // The outer list holds the requests and the inner one the folders of each: exactly one
    // request, for the Trash alone.
    EXPECT_EQ(fileManager.foldersShown(), (std::vector<std::vector<std::string>>{{"trash:///"}}));
    EXPECT_EQ(f.model->calls, Calls{});
}

}  // namespace
}  // namespace dravik
