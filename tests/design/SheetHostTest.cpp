/*
 * Checks how sheets and alerts take over a window: which one is up, where focus and keys go, and
 * which callback runs. The sheet tests build a Window, present contents made by its sheet() and
 * read the outcome from shown(), dismissed and pageClicks. The alert tests hand a plain window to
 * an AlertPresenter, find the message box among that window's children by name, and press keys or
 * buttons on it. Their callbacks write to a list or a counter, so an extra call fails as surely as
 * a missing one.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "design/views/AlertPresenter.h"
#include "design/views/PageTitle.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"

namespace dravik {
namespace {

// A window with a page button under the sheet layer.
struct Window {
    // The host is made after the page button and Qt stacks later siblings on top, so the sheet
    // layer starts out above the page. It is not added to the layout, which manages the button
    // alone.
    Window() {
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        page = new QPushButton("Page action", &window);
        layout->addWidget(page);
        QObject::connect(page, &QPushButton::clicked, [this] { ++pageClicks; });
        host = new SheetHost(&window);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() stays null until a window of the application is active, and
        // the focus and Escape tests depend on it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // A sheet whose content is a titled column; its title takes focus.
    SheetHost::Sheet sheet(const QString& title, SheetHost::Priority priority, std::function<bool()> escape = {}) {
        // The content has no parent here and goes to the host inside the returned Sheet. Its
        // object name is the title, which is what shown() reads back, so titles within a test
        // should differ. An empty escape function means that Escape does not close the sheet, and
        // the last callback logs the title on dismissal.
        auto* content = new QWidget;
        content->setObjectName(title);
        auto* column = new QVBoxLayout(content);
        auto* heading = new PageTitle(title, content);
        column->addWidget(heading);
        column->addWidget(new QPushButton("Inside", content));
        return {content, QSize(480, 320), priority, heading, std::move(escape), [this, title] { dismissed << title; }};
    }

    // An empty string means that no sheet is up.
    QString shown() const { return host->current() ? host->current()->objectName() : QString(); }

    QWidget window;
    // The button and the host are created with window as their parent, so these pointers are not
    // deleted here.
    QPushButton* page;
    SheetHost* host;
    int pageClicks = 0;
    QStringList dismissed;
};

TEST(SheetHost, ShowsOneSheetAtATimeInPriorityThenRequestOrder) {
    test::DesignScope design;
    Window w;
    // Priority ranks only the sheets that wait. This one has page priority and is shown at once
    // because nothing else is up, and even the welcome sheet requested later does not push it
    // aside.
    const int firstPage = w.host->present(w.sheet("Page one", SheetHost::Priority::page));
    EXPECT_EQ(w.shown(), "Page one");
    const int review = w.host->present(w.sheet("Review", SheetHost::Priority::review));
    w.host->present(w.sheet("Page two", SheetHost::Priority::page));
    w.host->present(w.sheet("Inspector", SheetHost::Priority::inspector));
    w.host->present(w.sheet("Welcome", SheetHost::Priority::welcome));
    EXPECT_EQ(w.shown(), "Page one") << "a shown sheet stays";

    QStringList order;
    // Dismissing a sheet has to bring up the next one before dismiss returns, since no events run
    // between the rounds. The four waiting sheets come by priority: welcome, review, inspector,
    // page. The loop ends when currentID() is empty.
    while (auto id = w.host->currentID()) {
        order << w.shown();
        w.host->dismiss(*id);
    }
    EXPECT_EQ(order, (QStringList{"Page one", "Welcome", "Review", "Inspector", "Page two"}));
    EXPECT_FALSE(w.host->isVisible());
    w.host->dismiss(review);  // gone already: nothing happens
    (void)firstPage;
}

TEST(SheetHost, FocusGoesToTheHeadingAndStaysInsideWhilePagesAreInert) {
    test::DesignScope design;
    Window w;
    w.host->present(w.sheet("Settings", SheetHost::Priority::page));
    auto* heading = w.host->current()->findChild<PageTitle*>();
    EXPECT_EQ(QApplication::focusWidget(), heading);
    EXPECT_EQ(test::a11y(heading).role, QAccessible::Heading);
    EXPECT_EQ(w.host->findChild<QWidget*>("sheetPanel")->size(), QSize(480, 320));

    // The page button asks for focus directly, as code behind the sheet might, and the heading
    // must still hold it afterwards.
    w.page->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), heading) << "focus cannot leave the sheet";
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, w.page->geometry().center());
    QTest::mouseClick(w.host, Qt::LeftButton, {}, w.page->geometry().center());
    EXPECT_EQ(w.pageClicks, 0);
    EXPECT_TRUE(test::screenshotShows(&w.window, DRAVIK_SCREENSHOT_DIR "/sheet-host.png", {"Settings", "Inside"}));
}

TEST(SheetHost, EscapeDismissesOnlyWhenTheSheetAllowsItNow) {
    test::DesignScope design;
    Window w;
    bool allowed = false;
    // The function captures allowed by reference and is asked again at each Escape, so flipping
    // the flag later changes the answer without presenting the sheet anew.
    w.host->present(w.sheet("Review", SheetHost::Priority::review, [&] { return allowed; }));
    w.host->present(w.sheet("Welcome", SheetHost::Priority::welcome));  // no escape at all
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);

    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(w.shown(), "Review") << "refused while it says no";
    EXPECT_TRUE(w.dismissed.isEmpty());

    allowed = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(w.dismissed, QStringList{"Review"});
    EXPECT_EQ(w.shown(), "Welcome");
    // The focus widget is looked up again because the one in focused belonged to the Review sheet,
    // which is gone by now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(w.shown(), "Welcome") << "a sheet without an escape stays";
}

TEST(AlertPresenter, OpensAWindowModalPlainTextAlertWhoseEscapeIsTheCancelButton) {
    test::DesignScope design;
    QWidget window;
    window.resize(800, 600);
    window.show();
    AlertPresenter alerts(&window);
    QStringList pressed;
    alerts.present({
        .title = "Remove <b>everything</b>?",
        .message = "Items & folders\ngo for good.",
        .buttons = {{"Delete", AlertButton::Role::destructive, [&](bool checked) {
                         pressed << (checked ? "delete checked" : "delete");
                     }},
                    {"Cancel", AlertButton::Role::cancel, [&](bool) { pressed << "cancel"; }}},
        .checkBox = "Don’t ask again",
    });
    // The presenter hands back no box, so the tests rely on the object name "alert" to find it.
    auto* box = window.findChild<QMessageBox*>("alert");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible()) << "open() returns at once with the alert showing";
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // With Qt's default of automatic detection, the <b> in the title would be taken for markup.
    // Plain text shows the tags as typed.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "Remove <b>everything</b>?");
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), "Don’t ask again");
    // QMessageBox may arrange its buttons by role and platform, so they are told apart by text and
    // not by position.
    for (QAbstractButton* button : box->buttons())
        EXPECT_EQ(box->buttonRole(button),
                  button->text() == "Delete" ? QMessageBox::DestructiveRole : QMessageBox::RejectRole);

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(pressed, QStringList{"cancel"});

    alerts.present({.title = "Again",
                    .message = "",
                    .buttons = {{"Delete", AlertButton::Role::destructive,
                                 [&](bool checked) { pressed << (checked ? "delete checked" : "delete"); }}},
                    .checkBox = "Don’t ask again"});
    // The first box, though closed, may still be a child of the window. A match therefore has to
    // be visible and carry the new title as well as the name.
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* b : window.findChildren<QMessageBox*>("alert"))
            if (b->isVisible() && b->text() == "Again") return true;
        return false;
    }));
    for (auto* b : window.findChildren<QMessageBox*>("alert"))
        if (b->isVisible() && b->text() == "Again") {
            // The box is ticked before the click because the callback receives its state at the
            // press: "delete checked" proves that the tick got through. Index 0 is certain here,
            // as this alert has a single button.
            b->checkBox()->setChecked(true);
            b->buttons()[0]->click();
        }
    EXPECT_EQ(pressed, (QStringList{"cancel", "delete checked"}));
}

TEST(AlertPresenter, ReturnNeverConfirmsWhatDeletes) {
    using Role = AlertButton::Role;
    // The buttons share one text and have no action, so only role and position can decide the
    // result.
    auto roles = [](std::vector<Role> list) {
        std::vector<AlertButton> buttons;
        for (Role role : list) buttons.push_back({"b", role, {}});
        return buttons;
    };
    struct Row {
        const char* what;
        std::vector<Role> roles;
        // The index counts in the order the buttons were given. No value means that Return has no
        // button to press.
        std::optional<std::size_t> expected;
    };
    // A destructive button is not picked even when it stands alone. An ordinary button wins over
    // cancel wherever it stands, so cancel followed by normal gives 1, and cancel is the choice
    // when no ordinary button exists.
    for (const Row& row : std::vector<Row>{
             {"cancel, then delete", {Role::cancel, Role::destructive}, 0},
             {"delete, then cancel", {Role::destructive, Role::cancel}, 1},
             {"delete alone", {Role::destructive}, std::nullopt},
             {"an ordinary choice", {Role::normal, Role::cancel}, 0},
             {"cancel first, no deletion", {Role::cancel, Role::normal}, 1},
             {"only an OK that cancels", {Role::cancel}, 0},
             {"no buttons", {}, std::nullopt},
         })
        EXPECT_EQ(alertDefaultButton(roles(row.roles)), row.expected) << row.what;

    // The same rule on a real alert, once per appearance. Window and presenter are new in each
    // round, so the search by name cannot find the box of the round before.
    for (const auto& [preference, suffix] :
         {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        test::DesignScope design(preference);
        QWidget window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        AlertPresenter alerts(&window);
        QStringList pressed;
        alerts.present({.title = "Empty Trash?",
                        .message = "Everything in the Trash is deleted for good.",
                        .buttons = {{"Cancel", Role::cancel, [&](bool) { pressed << "cancel"; }},
                                    {"Empty Trash", Role::destructive, [&](bool) { pressed << "empty"; }}},
                        .checkBox = std::nullopt});
        auto* box = window.findChild<QMessageBox*>("alert");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
        for (QAbstractButton* button : box->buttons())
            EXPECT_TRUE(qobject_cast<TessikButton*>(button)) << "the design's buttons, not the toolkit's";
        EXPECT_TRUE(test::screenshotShows(box, std::string(DRAVIK_SCREENSHOT_DIR) + "/alert-destructive" + suffix + ".png",
                                          {"Empty Trash?", "Cancel", "Empty Trash"}));
        // The key goes where a real one would, to the focused widget, with the box itself as a
        // fallback when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
        EXPECT_EQ(pressed, QStringList{"cancel"}) << suffix;
    }
}

// An error alert has only "OK", which cancels: Return closes it as well.
TEST(AlertPresenter, ReturnPressesTheOnlyButtonOfAnErrorAlert) {
    test::DesignScope design;
    QWidget window;
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    AlertPresenter alerts(&window);
    int pressed = 0;
    alerts.present({.title = "Dravik couldn’t finish that",
                    .message = "The disk was disconnected.",
                    .buttons = {{"OK", AlertButton::Role::cancel, [&](bool) { ++pressed; }}},
                    .checkBox = std::nullopt});
    auto* box = window.findChild<QMessageBox*>("alert");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    // Exactly one call: pressing the button and closing the box must not both run the action.
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace dravik
