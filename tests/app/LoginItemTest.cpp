/*
 * Tests the open-at-login setting from its status to the widgets, with a fake in place of the
 * desktop's service. The pure functions that turn a status and a failure text into a row and a
 * link come first, then LoginItem, which changes the registration and reads the status back, then
 * the real row and link built by their factories. The fake is shared between test and item, so a
 * test can change the desktop's answer at any moment and then count reads and calls. What the
 * switch shows follows the status last read, not the change that was asked for.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

#include "QtTestSupport.h"
#include "app/LoginItem.h"
#include "app/login/OpenAtLoginPresentation.h"
#include "app/views/login/OpenAtLoginFactories.h"
#include "app/views/login/OpenAtLoginLink.h"
#include "app/views/login/OpenAtLoginRow.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

// A login-item service whose answers the test sets; registering takes the
// status it is told to, or fails.
class FakeLoginItemService final : public LoginItemService {
public:
    // Counts each read, so tests can tell a fresh answer from a remembered one.
    LoginItemStatus status() override {
        ++reads;
        return current;
    }
    // The call is logged before it can fail, and a failure leaves the status as it was. A success
    // takes afterRegister, which need not be enabled: the desktop may still want approval.
    void registerItem() override {
        calls.push_back("register");
        if (failRegister) throw std::runtime_error("refused");
        current = afterRegister;
    }
    // A refusal throws before the status changes, so an item that was on stays on.
    void unregisterItem() override {
        calls.push_back("unregister");
        if (failUnregister) throw std::runtime_error("refused");
        current = LoginItemStatus::notRegistered;
    }
    void openLoginItemsSettings() override { calls.push_back("open login items"); }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    bool failRegister = false;
    bool failUnregister = false;
    int reads = 0;
    std::vector<std::string> calls;
};

// The row counts requiresApproval as on, because the item is registered, and adds the button to
// the desktop's settings. A failure text replaces the detail and its colour but changes neither
// the switch nor that button. The link shows just for the two states that are off, notRegistered
// and notFound.
TEST(LoginItem, ShowsEachStatusInTheRowAndTheLink) {
    struct Case {
        LoginItemStatus status;
        std::optional<std::string> failure;
        bool on;
        std::string detail;
        TXColor color;
        bool openLoginItems;
        bool link;
    };
    const std::string normal = "Starts in the tray, so health checks keep running";
    const Case cases[] = {
        {LoginItemStatus::enabled, std::nullopt, true, normal, TXColor::secondary, false, false},
        {LoginItemStatus::requiresApproval, std::nullopt, true, "Allow Dravik in Settings › Autostart",
         TXColor::secondary, true, false},
        {LoginItemStatus::notRegistered, std::nullopt, false, normal, TXColor::secondary, false, true},
        {LoginItemStatus::notFound, std::nullopt, false, normal, TXColor::secondary, false, true},
        {LoginItemStatus::notRegistered, "The desktop didn’t add Dravik to your login items", false,
         "The desktop didn’t add Dravik to your login items", TXColor::review, false, true},
        {LoginItemStatus::requiresApproval, "The desktop didn’t remove Dravik from your login items", true,
         "The desktop didn’t remove Dravik from your login items", TXColor::review, true, false},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the position in the array, taken from the element's address,
        // identifies a failing one.
        const int index = static_cast<int>(&c - cases);
        const OpenAtLoginRowPresentation row = presentOpenAtLoginRow(c.status, c.failure);
        EXPECT_EQ(row.isOn, c.on) << index;
        EXPECT_EQ(row.detail, c.detail) << index;
        EXPECT_EQ(row.detailColor, c.color) << index;
        EXPECT_EQ(row.showsOpenLoginItems, c.openLoginItems) << index;
        EXPECT_EQ(row.title, "Open at login");
        EXPECT_EQ(row.switchAccessibilityLabel, "Open at login");
        const OpenAtLoginLinkPresentation link = presentOpenAtLoginLink(c.status);
        EXPECT_EQ(link.isVisible, c.link) << index;
        EXPECT_EQ(link.title, "Turn on Open at login in Settings");
    }
}

TEST(LoginItem, AFailedChangeLeavesItsFixedTextAndTheStatusIsReadAgain) {
    auto service = std::make_shared<FakeLoginItemService>();
    LoginItem item(service);
    // The constructor reads the status once. The later counts build on this.
    EXPECT_EQ(service->reads, 1);
    EXPECT_FALSE(item.isEnabled());

    service->failRegister = true;
    item.setEnabled(true);
    EXPECT_EQ(item.failure().value(), "The desktop didn’t add Dravik to your login items");
    EXPECT_EQ(item.detail(), "The desktop didn’t add Dravik to your login items");
    // One more read even though registering threw: the status is fetched after a failure as well
    // as after a success.
    EXPECT_EQ(service->reads, 2);
    EXPECT_FALSE(item.isEnabled());

    // Trying again clears the message first; a registration the desktop
    // keeps turned off is not a failure.
    service->failRegister = false;
    service->afterRegister = LoginItemStatus::requiresApproval;
    std::vector<std::optional<std::string>> failures;
    // Watches from here on, while the first failure's text is still set.
    Observation watch = item.failure().observe([&](const auto& f) { failures.push_back(f); });
    item.setEnabled(true);
    // Exactly one change is seen, the clearing of the old text. Observing does not deliver the
    // current value, and a registration that ends in requiresApproval sets no new text.
    EXPECT_EQ(failures, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.detail(), "Allow Dravik in Settings › Autostart");

    // The item is registered but awaits approval, so turning it off goes through unregisterItem(),
    // which now refuses.
    service->failUnregister = true;
    item.setEnabled(false);
    EXPECT_EQ(item.failure().value(), "The desktop didn’t remove Dravik from your login items");
    EXPECT_TRUE(item.isEnabled()) << "the switch follows the status read afterwards";
    // Each setEnabled() made one service call, with no retry after a refusal.
    EXPECT_EQ(service->calls, (std::vector<std::string>{"register", "register", "unregister"}));

    // A missing service is refused at construction, before a status could be read from it.
    EXPECT_THROW(LoginItem(nullptr), std::invalid_argument);
}

// The search begins after index 0, so a program that is itself named like the flag does not count,
// and the flag must match whole: "=1" at its end spoils it.
TEST(LoginItem, LaunchedAtLoginOnlyWithItsArgumentAfterTheProgram) {
    EXPECT_TRUE(LoginItem::wasLaunchedAtLogin({"dravik", "--launched-at-login"}));
    EXPECT_TRUE(LoginItem::wasLaunchedAtLogin({"dravik", "x", "--launched-at-login"}));
    EXPECT_FALSE(LoginItem::wasLaunchedAtLogin({"--launched-at-login"}));
    EXPECT_FALSE(LoginItem::wasLaunchedAtLogin({"dravik", "--launched-at-login=1"}));
    EXPECT_FALSE(LoginItem::wasLaunchedAtLogin({}));
}

// Holds what the widget tests share. Each test creates the item itself, after setting the fake's
// status where it matters, because LoginItem reads the status on construction.
class OpenAtLoginWidgets : public ::testing::Test {
protected:
    test::DesignScope design;
    std::shared_ptr<FakeLoginItemService> service = std::make_shared<FakeLoginItemService>();
    std::shared_ptr<LoginItem> item;

    // Puts the widget on a filled background for a screenshot. The frame becomes its parent and so
    // deletes it, which is why callers own the frame and keep a plain pointer to the row. The
    // width of 520 is 480 for the content plus 20 on each side, and the 32 added to the height is
    // 16 above and 16 below.
    QWidget* card(QWidget* content) {
        auto* frame = new QWidget;
        frame->setObjectName("card");
        frame->setAutoFillBackground(true);
        frame->setFixedWidth(520);
        content->setParent(frame);
        // Setting a parent hides a widget, so it has to be shown again to appear along with the
        // frame.
        content->show();
        content->setGeometry(20, 16, 480, content->sizeHint().height());
        frame->setFixedHeight(content->sizeHint().height() + 32);
        return frame;
    }
};

TEST_F(OpenAtLoginWidgets, ApprovalShowsOpenLoginItemsAndHidesTheDriveHealthLink) {
    service->current = LoginItemStatus::requiresApproval;
    item = std::make_shared<LoginItem>(service);
    // The factory returns a plain QWidget; the cast gives access to the row's parts.
    auto* row = static_cast<OpenAtLoginRow*>(openAtLoginRowFactory(item)(nullptr, TXType::body, TXType::metadata));
    std::unique_ptr<QWidget> frame(card(row));
    frame->show();
    EXPECT_TRUE(row->toggle()->isChecked());
    // The switch carries no text of its own, so its accessible name is what a screen reader has to
    // go by.
    EXPECT_EQ(row->toggle()->text(), "");
    EXPECT_EQ(row->toggle()->accessibleName(), "Open at login");
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_FALSE(row->openLoginItemsButton()->isHidden());
    EXPECT_EQ(row->detailLabel()->text(), "Allow Dravik in Settings › Autostart");
    ASSERT_TRUE(test::screenshotShows(frame.get(), DRAVIK_SCREENSHOT_DIR "/open-at-login-approval.png",
                                      {"Open at login", "Allow Dravik in Settings › Autostart"}));

    QTest::mouseClick(row->openLoginItemsButton(), Qt::LeftButton);
    // The list holds this one entry, so neither building and showing the row nor the click
    // registered or unregistered anything.
    EXPECT_EQ(service->calls, std::vector<std::string>{"open login items"});

    int opened = 0;
    // The link shares the item with the row. Approval is pending, so the setting counts as on and
    // there is nothing to offer.
    std::unique_ptr<QWidget> link(openAtLoginLinkFactory(item)(nullptr, [&] { ++opened; }));
    link->show();
    EXPECT_TRUE(static_cast<OpenAtLoginLink*>(link.get())->button()->isHidden());
}

TEST_F(OpenAtLoginWidgets, AFailureShowsInTheReviewColourAndTheLinkOpensSettings) {
    item = std::make_shared<LoginItem>(service);
    // Set after the item was made, which works because both hold the same fake.
    service->failRegister = true;
    auto* row = static_cast<OpenAtLoginRow*>(openAtLoginRowFactory(item)(nullptr, TXType::body, TXType::metadata));
    std::unique_ptr<QWidget> frame(card(row));
    frame->show();
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    EXPECT_EQ(service->calls, std::vector<std::string>{"register"});
    // The click itself would have checked the switch. It must go back, as the status read after
    // the refusal is still notRegistered.
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_EQ(row->detailLabel()->text(), "The desktop didn’t add Dravik to your login items");
    EXPECT_TRUE(row->openLoginItemsButton()->isHidden());
    // The failure text may need another height than the one card() measured, so frame and row are
    // sized again before the picture is taken.
    frame->setFixedHeight(row->sizeHint().height() + 32);
    row->resize(480, row->sizeHint().height());
    ASSERT_TRUE(test::screenshotShows(frame.get(), DRAVIK_SCREENSHOT_DIR "/open-at-login-failure.png",
                                      {"Open at login", "The desktop didn’t add Dravik to your login items"}));

    int opened = 0;
    std::unique_ptr<QWidget> link(openAtLoginLinkFactory(item)(nullptr, [&] { ++opened; }));
    link->show();
    auto* button = static_cast<OpenAtLoginLink*>(link.get())->button();
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(button->title(), "Turn on Open at login in Settings");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

// Row and link share one item, and each must ask for the status when it is shown, since the
// desktop can change it without telling dravik.
TEST_F(OpenAtLoginWidgets, EveryShowReadsTheStatusAgain) {
    item = std::make_shared<LoginItem>(service);
    std::unique_ptr<QWidget> row(openAtLoginRowFactory(item)(nullptr, TXType::body, TXType::metadata));
    std::unique_ptr<QWidget> link(openAtLoginLinkFactory(item)(nullptr, [] {}));
    row->show();
    link->show();
    EXPECT_FALSE(static_cast<OpenAtLoginRow*>(row.get())->toggle()->isChecked());

    // Turned on at the desktop while the page was away.
    row->hide();
    link->hide();
    service->current = LoginItemStatus::enabled;
    // Counted after the first showing, so the reads made by the constructor and that showing stay
    // out of the sum.
    const int reads = service->reads;
    row->show();
    link->show();
    // One read for each of the two widgets shown.
    EXPECT_EQ(service->reads, reads + 2);
    EXPECT_TRUE(static_cast<OpenAtLoginRow*>(row.get())->toggle()->isChecked());
    EXPECT_TRUE(static_cast<OpenAtLoginLink*>(link.get())->button()->isHidden());
}

}  // namespace
}  // namespace dravik
