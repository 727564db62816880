/*
 * Drives the command menus and the menu bar item as live Qt widgets and checks what a user would
 * see and what a click or shortcut hands back. Plain input structs are captured by reference,
 * turned into a presentation on demand, built into actions, and a triggered action arrives as a
 * MenuAction in `performed`. Changing the inputs does not reach the widgets by itself: a refresh
 * or an opening has to run the presentation again. Action pointers should be looked up again after
 * an opening, because the items are rebuilt then.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "Environment.h"
#include "QtTestSupport.h"
#include "app/MenuPresentation.h"
#include "app/views/MenuBarItem.h"
#include "app/views/MenuWidgets.h"

namespace dravik {
namespace {

// One flag sets both isStartup and isInternal, so each non-startup disk made here is an external
// one, which is where "External" in the expected title comes from.
StorageVolume disk(std::string id, std::string name, std::string mount, bool startup, bool connected = true) {
    StorageVolume v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.mountPath = std::move(mount);
    v.isStartup = startup;
    v.isInternal = startup;
    v.isConnected = connected;
    v.available = 120'000'000'000;
    return v;
}

// The order of the volumes matters, because the test addresses the Disk submenu by index: 0 is the
// selected startup disk, 1 and 2 share a name and differ in mount folder, 3 is disconnected.
CommandMenuInputs inputs() {
    CommandMenuInputs in;
    in.selected = disk("mac", "Computer", "/", true);
    in.volumes = {in.selected, disk("b1", "Photos & Video", "/media/ana/Photos & Video", false),
                  disk("b2", "Photos & Video", "/media/ana/Photos & Video 1", false),
                  disk("old", "Archive", "/media/ana/Archive", false, false)};
    in.isScanning = true;
    in.supportURL = "https://dravik.example/support/";
    return in;
}

// The comparison is exact, so a literal ampersand must be passed as "&&" and special spaces must
// match. The first match wins, and a title that is absent gives nullptr.
QAction* actionTitled(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Opens the menu offscreen, checks that it shows `items` and saves it, and
// closes it again.
::testing::AssertionResult shoot(QMenu* menu, const std::string& path, const QStringList& items) {
    // popup() returns at once, unlike exec(), so the test keeps control and has to wait for the
    // menu to become visible.
    menu->popup(QPoint(0, 0));
    if (!test::waitUntil([&] { return menu->isVisible(); })) return ::testing::AssertionFailure() << "never shown";
    const ::testing::AssertionResult shown = test::screenshotShows(menu, path, items);
    // The result is kept until the menu is hidden, so a failed screenshot check also leaves it
    // closed for the next step.
    menu->hide();
    return shown;
}

TEST(MenuWidgets, CommandMenusCarryTitlesShortcutsAndStatesAndHandBackTheAction) {
    test::DesignScope design;
    QMainWindow window;
    std::vector<MenuAction> performed;
    CommandMenuInputs in = inputs();
    // The presenter reads `in` afresh at each call, which lets the test change the state later and
    // see it after refresh(). Performing an action just records it.
    auto* menus = new CommandMenus(
        window.menuBar(), [&] { return presentCommandMenus(in); },
        [&](const MenuAction& action) { performed.push_back(action); }, &window);
    window.resize(900, 500);
    window.show();

    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Dravik", "File", "View", "Go", "Help"}));

    QMenu* file = menus->menu("File");
    ASSERT_NE(file, nullptr);
    QAction* scan = actionTitled(file, "Scan Computer");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->shortcut(), QKeySequence("Ctrl+R"));
    // Disabled because inputs() reports a running scan; the same state leaves Stop Scan enabled.
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_TRUE(actionTitled(file, "Stop Scan")->isEnabled());
    QMenu* diskMenu = actionTitled(file, "Disk")->menu();
    ASSERT_NE(diskMenu, nullptr);
    // "&" is shown, not taken for a mnemonic.
    EXPECT_EQ(diskMenu->actions()[1]->text(), "Photos && Video — External · Photos && Video");
    // Index 3 is "old", the disk with isConnected false: it stays listed but cannot be chosen.
    EXPECT_FALSE(diskMenu->actions()[3]->isEnabled());
    EXPECT_FALSE(diskMenu->actions()[0]->icon().isNull());
    ASSERT_TRUE(shoot(file, DRAVIK_SCREENSHOT_DIR "/menu-file.png", {"Scan Computer", "Stop Scan", "Disk"}));
    // Opening rebuilt the items: look them up again.
    diskMenu = actionTitled(file, "Disk")->menu();
    ASSERT_NE(diskMenu, nullptr);
    // Index 1 is "b1". The id in the recorded action is what tells it from "b2", which has the
    // same name.
    diskMenu->actions()[1]->trigger();
    EXPECT_EQ(performed.back(), (MenuAction{.kind = MenuAction::Kind::selectVolume, .volumeID = "b1"}));

    QMenu* go = menus->menu("Go");
    ASSERT_TRUE(shoot(go, DRAVIK_SCREENSHOT_DIR "/menu-go.png", {"Explore"}));
    EXPECT_EQ(actionTitled(go, "Explore")->shortcut(), QKeySequence("Ctrl+2"));

    // Shortcuts work while the menus are closed; a refresh follows the model.
    window.activateWindow();
    // Qt matches window shortcuts against the active window, so the key clicks below would do
    // nothing before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Quitting is safe to trigger here, since the callback stores the action and does nothing
    // else.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(performed.back().kind, MenuAction::Kind::quit);
    QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(performed.back(), (MenuAction{.kind = MenuAction::Kind::goTo, .section = AppSection::clean}));
    // Ctrl+R would not fire before the refresh: the scan action is still disabled, and Qt ignores
    // the shortcut of a disabled action.
    in.isScanning = false;
    menus->refresh();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(performed.back().kind, MenuAction::Kind::scan);
    // The previous entry is a scan, so if Shift were ignored or the key were missed, back() would
    // still be a scan and the check would fail.
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(performed.back().kind, MenuAction::Kind::reload);

    // Help items without an address are disabled.
    QMenu* help = menus->menu("Help");
    EXPECT_TRUE(actionTitled(help, "Dravik Support")->isEnabled());
    // inputs() fills in supportURL alone, so Terms has no address.
    EXPECT_FALSE(actionTitled(help, "Terms")->isEnabled());
}

TEST(MenuWidgets, TheMenuBarMenuFollowsTheFloorAndTheProposalAndRefreshesBeforeItOpens) {
    test::DesignScope design;
    // The expected title contains a local time, so the zone is fixed to keep the text the same on
    // every machine.
    test::ZoneGuard utc("UTC");
    MenuBarMenuInputs in;
    int openings = 0;
    std::vector<MenuAction> performed;
    MenuBarItem item(
        {.present = [&] { return presentMenuBarMenu(in); },
         .presentItem = [&] { return presentMenuBarItem(in.floorNotice); },
         .perform = [&](const MenuAction& action) { performed.push_back(action); },
         .opening =
             [&] {
                 // Counting here separates real openings from refreshes: the refresh() further
                 // down adds nothing, so the count is 2 after the second popup.
                 ++openings;
                 // Written inside the callback to test the order: the menu must be presented after
                 // `opening` returns, or it would show the state from before.
                 in.maintainEnabled = false;  // what the model read on opening
             }},
        false);
    EXPECT_FALSE(item.isInTray());
    EXPECT_EQ(item.item().toolTip, "Dravik");
    ASSERT_TRUE(shoot(item.menu(), DRAVIK_SCREENSHOT_DIR "/tray-menu-off.png", {"Turn On Reminder-Only Mode"}));
    EXPECT_EQ(openings, 1);
    ASSERT_NE(actionTitled(item.menu(), "Turn On Reminder-Only Mode"), nullptr);

    // Sizes are in decimal units, so 20'000'000'000 bytes appear as "20 GB" in the title triggered
    // at the end.
    in.floorNotice = FreeSpaceFloorNotice{20'000'000'000, 8'000'000'000};
    MaintainProposal proposal;
    // This is 15:07:00 on March 4, 2026 in UTC, shown as 3:07 PM.
    proposal.scheduledFor = Date::fromUnix(1'772'636'820, 0);
    // The title shows the sum of the entries: 2.4 GB + 0.6 GB = 3 GB.
    for (const std::int64_t size : {2'400'000'000LL, 600'000'000LL}) {
        MaintainProposalItem entry;
        entry.expectedSize = size;
        proposal.items.push_back(entry);
    }
    in.pendingProposal = proposal;
    in.isScanning = true;
    // The attention mark and tooltip are read below without opening the menu, so the item must be
    // told to present itself again.
    item.refresh();
    EXPECT_TRUE(item.item().attention);
    EXPECT_EQ(item.item().toolTip, "Dravik, under your free-space floor");
    ASSERT_TRUE(shoot(item.menu(), DRAVIK_SCREENSHOT_DIR "/tray-menu-floor-proposal.png",
                      {"3 GB scheduled for Mar 4, 2026, 3:07\u202FPM"}));
    EXPECT_EQ(openings, 2);
    // U+202F is a narrow no-break space before PM; an ordinary space would not match.
    QAction* line = actionTitled(item.menu(), "3 GB scheduled for Mar 4, 2026, 3:07\u202FPM");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isEnabled());
    EXPECT_FALSE(actionTitled(item.menu(), "Run Approved Cleanup Now")->isEnabled());
    actionTitled(item.menu(), "Under 20 GB Free — Review Cleanup…")->trigger();
    EXPECT_EQ(performed.back().kind, MenuAction::Kind::reviewFloorCleanup);
}

}  // namespace
}  // namespace dravik
