/*
 * Checks what the main window lays over its pages: the welcome, the candidate inspector, the
 * review sheet, the error alert, the notice toast and the cleanup overlay. A test changes the real
 * model, calls turn() so that the root view can follow, and then looks at the widgets; clicks and
 * keys go the other way, and their effect is read from the model or from the recording workspace,
 * announcer and alert presenter. The welcome comes first on a new home, so most tests call
 * finishOnboarding() after window(). Sheets are built and removed as the model changes, so a
 * pointer to one holds just until it closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <filesystem>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "RecordingAnnouncer.h"
#include "app/views/CandidateInspector.h"
#include "app/views/CleanupActivityOverlay.h"
#include "app/views/MainWindow.h"
#include "app/views/NoticeToast.h"
#include "app/views/SheetHeading.h"
#include "app/views/TessikRootView.h"
#include "app/views/WelcomeView.h"
#include "design/views/AlertPresenter.h"
#include "design/views/DesignLabel.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"

namespace dravik {
namespace {

// The real model over a home with something of every category, and the
// main window's content over it.
class WindowPresentationsTest : public ::testing::Test {
protected:
    // The screenshot folder is created first because the picture helpers write into it. The files
    // are laid out before the model is made, so they are there for the first reading of the home.
    void SetUp() override {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        fixture.home.layOutEverything();
        fixture.make();
        fixture.settle();
        model = fixture.modelPointer();
    }

    // Opens the window over the fixture's model, with the recording presenter and the fixture's
    // workspace unless the test passes its own. It also sets root, which the window owns, so root
    // must not be used once the returned window is gone.
    std::unique_ptr<MainWindow> window(std::shared_ptr<AlertPresenting> alertPresenter = {},
                                       std::shared_ptr<Workspace> workspace = {}) {
        auto w = std::make_unique<MainWindow>();
        // The unique_ptr owns the window. Were Qt to delete it on closing as well, it would be
        // deleted twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        root = new TessikRootView({.model = model,
                                   .mainExecutor = fixture.executor,
                                   .clock = clock(),
                                   .watchMounts = {},
                                   .announcer = announcer,
                                   .alerts = alertPresenter ? alertPresenter : alerts,
                                   .workspace = workspace ? workspace : fixture.workspace},
                                  w.get());
        w->setCentralWidget(root);
        w->resize(1180, 760);
        w->show();
        turn();
        return w;
    }

    std::shared_ptr<Clock> clock() { return fixture.home.sharedClock(); }

    // Events run before the settle so the model sees what the widgets have queued. They run twice
    // after it because handling the first batch can post more, such as a layout that follows a
    // changed text.
    void turn() {
        QCoreApplication::processEvents();
        fixture.settle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Clears just the flag that shows the welcome. Unlike the welcome's own buttons it starts no
    // scan and sets no notice, so a test begins with neither.
    void finishOnboarding() {
        model->navigation().setShowOnboarding(false);
        turn();
    }

    // Saves the widget in both themes, so "welcome" gives welcome.png and welcome-dark.png. It
    // ends in the light theme with a turn, so that the checks after it do not run in the dark one.
    // The widget has to survive the turns taken in between.
    void shoot(QWidget* widget, const std::string& name) {
        for (const auto& [preference, suffix] :
             {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
            design.setAppearance(preference);
            turn();
            EXPECT_TRUE(test::grabPng(widget, DRAVIK_SCREENSHOT_DIR "/" + name + suffix + ".png"));
        }
        design.setAppearance(AppearancePreference::light);
        turn();
    }

    // A displayed candidate the predicate accepts.
    ScanCandidate find(const std::function<bool(const ScanCandidate&)>& accepts) {
        // Returns a copy, which stays valid when the displayed list changes later. With no match
        // the test is marked as failed but goes on with an empty candidate.
        for (const ScanCandidate& c : model->selection().displayCandidates())
            if (accepts(c)) return c;
        ADD_FAILURE() << "no such candidate in the scan";
        return {};
    }

    // Declared first and so destroyed last, after the model and the recorders.
    test::DesignScope design;
    test::FixtureModel fixture;
    std::shared_ptr<TessikModel> model;
    std::shared_ptr<test::RecordingAnnouncer> announcer = std::make_shared<test::RecordingAnnouncer>();
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    TessikRootView* root = nullptr;
};

TEST_F(WindowPresentationsTest, AFirstStartWelcomesAndReturnScansTheSelectedVolume) {
    ASSERT_TRUE(model->navigation().showOnboarding().value());
    auto w = window();
    WelcomeView* welcome = root->welcome();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(root->sheetHost()->current(), welcome);
    EXPECT_TRUE(welcome->heading()->hasFocus());
    EXPECT_EQ(welcome->scanButton()->title(), "Scan " + QString::fromStdString(model->volume().selectedVolume()->name));
    EXPECT_EQ(welcome->findChildren<QWidget*>("welcomeSeparator").size(), 2);
    shoot(w.get(), "welcome");

    // Sent to the host and not to the welcome, since dismissing a sheet with Escape is the host's
    // part.
    QTest::keyClick(root->sheetHost(), Qt::Key_Escape);
    turn();
    EXPECT_EQ(root->welcome(), welcome) << "Escape never ends the welcome";

    model->volume().selectVolume(test::FixtureModel::kDataID);
    turn();
    EXPECT_EQ(welcome->scanButton()->title(), "Scan Data") << "the button follows the selected volume";
    // Back to the startup volume, so that the scan started below runs on the home the fixture has
    // laid out.
    model->volume().selectVolume(test::FixtureModel::kStartupID);
    turn();

    // The key goes to the heading, which has the focus when the welcome opens, so Return has to
    // reach the scan button without the person moving there first.
    QTest::keyClick(welcome->heading(), Qt::Key_Return);
    EXPECT_TRUE(model->settings().preferences().completedOnboarding);
    EXPECT_FALSE(model->navigation().showOnboarding().value());
    // Read before the next turn, because settling the model lets the scan finish. The candidates
    // are checked after that turn for the same reason.
    EXPECT_TRUE(model->activity().isScanning().value()) << "Return is the scan button's, never Not now's";
    EXPECT_EQ(model->navigation().section().value(), AppSection::clean);
    turn();
    EXPECT_EQ(root->welcome(), nullptr);
    EXPECT_FALSE(model->scan().snapshot()->candidates.empty());
}

TEST_F(WindowPresentationsTest, NotNowLeavesTheWindowOnTheOverviewWithItsNoticeAndScansNothing) {
    // Starts away from the overview, so that arriving there has to be the work of Not now and not
    // the section the model began with.
    model->navigation().setSection(AppSection::history);
    auto w = window();
    QTest::mouseClick(root->welcome()->notNowButton(), Qt::LeftButton);
    turn();
    EXPECT_EQ(root->welcome(), nullptr);
    EXPECT_EQ(model->navigation().section().value(), AppSection::overview);
    EXPECT_EQ(model->navigation().notice().value(), "Nothing was scanned. Start whenever you are ready.");
    EXPECT_FALSE(model->activity().isScanning().value());
    EXPECT_TRUE(root->toast()->isPresented());
    EXPECT_EQ(root->toast()->message(), "Nothing was scanned. Start whenever you are ready.");
    EXPECT_EQ(announcer->announcements.size(), 1u);
}

TEST_F(WindowPresentationsTest, InspectingAFoundCandidateAndAddingItSelectsItAndClosesTheSheet) {
    fixture.publishScan();
    auto w = window();
    finishOnboarding();
    model->navigation().setSection(AppSection::clean);
    // The scan selects some candidates by itself. One that is not selected is needed here, since
    // for a selected one the inspector offers to remove it instead.
    const ScanCandidate item = find([&](const ScanCandidate& c) {
        return c.isSelectable() && !model->selection().selectedCandidateIDs()->contains(c.id);
    });
    model->selection().setInspectedCandidateID(item.id);
    turn();
    CandidateInspector* inspector = root->inspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(root->sheetHost()->current(), inspector);
    EXPECT_TRUE(inspector->heading()->hasFocus());
    EXPECT_EQ(inspector->presentation().prominent.title, "Add to cleanup");
    EXPECT_TRUE(inspector->location()->textInteractionFlags() & Qt::TextSelectableByMouse);
    shoot(w.get(), "inspector-safe");

    // Show in Files reveals it and the sheet stays.
    QTest::mouseClick(inspector->button("Show in Files"), Qt::LeftButton);
    turn();
    // One request with one path: the outer list holds the calls and the inner one the paths of a
    // call.
    EXPECT_EQ(fixture.workspace->revealed(), (std::vector<std::vector<std::string>>{{item.path}}));
    EXPECT_EQ(root->inspector(), inspector);

    // Adding closes the sheet, so the inspector pointer is not used after this click, and root is
    // asked again.
    QTest::mouseClick(inspector->button("Add to cleanup"), Qt::LeftButton);
    turn();
    EXPECT_TRUE(model->selection().selectedCandidateIDs()->contains(item.id));
    EXPECT_EQ(model->selection().inspectedCandidateID().value(), std::nullopt);
    EXPECT_EQ(root->inspector(), nullptr);

    // Escape closes it too, and clears the id.
    model->selection().setInspectedCandidateID(item.id);
    turn();
    ASSERT_NE(root->inspector(), nullptr);
    // The item is selected by now, so the same candidate gets the opposite offer, and as the plain
    // button instead of the prominent one.
    EXPECT_EQ(root->inspector()->presentation().plain->title, "Remove from cleanup");
    QTest::keyClick(root->inspector()->heading(), Qt::Key_Escape);
    turn();
    EXPECT_EQ(root->inspector(), nullptr);
    EXPECT_EQ(model->selection().inspectedCandidateID().value(), std::nullopt);

    // An id no displayed candidate has never opens it.
    model->selection().setInspectedCandidateID(Uuid::random());
    turn();
    EXPECT_EQ(root->inspector(), nullptr);
}

TEST_F(WindowPresentationsTest, AProtectedCandidateOffersOnlyDoneAndKeepsKeepThisDisabled) {
    fixture.publishScan();
    // A copy, in which one candidate is changed and which is then published in place of the scan's
    // own result. The reference taken into it stays valid for the whole test because the copy
    // does.
    ScanSnapshot snapshot = model->scan().snapshot().value();
    ASSERT_FALSE(snapshot.candidates.empty());
    ScanCandidate& shielded = snapshot.candidates.front();
    shielded.safety = SafetyLevel::protected_;
    shielded.displayName = "A folder with a very long name that the inspector has to cut after its second line "
                           "because the header has room for two lines of the title and no more than that";
    model->scan().publishResults(snapshot);
    auto w = window();
    finishOnboarding();
    model->selection().setInspectedCandidateID(shielded.id);
    turn();
    CandidateInspector* inspector = root->inspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->presentation().prominent.title, "Done");
    EXPECT_FALSE(inspector->presentation().plain);
    EXPECT_FALSE(inspector->button("Keep this")->isEnabled());
    EXPECT_TRUE(inspector->button("Show in Files")->isEnabled());
    // U+2026 is the ellipsis left where the title was cut.
    EXPECT_TRUE(inspector->heading()->text().endsWith(QChar(0x2026))) << "two lines at most";
    shoot(w.get(), "inspector-protected");

    // A sheet too narrow for one row stacks the actions, trailing.
    EXPECT_FALSE(inspector->actionsStacked());
    // Just the width changes. The height stays at the inspector's own, so the stacking comes from
    // the lack of width.
    inspector->setFixedSize(300, CandidateInspector::kHeight);
    turn();
    EXPECT_TRUE(inspector->actionsStacked());
    shoot(inspector, "inspector-narrow");
}

TEST_F(WindowPresentationsTest, KeepThisOnMakeRoomOmitsTheCandidateFromThePlanBeforeKeepingIt) {
    fixture.publishScan();
    auto w = window();
    finishOnboarding();
    model->navigation().setSection(AppSection::makeRoom);
    const ScanCandidate item = find([](const ScanCandidate& c) { return c.isSelectable(); });
    model->review().toggleMakeRoomCandidate(item);
    // A toggle takes the item out if the draft already held it. In that case a second one puts it
    // back, so the item is in the draft whichever way it began.
    if (!model->review().isInMakeRoomDraft(item)) model->review().toggleMakeRoomCandidate(item);
    ASSERT_TRUE(model->review().isInMakeRoomDraft(item));
    model->selection().setInspectedCandidateID(item.id);
    turn();
    ASSERT_NE(root->inspector(), nullptr);
    EXPECT_EQ(root->inspector()->presentation().plain->title, "Remove from plan");
    QTest::mouseClick(root->inspector()->button("Keep this"), Qt::LeftButton);
    turn();
    EXPECT_FALSE(model->review().isInMakeRoomDraft(item));
    // Being out of the draft would not be enough, as that is also true of an item never chosen.
    // The omission has to be recorded, so that the plan does not pick the item again.
    EXPECT_TRUE(model->review().makeRoomDraft().omittedCandidateIDs()->contains(item.id));
    EXPECT_EQ(root->inspector(), nullptr);
}

TEST_F(WindowPresentationsTest, TheErrorAlertOffersNotificationSettingsFirstAndEitherButtonClearsTheError) {
    auto w = window();
    finishOnboarding();
    // Set before the error, so that the alert built for it can already offer the way to the
    // settings.
    model->maintain().setNotificationAuthorization(MaintainNotificationAuthorization::denied);
    model->navigation().setErrorMessage("Dravik can’t send notifications.");
    turn();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    const Alert& alert = alerts->alerts.back();
    EXPECT_EQ(alert.title, "Dravik couldn’t finish that");
    EXPECT_EQ(alert.message, "Dravik can’t send notifications.");
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, "Open Notification Settings");
    EXPECT_EQ(alert.buttons[1].title, "OK");
    EXPECT_EQ(alert.buttons[1].role, AlertButton::Role::cancel);
    // The error is still set during this turn, and it must not bring up a second alert for the
    // same message.
    turn();
    EXPECT_EQ(alerts->alerts.size(), 1u) << "one alert at a time";
    // Pressing takes the alert off the recorded list, so the alert reference above is not to be
    // used from here on.
    alerts->press("Open Notification Settings");
    EXPECT_EQ(model->navigation().errorMessage().value(), std::nullopt);
    EXPECT_EQ(fixture.workspace->opened(), (std::vector<std::string>{WorkspaceActions::kNotificationSettings}));

    model->navigation().setErrorMessage("That disk is no longer connected.");
    turn();
    // One alert again, the first having left the list when its button was pressed. This message is
    // not about notifications, and OK stands alone.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts.back().buttons.size(), 1u);
    alerts->press("OK");
    EXPECT_EQ(model->navigation().errorMessage().value(), std::nullopt);
    // Still the one opening from the first alert: OK clears the error and opens nothing.
    EXPECT_EQ(fixture.workspace->opened().size(), 1u);
}

TEST_F(WindowPresentationsTest, TheNotificationAlertAsAPersonSeesIt) {
    // The window does not exist yet, so the presenter starts without a parent. It is replaced in
    // place further down, which the root view notices because it shares this very object.
    auto presenter = std::make_shared<AlertPresenter>(nullptr);
    auto w = window(presenter);
    finishOnboarding();
    // The presenter opens its box over the window the root view is in.
    *presenter = AlertPresenter(w.get());
    model->maintain().setNotificationAuthorization(MaintainNotificationAuthorization::denied);
    model->navigation().setErrorMessage("Maintain Mode can’t send its <b>notification</b>: notifications are off.");
    turn();
    auto* box = w->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    // The box appears in its own time, so it is waited for before the buttons and labels are read.
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(box->buttons().size(), 2);
    bool shown = false;
    // Works out what a person reads on each label. Text that Qt would take for markup is parsed as
    // HTML, and other text is taken as it stands. Had the box treated the message as markup, the
    // tags would be gone and "send its notification" would be left, which does not match the text
    // looked for.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        QTextDocument document;
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
            document.setPlainText(label->text());
        else
            document.setHtml(label->text());
        if (document.toPlainText().contains("send its <b>notification</b>")) shown = true;
    }
    EXPECT_TRUE(shown) << "markup in the message shows as typed";
    for (const auto& [preference, suffix] :
         {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(preference);
        turn();
        EXPECT_TRUE(test::grabPng(box, DRAVIK_SCREENSHOT_DIR "/alert-notifications" + std::string(suffix) + ".png"));
    }
    design.setAppearance(AppearancePreference::light);
}

TEST_F(WindowPresentationsTest, NoticesWithMarkupNewlinesOrGreatLengthShowAsWrappedPlainText) {
    auto w = window();
    finishOnboarding();
    // Joins markup, a link and a line break in one notice and then fills it up to at least 1000
    // characters, so that plain display and wrapping are tried together.
    std::string longText = "<b>Removed</b> <a href='x'>link</a>\nfrom cleanup. ";
    while (longText.size() < 1000) longText += "Another long piece of the notice text. ";
    model->navigation().setNotice(longText);
    turn();
    NoticeToast* toast = root->toast();
    ASSERT_TRUE(toast->isPresented());
    auto* label = toast->findChild<DesignLabel*>("noticeText");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The label keeps the text unchanged, tags and newline included. It is the plain text format
    // that keeps them from being read as markup.
    EXPECT_EQ(label->text(), QString::fromStdString(longText));
    EXPECT_GT(toast->height(), 120) << "it wraps rather than cuts";
    EXPECT_LE(toast->width(), root->width());
    EXPECT_EQ(toast->geometry().center().x(), root->rect().center().x());
    EXPECT_EQ(test::a11y(toast).role, QAccessible::StaticText);
    EXPECT_EQ(test::a11y(toast).name, QString::fromStdString(longText));
    shoot(w.get(), "toast-long");
}

TEST_F(WindowPresentationsTest, AtTheDefaultSizeTheOverviewCutsNoNameOfAnArea) {
    auto w = window();
    finishOnboarding();
    // The window's own default size: what a person sees first.
    w->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
    turn();
    const QStringList texts = test::visibleTexts(w.get());
    // Makes sure the longest-looking case is on screen at all, since an empty list of cut texts
    // would also result from an area that was not shown.
    ASSERT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.contains("Protected & filesystem space"); }))
        << texts.join(" | ").toStdString();
    for (const auto& [preference, suffix] :
         {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(preference);
        turn();
        EXPECT_TRUE(test::grabPng(w.get(), DRAVIK_SCREENSHOT_DIR "/overview-default-size" + std::string(suffix) + ".png"));
        // Checked in each theme, after the turn in which the window has taken it on.
        EXPECT_EQ(test::cutTexts(w.get()), QStringList()) << suffix << ": cut where there is room";
    }
    // Narrower, a name that no longer fits is cut and says itself whole
    // (grabPng checks the tooltip and the name).
    w->resize(900, 700);
    turn();
    EXPECT_TRUE(test::grabPng(w.get(), DRAVIK_SCREENSHOT_DIR "/overview-narrow.png"));
}

TEST_F(WindowPresentationsTest, ANoticeSitsAboveTheSelectionBarNeverOnIt) {
    fixture.publishScan();
    fixture.settle();
    auto w = window();
    finishOnboarding();
    model->navigation().setSection(AppSection::clean);
    turn();
    auto* bar = root->findChild<QWidget*>("cleanupListBar");
    // The bar has to be visible before the notice is set, or there would be nothing for the toast
    // to keep clear of.
    ASSERT_TRUE(bar && bar->isVisibleTo(root)) << "the scan's default selection shows the bar";
    model->navigation().setNotice("Added Caches to cleanup.");
    turn();
    NoticeToast* toast = root->toast();
    ASSERT_TRUE(toast->isPresented());
    // Brings the bar into the root view's coordinates, in which the toast's capsule is compared
    // with it.
    const QRect barRect(bar->mapTo(root, QPoint(0, 0)), bar->size());
    // QRect::bottom() is the last row inside the rectangle, so an exact gap would put it at top -
    // spacing - 1. The + 1 therefore leaves two pixels of tolerance.
    EXPECT_LE(toast->capsuleGeometry().bottom(), barRect.top() - NoticeToast::kBarSpacing + 1)
        << "above the bar: toast " << toast->capsuleGeometry().bottom() << ", bar " << barRect.top();
    shoot(w.get(), "toast-above-bar");

    // A page without the bar while the notice shows: it settles at the bottom edge.
    model->navigation().setSection(AppSection::settings);
    turn();
    ASSERT_TRUE(toast->isPresented());
    // barRect still holds where the bar was on the page before. The toast now reaches below that
    // line, so it has moved down and not stayed at its old height.
    EXPECT_GT(toast->capsuleGeometry().bottom(), barRect.top());
    EXPECT_NEAR(toast->capsuleGeometry().bottom(), root->height() - NoticeToast::kBottomPadding, 2);
}

TEST_F(WindowPresentationsTest, ABurstOfNoticesInOneTurnLaysTheToastOutOnceAndAnnouncesEach) {
    auto w = window();
    finishOnboarding();
    // The toast may have been laid out while the window opened, so the test counts from here and
    // not from zero.
    const int layouts = root->toast()->layoutCount();
    model->navigation().setNotice("One.");
    model->navigation().setNotice("Two.");
    model->navigation().setNotice("Three.");
    turn();
    // The toast is laid out once per turn with the last text, while each notice is announced as it
    // is set, so that none is lost to a screen reader.
    EXPECT_EQ(root->toast()->layoutCount(), layouts + 1);
    EXPECT_EQ(root->toast()->message(), "Three.");
    EXPECT_EQ(announcer->announcements.size(), 3u);
}

TEST_F(WindowPresentationsTest, TheOverlayShowsEachActivityAndItsButtonStopsTheWork) {
    auto w = window();
    finishOnboarding();
    // One line for each kind of work: the state to set, the name of its pictures, and the title
    // and button expected on the card.
    struct Row {
        CleanupActivity activity;
        const char* file;
        const char* title;
        const char* button;
    };
    const Row rows[] = {
        {CleanupActivity::executing, "overlay-executing", "Moving to Trash…", "Stop after this item"},
        {CleanupActivity::restoring, "overlay-restoring", "Putting items back…", "Stop restoring"},
        {CleanupActivity::purging, "overlay-purging", "Removing expired items…", "Stop"},
        {CleanupActivity::emptyingTrash, "overlay-emptyingTrash", "Emptying Trash…", "Show Files"},
    };
    CleanupActivityOverlay* overlay = root->activityOverlay();
    for (const Row& row : rows) {
        model->activity().setCleanupActivity(row.activity);
        // Progress is given to the executing cleanup alone. The other kinds have no count to show,
        // so their card has to fall back on the spinner.
        if (row.activity == CleanupActivity::executing)
            model->activity().setCleanupProgress(CleanupProgressState{.completedPlanItems = 1234,
                                                                      .totalPlanItems = 5000,
                                                                      .movedBytes = 2'400'000'000,
                                                                      .skippedCount = 3,
                                                                      .totalBytes = 9'000'000'000});
        turn();
        ASSERT_TRUE(overlay->isVisible()) << row.file;
        EXPECT_EQ(overlay->geometry(), root->rect());
        CleanupActivityCard* card = overlay->card();
        EXPECT_EQ(card->title()->text(), row.title);
        EXPECT_TRUE(card->title()->hasFocus()) << row.file;
        EXPECT_EQ(card->button()->title(), row.button);
        // The card's width is that of its content plus the padding on the left and on the right.
        EXPECT_EQ(card->width(), CleanupActivityCard::kWidth + 2 * int(CleanupActivityCard::kPadding));
        if (row.activity == CleanupActivity::executing) {
            EXPECT_FALSE(card->spinner()->isVisible());
            EXPECT_TRUE(card->bar()->isVisible());
            // The items' share is 1234 / 5000 = 0.2468 and the bytes' share 2.4 / 9 = 0.2667, so
            // here the bytes decide.
            EXPECT_DOUBLE_EQ(card->bar()->fraction(), 2.4 / 9) << "the larger of the items' and the bytes' share";
            EXPECT_EQ(card->counts()->text(), "1,234 of 5,000 items");
            EXPECT_EQ(card->skipped()->text(), "3 skipped");
            EXPECT_EQ(test::a11y(card->bar()).name, "Cleanup progress");
            EXPECT_EQ(test::a11y(card->bar()).value, "1,234 of 5,000 items");
        } else {
            EXPECT_TRUE(card->spinner()->isVisible()) << row.file;
            EXPECT_FALSE(card->bar()->isVisible()) << row.file;
        }
        shoot(w.get(), row.file);
        // Cleared before the next kind of work, so that the executing cleanup's numbers are not
        // left over for it.
        model->activity().setCleanupProgress(std::nullopt);
    }

    // Stop, twice: the same notice again is neither shown anew nor announced again.
    model->activity().setCleanupActivity(CleanupActivity::executing);
    turn();
    // Cleared after the turn, so that what is counted below comes from the two clicks and not from
    // the work shown before.
    announcer->announcements.clear();
    QTest::mouseClick(overlay->card()->button(), Qt::LeftButton);
    turn();
    QTest::mouseClick(overlay->card()->button(), Qt::LeftButton);
    turn();
    EXPECT_EQ(model->navigation().notice().value(),
              "Cleanup will stop before the next item. Already moved items remain recoverable in Trash.");
    EXPECT_EQ(announcer->announcements.size(), 1u);
    // Asking to stop does not change the activity, and it is the activity that the overlay
    // follows. It goes when the model returns to idle.
    EXPECT_TRUE(overlay->isVisible()) << "the overlay stays until the work has ended";

    model->activity().setCleanupActivity(CleanupActivity::idle);
    turn();
    EXPECT_FALSE(overlay->isVisible());
}

// First no progress at all, then progress with no bytes in total and nothing skipped. As soon as
// there is progress the spinner gives way, and the items are counted even though a total of 0
// bytes gives no share to work out.
TEST_F(WindowPresentationsTest, AnExecutingCleanupWithNoProgressYetShowsTheSpinnerAndNoSkippedCount) {
    auto w = window();
    finishOnboarding();
    model->activity().setCleanupActivity(CleanupActivity::executing);
    turn();
    CleanupActivityCard* card = root->activityOverlay()->card();
    EXPECT_TRUE(card->spinner()->isVisible());
    model->activity().setCleanupProgress(
        CleanupProgressState{.completedPlanItems = 2, .totalPlanItems = 4, .movedBytes = 10, .totalBytes = 0});
    turn();
    EXPECT_FALSE(card->spinner()->isVisible());
    EXPECT_FALSE(card->skipped()->isVisible());
    EXPECT_EQ(card->counts()->text(), "2 of 4 items");
}

TEST_F(WindowPresentationsTest, WithoutReduceMotionTheToastMovesInFromTheBottomEdgeAndFades) {
    auto w = window();
    finishOnboarding();
    model->navigation().setNotice("Shown at once.");
    turn();
    NoticeToast* toast = root->toast();
    EXPECT_FALSE(toast->lastChangeWasAnimated()) << "reduce motion is on";
    // Takes the first notice away with reduce motion still on, so the toast is gone at once and
    // the next notice is a new appearance and not a change of text.
    model->navigation().setNotice(std::nullopt);
    turn();
    EXPECT_FALSE(toast->isVisible());

    // Switched on the running design scope, so the toast that already exists has to take it up for
    // its next change.
    design.accessibility->set({.reduceMotion = false});
    model->navigation().setNotice("Added a.log to cleanup.");
    turn();
    ASSERT_TRUE(toast->isPresented());
    EXPECT_TRUE(toast->lastChangeWasAnimated());
    const int restingBottom = root->height() - NoticeToast::kBottomPadding + 16;  // the shadow's room below
    // The motion runs in real time, so the place is polled for. It is reached when the toast has
    // come to rest.
    ASSERT_TRUE(test::waitUntil([&] { return toast->geometry().bottom() == restingBottom; }));
    model->navigation().setNotice(std::nullopt);
    turn();
    EXPECT_TRUE(toast->lastChangeWasAnimated()) << "it leaves with the same motion";
    // On the way out the widget stays visible until the motion has ended. Under reduce motion it
    // was gone after a single turn.
    ASSERT_TRUE(test::waitUntil([&] { return !toast->isVisible(); }));
}

// While the Trash is emptied the button brings the file manager forward on
// the Trash and never stops anything.
TEST_F(WindowPresentationsTest, ShowFinderCallsTheFileManagerAndNeverCancels) {
    auto w = window({});
    finishOnboarding();
    model->activity().setCleanupActivity(CleanupActivity::emptyingTrash);
    turn();
    // The same button that stops the work for the other activities. Here the workspace gets one
    // request to show the Trash, and no notice about stopping may follow.
    QTest::mouseClick(root->activityOverlay()->card()->button(), Qt::LeftButton);
    turn();
    EXPECT_EQ(fixture.workspace->trashShown(), 1);
    EXPECT_EQ(model->navigation().notice().value(), std::nullopt);
    EXPECT_EQ(model->activity().cleanupActivity().value(), CleanupActivity::emptyingTrash);
}

TEST_F(WindowPresentationsTest, TheReviewSheetShowsThePlanHidesTheOverlayAndClosesThroughTheModel) {
    fixture.publishScan();
    auto w = window();
    finishOnboarding();
    model->navigation().setSection(AppSection::clean);
    // A plan is made from the selection, so the displayed candidates are selected first. The call
    // gives back how many it took, which must not be zero.
    ASSERT_GT(model->selection().setSelection(model->selection().displayCandidates(), true), 0);
    model->review().prepareCleanupPlan();
    turn();
    ASSERT_TRUE(model->review().presentedCleanupSheetPlan());
    QWidget* review = root->reviewSheet();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(root->sheetHost()->current(), review);
    // The activity is set by hand while the sheet is open. On its own it would bring up the
    // overlay, so it is the sheet that keeps it away.
    model->activity().setCleanupActivity(CleanupActivity::executing);
    turn();
    EXPECT_FALSE(root->activityOverlay()->isVisible()) << "the review sheet shows the running plan";
    // Back to idle before Escape is tried, so that the sheet is in review again and not showing
    // running work.
    model->activity().setCleanupActivity(CleanupActivity::idle);
    turn();

    // In review the sheet may be dismissed with Escape.
    QTest::keyClick(root->sheetHost()->current(), Qt::Key_Escape);
    turn();
    // Both ends are checked: the model no longer presents the plan, and the root view has dropped
    // the sheet that stood for it.
    EXPECT_FALSE(model->review().presentedCleanupSheetPlan());
    EXPECT_EQ(root->reviewSheet(), nullptr);
}

}  // namespace
}  // namespace dravik
