/*
 * Tests the menus in two halves: what they show and what their items do. Plain input structs go
 * into presentCommandMenus(), diskItems() and presentMenuBarMenu(), and the titles, enabled
 * states, shortcuts and actions that come out are compared with tables. The second half gives
 * actions to perform() with a fixture model and two recorders, one for the shell and one for
 * Maintain Mode, that write to a single log, so the order of calls across both can be checked. The
 * last test closes the gap between the halves by reading the input structs from the model.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Environment.h"
#include "FixtureModel.h"
#include "app/MenuPresentation.h"

namespace dravik {
namespace {

using Kind = MenuAction::Kind;

// Builds a volume whose internal flag follows the startup flag, so a volume that is not the
// startup one is external here. Connected is the default, as few cases need otherwise.
StorageVolume volume(std::string id, std::string name, std::string mount, bool startup, bool connected = true) {
    StorageVolume v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.mountPath = std::move(mount);
    v.isStartup = startup;
    v.isInternal = startup;
    v.isConnected = connected;
    return v;
}

// Returns the first item with the title, or null. The pointer leads into the given vector, so a
// result taken from a temporary menu must be used within the same expression.
const MenuItemPresentation* find(const std::vector<MenuItemPresentation>& items, const std::string& title) {
    for (const auto& item : items)
        if (item.title == title) return &item;
    return nullptr;
}

// Separators become "---", which lets one list of strings check both the items and their grouping.
std::vector<std::string> titles(const std::vector<MenuItemPresentation>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.kind == MenuItemPresentation::Kind::separator ? "---" : item.title);
    return out;
}

// The starting point for several tests: the startup disk is selected and Backup stands at index 1.
// The selected volume is held twice, in `selected` and in `volumes`, and a change has to keep the
// two equal.
CommandMenuInputs twoDisks() {
    CommandMenuInputs in;
    in.selected = volume("mac", "Computer", "/", true);
    in.volumes = {in.selected, volume("usb", "Backup", "/media/backup", false)};
    return in;
}

TEST(CommandMenus, FollowTheModelsStateItemByItem) {
    struct Expect {
        std::string title;
        bool enabled;
    };
    struct Case {
        const char* what;
        // Changes a fresh twoDisks() for the case, so no case sees what another one did.
        std::function<void(CommandMenuInputs&)> change;
        std::vector<Expect> file;  // enabled state of File items by title
    };
    const Case cases[] = {
        {"idle", [](CommandMenuInputs&) {},
         {{"Scan Computer", true}, {"Stop Scan", false}, {"Open Computer Trash", true}}},
        {"scanning", [](CommandMenuInputs& in) { in.isScanning = true; },
         {{"Scan Computer", false}, {"Stop Scan", true}, {"Open Computer Trash", true}}},
        {"selected volume disconnected",
         [](CommandMenuInputs& in) {
             // Selects a disconnected Backup and replaces its entry in the list too, so that both
             // copies agree. With no connection, both scanning it and opening its trash must be
             // off.
             in.selected = volume("usb", "Backup", "/media/backup", false, false);
             in.volumes[1] = in.selected;
         },
         {{"Scan Backup", false}, {"Stop Scan", false}, {"Open Backup Trash", false}}},
    };
    for (const Case& c : cases) {
        CommandMenuInputs in = twoDisks();
        c.change(in);
        const auto menus = presentCommandMenus(in);
        // Asserted rather than expected, because the code below indexes the menus by position.
        ASSERT_EQ(menus.size(), 5u);
        EXPECT_EQ(menus[1].title, "File");
        for (const Expect& e : c.file) {
            const MenuItemPresentation* item = find(menus[1].items, e.title);
            ASSERT_NE(item, nullptr) << c.what << ": " << e.title;
            EXPECT_EQ(item->isEnabled, e.enabled) << c.what << ": " << e.title;
        }
    }

    const auto file = presentCommandMenus(twoDisks())[1];
    // The scan and trash titles carry the selected volume's name, here Computer.
    EXPECT_EQ(titles(file.items), (std::vector<std::string>{"Scan Computer", "Stop Scan", "---", "Disk",
                                                            "Open Computer Trash"}));
    EXPECT_EQ(file.items[0].shortcut, "Ctrl+R");
    EXPECT_EQ(file.items[1].shortcut, "Ctrl+.");
    EXPECT_EQ(file.items[4].shortcut, std::nullopt);
}

// A disk's symbol depends first on whether it is selected, then on its connection, then on its
// kind. The selected Backup therefore keeps its check mark while not connected, though its item is
// disabled like that of Old.
TEST(CommandMenus, DiskItemsShowSelectionBeforeConnectionAndTellAlikeNamesApart) {
    struct DiskExpect {
        std::string title;
        std::string symbol;
        bool enabled;
    };
    struct Case {
        const char* what;
        CommandMenuInputs in;
        std::vector<DiskExpect> disks;
    };
    CommandMenuInputs disconnectedSelected;
    disconnectedSelected.selected = volume("usb", "Backup", "/media/backup", false, false);
    disconnectedSelected.volumes = {volume("mac", "Computer", "/", true), disconnectedSelected.selected,
                                    volume("old", "Old", "/media/old", false, false),
                                    volume("ext", "Photos", "/media/photos", false)};
    CommandMenuInputs cleaning = twoDisks();
    // While the volume cannot be changed, the items of connected disks are disabled as well,
    // including that of the selected one.
    cleaning.canChangeVolume = false;
    // Three volumes are named Data, so each gets the last part of its mount path: /media/b/Data 1
    // gives "Data 1", and the root, which has no last part, gives "/". Solo is unique and gets no
    // addition.
    CommandMenuInputs alike;
    alike.selected = volume("a", "Data", "/media/a/Data", false);
    alike.volumes = {alike.selected, volume("b", "Data", "/media/b/Data 1", false), volume("c", "Data", "/", true),
                     volume("d", "Solo", "/media/solo", false)};

    const Case cases[] = {
        {"selected volume disconnected", disconnectedSelected,
         {{"Computer — Startup", "internaldrive", true},
          {"Backup — Not connected", "checkmark.circle.fill", false},
          {"Old — Not connected", "externaldrive.badge.xmark", false},
          {"Photos — External", "externaldrive", true}}},
        {"a cleanup runs", cleaning,
         {{"Computer — Startup", "checkmark.circle.fill", false}, {"Backup — External", "externaldrive", false}}},
        {"every name repeats", alike,
         {{"Data — External · Data", "checkmark.circle.fill", true},
          {"Data — External · Data 1", "externaldrive", true},
          {"Data — Startup · /", "internaldrive", true},
          {"Solo — External", "externaldrive", true}}},
    };
    for (const Case& c : cases) {
        const auto items = diskItems(c.in);
        // The sizes must agree first, since the loop uses one index for the items, the expected
        // disks and the volumes.
        ASSERT_EQ(items.size(), c.disks.size()) << c.what;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].title, c.disks[i].title) << c.what;
            EXPECT_EQ(items[i].symbol, c.disks[i].symbol) << c.what << ": " << items[i].title;
            EXPECT_EQ(items[i].isEnabled, c.disks[i].enabled) << c.what << ": " << items[i].title;
            // The items keep the order of the volumes, and even a disabled one carries its
            // volume's id, not its title, which could be shared.
            EXPECT_EQ(items[i].action, (MenuAction{.kind = Kind::selectVolume, .volumeID = c.in.volumes[i].id}));
        }
    }
}

// Goes through the menus around File and Disk. The addresses for release notes, privacy and terms
// are left unset on purpose, to see their items turned off.
TEST(CommandMenus, ApplicationGoAndHelpMenus) {
    CommandMenuInputs in = twoDisks();
    in.canCheckForUpdates = false;
    in.supportURL = "https://dravik.example/support/";
    in.emailSupportURL = "mailto:help@dravik.example?subject=Dravik%202.4";
    const auto menus = presentCommandMenus(in);

    EXPECT_EQ(menus[0].title, "Dravik");
    EXPECT_EQ(titles(menus[0].items), (std::vector<std::string>{"About Dravik", "Check for Updates…", "---",
                                                                "Settings…", "---", "Quit Dravik"}));
    EXPECT_FALSE(find(menus[0].items, "Check for Updates…")->isEnabled);
    EXPECT_EQ(find(menus[0].items, "Settings…")->shortcut, "Ctrl+,");
    EXPECT_EQ(find(menus[0].items, "Quit Dravik")->shortcut, "Ctrl+Q");
    in.canCheckForUpdates = true;
    // The input was changed after `menus` was made, so the menus are presented again; the earlier
    // result does not follow the inputs.
    EXPECT_TRUE(find(presentCommandMenus(in)[0].items, "Check for Updates…")->isEnabled);

    EXPECT_EQ(menus[2].title, "View");
    EXPECT_EQ(menus[2].items[0].title, "Reload Dravik");
    EXPECT_EQ(menus[2].items[0].shortcut, "Ctrl+Shift+R");

    EXPECT_EQ(menus[3].title, "Go");
    EXPECT_EQ(titles(menus[3].items),
              (std::vector<std::string>{"Overview", "Explore", "Speed Test", "Cleanup", "Make Room",
                                        "Containers & VMs", "Compress", "Maintain", "History", "Partitioning",
                                        "Health & Diagnostics", "---", "Cleanup Receipts", "Storage Story"}));
    // The shortcuts follow the position: index 0, Overview, has Ctrl+1 and index 8, History, has
    // Ctrl+9. The two sections after that have none, as the single digits are used up.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(menus[3].items[i].shortcut, "Ctrl+" + std::to_string(i + 1));
    EXPECT_EQ(menus[3].items[9].shortcut, std::nullopt);
    EXPECT_EQ(menus[3].items[10].shortcut, std::nullopt);
    // The title and the section differ in name: "Cleanup" leads to AppSection::clean.
    EXPECT_EQ(menus[3].items[3].action, (MenuAction{.kind = Kind::goTo, .section = AppSection::clean}));

    // Items without an address are disabled.
    EXPECT_EQ(menus[4].title, "Help");
    const auto& help = menus[4].items;
    EXPECT_EQ(titles(help), (std::vector<std::string>{"Dravik Support", "Release Notes", "---", "Privacy Notice",
                                                      "Terms", "---", "Email Support…"}));
    EXPECT_TRUE(help[0].isEnabled);
    EXPECT_EQ(help[0].shortcut, "Ctrl+?");
    EXPECT_EQ(help[0].action.url, "https://dravik.example/support/");
    // An item without an address stays in its place, disabled, so the positions in the Help menu
    // do not shift.
    EXPECT_FALSE(help[1].isEnabled);
    EXPECT_FALSE(help[3].isEnabled);
    EXPECT_FALSE(help[4].isEnabled);
    EXPECT_TRUE(help[6].isEnabled);
    EXPECT_EQ(help[6].action.url, "mailto:help@dravik.example?subject=Dravik%202.4");

    EXPECT_EQ(aboutText(std::string("2.4")), "Dravik\nVersion 2.4");
    // With no version known, the whole second line is left out.
    EXPECT_EQ(aboutText(std::nullopt), "Dravik");
}

// Makes a proposal with one item for each size and a fixed time. The path is the same throughout,
// since these tests look at the sizes and the number of items.
MaintainProposal proposal(std::vector<std::int64_t> sizes) {
    MaintainProposal p;
    p.scheduledFor = Date::fromUnix(1'772'636'820, 0);  // Mar 4, 2026, 15:07 UTC
    for (const std::int64_t size : sizes) {
        MaintainProposalItem item;
        item.path = "/x";
        item.expectedSize = size;
        p.items.push_back(item);
    }
    return p;
}

// Menu texts depend on four things: the free-space floor, Maintain Mode, a pending proposal and
// work in progress. Each case lists just the items before the common tail. The zone is set to UTC
// because the scheduled time is shown in local time.
TEST(MenuBarMenu, ShowsTheFloorTheMaintainBlockAndNavigation) {
    test::ZoneGuard utc("UTC");
    // The character before PM is U+202F, a narrow no-break space; an ordinary space would not
    // match.
    const std::string when = " scheduled for Mar 4, 2026, 3:07\u202FPM";
    const std::vector<std::string> tail{"---", "Make Room…", "Maintain Mode Settings…", "Open Dravik", "---",
                                        "Quit Dravik"};
    // Joins a case's own first items with the tail that ends each menu.
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* what;
        MenuBarMenuInputs in;
        std::vector<std::string> titles;
        // The titles that must be disabled, in menu order; items not listed must be enabled.
        std::vector<std::string> disabled;
    };
    // Adding max, max and 5 would overflow a signed 64-bit sum. The total has to stop at
    // 9,223,372,036,854,775,807 bytes, which is shown as 9,223,372.04 TB.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // A pending proposal takes the place of "Check Now" and the on or off item, even with Maintain
    // Mode enabled. Its first row is information and thus disabled: 1,200,000,000 and 300,000,000
    // bytes add up to 1.5 GB, a single byte is shown as 1 KB and no items as Zero KB. A running
    // cleanup disables "Run Approved Cleanup Now" but leaves review and skip available. The floor
    // row takes its 20 GB from the notice's first number.
    const Case cases[] = {
        {"nothing on", {}, with({"Turn On Reminder-Only Mode"}), {}},
        {"off on another disk", {.selectedIsStartup = false}, with({"Turn On Reminder-Only Mode"}),
         {"Turn On Reminder-Only Mode"}},
        {"on", {.maintainEnabled = true}, with({"Check Now", "Turn Off Maintain Mode"}), {}},
        {"on and working", {.maintainEnabled = true, .maintainIsWorking = true},
         with({"Checking…", "Turn Off Maintain Mode"}), {"Checking…"}},
        {"on while a scan runs", {.maintainEnabled = true, .isScanning = true},
         with({"Check Now", "Turn Off Maintain Mode"}), {"Check Now"}},
        {"floor and proposal",
         {.floorNotice = FreeSpaceFloorNotice{20'000'000'000, 5'000'000'000}, .maintainEnabled = true,
          .pendingProposal = proposal({1'200'000'000, 300'000'000})},
         with({"Under 20 GB Free — Review Cleanup…", "---", "1.5 GB" + when, "Review Scheduled Cleanup",
               "Run Approved Cleanup Now", "Skip Scheduled Cleanup"}),
         {"1.5 GB" + when}},
        {"proposal while a cleanup runs",
         {.pendingProposal = proposal({1}), .cleanupActivity = CleanupActivity::executing},
         with({"1 KB" + when, "Review Scheduled Cleanup", "Run Approved Cleanup Now", "Skip Scheduled Cleanup"}),
         {"1 KB" + when, "Run Approved Cleanup Now"}},
        {"empty proposal", {.pendingProposal = proposal({})},
         with({"Zero KB" + when, "Review Scheduled Cleanup", "Run Approved Cleanup Now", "Skip Scheduled Cleanup"}),
         {"Zero KB" + when}},
        {"damaged proposal saturates", {.pendingProposal = proposal({max, max, 5})},
         with({"9,223,372.04 TB" + when, "Review Scheduled Cleanup", "Run Approved Cleanup Now",
               "Skip Scheduled Cleanup"}),
         {"9,223,372.04 TB" + when}},
    };
    for (const Case& c : cases) {
        const MenuPresentation menu = presentMenuBarMenu(c.in);
        EXPECT_EQ(titles(menu.items), c.titles) << c.what;
        std::vector<std::string> disabled;
        // Separators are left out, as their enabled state says nothing to the user.
        for (const auto& item : menu.items)
            if (item.kind != MenuItemPresentation::Kind::separator && !item.isEnabled) disabled.push_back(item.title);
        EXPECT_EQ(disabled, c.disabled) << c.what;
    }

    EXPECT_EQ(presentMenuBarItem(std::nullopt).toolTip, "Dravik");
    EXPECT_FALSE(presentMenuBarItem(std::nullopt).attention);
    // The presence of a notice is enough for the tool tip and the attention mark; its numbers are
    // not shown here.
    EXPECT_EQ(presentMenuBarItem(FreeSpaceFloorNotice{1, 0}).toolTip, "Dravik, under your free-space floor");
    EXPECT_TRUE(presentMenuBarItem(FreeSpaceFloorNotice{1, 0}).attention);
}

// What the menus asked of the application and of Maintain Mode, in one order.
struct Calls {
    // Both recorders append here, so the position of an entry tells which call came first.
    std::vector<std::string> log;
};

// Records the calls made to the application instead of carrying them out, so quit and relaunch can
// be tested within the process.
class RecordingShell final : public MenuShell {
public:
    explicit RecordingShell(Calls& calls, TessikModel& model) : m_calls(calls), m_model(model) {}
    void showMainWindow() override {
        // Notes the page the model is on at the moment of the call. This shows whether an action
        // changed the page before it asked for the window.
        m_calls.log.push_back("show window on " + std::string(displayTitle(m_model.navigation().section().value())));
    }
    void terminate() override { m_calls.log.push_back("terminate"); }
    void setRelaunchAfterQuit(bool relaunch) override {
        m_calls.log.push_back(relaunch ? "relaunch after quit" : "no relaunch");
    }
    void checkForUpdates() override { m_calls.log.push_back("check for updates"); }
    void showAbout() override { m_calls.log.push_back("about"); }
    void open(const std::string& url) override { m_calls.log.push_back("open " + url); }

private:
    Calls& m_calls;
    TessikModel& m_model;
};

// Records the Maintain Mode calls that menu items can cause and leaves the rest to NoMaintainMode.
// Nothing in the model changes through these overrides, so a call leaves its trace in the log
// alone.
class RecordingMaintain final : public NoMaintainMode {
public:
    explicit RecordingMaintain(Calls& calls) : m_calls(calls) {}
    void checkMaintainModeNow() override { m_calls.log.push_back("check maintain now"); }
    void setMaintainModeEnabled(bool on) override { m_calls.log.push_back(on ? "maintain on" : "maintain off"); }
    void reviewPendingMaintainCleanup() override { m_calls.log.push_back("review scheduled"); }
    void runPendingMaintainCleanupNow() override { m_calls.log.push_back("run scheduled"); }
    void skipPendingMaintainCleanup() override { m_calls.log.push_back("skip scheduled"); }
    void reviewFloorCleanup() override { m_calls.log.push_back("review floor"); }

private:
    Calls& m_calls;
};

// Gives each test a settled fixture model. The recording hooks go in after that, so they do not
// see calls made while the model starts up.
class MenuActions : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.make();
        fixture.settle();
        model().maintain().setHooks(std::make_shared<RecordingMaintain>(calls));
    }
    TessikModel& model() { return fixture.model(); }
    // Performs one action and returns its calls. The log is cleared first, so the result belongs
    // to this action alone, while the model keeps its state from one run to the next.
    std::vector<std::string> run(MenuAction action) {
        calls.log.clear();
        RecordingShell shell(calls, model());
        perform(action, model(), shell);
        return calls.log;
    }

    test::FixtureModel fixture;
    Calls calls;
};

// The cases share one model and depend on their order. The maintainSettings case leaves the page
// on Maintain, which is why the later cases expect "show window on Maintain"; moving a case that
// changes the page would break them.
TEST_F(MenuActions, MakeExactlyTheCallsOfEachItem) {
    using V = std::vector<std::string>;
    struct Case {
        MenuAction action;
        V calls;
        // Without a value the page is not checked.
        std::optional<AppSection> section;  // the page afterwards
    };
    // Order within a case matters too. The floor review shows the window before it calls Maintain
    // Mode, and the scheduled review does so after. Reload must ask for the relaunch before it
    // terminates. A link without an address makes no call at all.
    const Case cases[] = {
        // Settings changes the page and shows no window.
        {{.kind = Kind::settings}, V{}, AppSection::settings},
        {{.kind = Kind::goTo, .section = AppSection::compress}, V{}, AppSection::compress},
        {{.kind = Kind::makeRoom}, V{"show window on Make Room"}, AppSection::makeRoom},
        {{.kind = Kind::maintainSettings}, V{"show window on Maintain"}, AppSection::maintain},
        {{.kind = Kind::openDravik}, V{"show window on Maintain"}, std::nullopt},
        {{.kind = Kind::reviewFloorCleanup}, V{"show window on Maintain", "review floor"}, std::nullopt},
        {{.kind = Kind::reviewScheduledCleanup}, V{"review scheduled", "show window on Maintain"}, std::nullopt},
        {{.kind = Kind::runApprovedCleanupNow}, V{"run scheduled"}, std::nullopt},
        {{.kind = Kind::skipScheduledCleanup}, V{"skip scheduled"}, std::nullopt},
        {{.kind = Kind::checkMaintainNow}, V{"check maintain now"}, std::nullopt},
        {{.kind = Kind::turnOffMaintainMode}, V{"maintain off"}, std::nullopt},
        {{.kind = Kind::turnOnReminderMode}, V{"maintain on"}, std::nullopt},
        {{.kind = Kind::reload}, V{"relaunch after quit", "terminate"}, std::nullopt},
        {{.kind = Kind::quit}, V{"terminate"}, std::nullopt},
        {{.kind = Kind::about}, V{"about"}, std::nullopt},
        {{.kind = Kind::checkForUpdates}, V{"check for updates"}, std::nullopt},
        {{.kind = Kind::openLink, .url = "mailto:help@dravik.example?subject=Dravik"},
         V{"open mailto:help@dravik.example?subject=Dravik"}, std::nullopt},
        {{.kind = Kind::openLink}, V{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.action), c.calls) << static_cast<int>(c.action.kind);
        if (c.section) {
            EXPECT_EQ(model().navigation().section().value(), *c.section) << static_cast<int>(c.action.kind);
        }
    }
}

TEST_F(MenuActions, NavigateScanAndSwitchDisksThroughTheModel) {
    // Starts on the opposite surface, so the action has to change it for the check to pass.
    model().navigation().setHistorySurface(HistorySurface::cleanupHistory);
    run({.kind = Kind::storageStory});
    EXPECT_EQ(model().navigation().historySurface().value(), HistorySurface::storageStory);
    EXPECT_EQ(model().navigation().section().value(), AppSection::history);

    // Leaves the history page first; otherwise the section check below would pass without the
    // action doing anything.
    model().navigation().setSection(AppSection::overview);
    run({.kind = Kind::cleanupReceipts});
    EXPECT_EQ(model().navigation().historySurface().value(), HistorySurface::cleanupHistory);
    EXPECT_EQ(model().navigation().section().value(), AppSection::history);

    // Stop Scan after the scan has ended still says what happens.
    model().navigation().setNotice(std::nullopt);
    run({.kind = Kind::stopScan});
    // No scan was started in this test yet, but the notice appears all the same.
    EXPECT_EQ(model().navigation().notice().value(), "Stopping after the current item. Completed categories will remain available.");

    run({.kind = Kind::scan});
    // Checked without settling first, while the scan just started is still under way. Starting it
    // also moves to the cleanup page.
    EXPECT_TRUE(model().activity().isScanning().value());
    EXPECT_EQ(model().navigation().section().value(), AppSection::clean);
    run({.kind = Kind::stopScan});
    // Stopping is a request; the scan is over once the model's pending work has run.
    fixture.settle();
    EXPECT_FALSE(model().activity().isScanning().value());

    run({.kind = Kind::selectVolume, .volumeID = test::FixtureModel::kDataID});
    EXPECT_EQ(model().volume().selectedVolume()->id, test::FixtureModel::kDataID);

    // A volume gone since the menu was drawn: the model's check refuses the scan.
    fixture.volumes = {test::FixtureModel::startupVolume()};
    // The data volume selected above now misses from the volume list and its mount path no longer
    // exists, while the model still has it selected.
    fixture.missingPaths.insert(test::FixtureModel::dataVolume().mountPath);
    // Clears an earlier message, so the one found below comes from the refused scan.
    model().navigation().clearErrorMessage();
    run({.kind = Kind::scan});
    EXPECT_FALSE(model().activity().isScanning().value());
    EXPECT_TRUE(model().navigation().errorMessage().value().has_value());
}

TEST_F(MenuActions, InputsAreReadFromTheModel) {
    // A null second argument leaves the update check disabled and the version unknown, but the
    // volumes still come from the model.
    const CommandMenuInputs in = CommandMenuInputs::read(model(), nullptr);
    EXPECT_EQ(in.selected, model().volume().selectedVolume().value());
    EXPECT_EQ(in.volumes, model().volume().availableVolumes().value());
    EXPECT_FALSE(in.canCheckForUpdates);
    EXPECT_EQ(in.version, std::nullopt);

    // Changes the preferences through the model, so the read below has to pick up both the switch
    // and the proposal from there.
    model().settings().editPreferences([](AppPreferences& p) {
        p.maintainMode.enabled = true;
        p.maintainMode.pendingProposal = proposal({10});
    });
    const MenuBarMenuInputs bar = MenuBarMenuInputs::read(model());
    EXPECT_TRUE(bar.maintainEnabled);
    // Asserted because the next line looks inside the optional.
    ASSERT_TRUE(bar.pendingProposal);
    EXPECT_EQ(bar.pendingProposal->items.size(), 1u);
    EXPECT_TRUE(bar.selectedIsStartup);
    EXPECT_EQ(bar.cleanupActivity, CleanupActivity::idle);
}

}  // namespace
}  // namespace dravik
