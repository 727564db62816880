#pragma once

// The command menus of the main window and the menu-bar item's menu: every
// title, shortcut, enabled state and symbol, recomputed from the model's
// published state whenever it changes, and what each item does. No Qt: the
// widgets only build menus from these records and hand the chosen action
// back to perform().
//
// Threads: main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppSection.h"
#include "core/MaintainModePreferences.h"
#include "maintain/FreeSpaceFloorNotice.h"
#include "model/CleanupActivity.h"

namespace dravik {

class TessikModel;
class UpdateChecker;

// What an item does; `volumeID`, `section` and `url` only where the kind uses them.
struct MenuAction {
    enum class Kind {
        none,
        // Dravik menu
        about, checkForUpdates, settings, quit,
        // File and View
        scan, stopScan, selectVolume, openTrash, reload,
        // Go
        goTo, cleanupReceipts, storageStory,
        // Help
        openLink,
        // Menu-bar menu
        reviewFloorCleanup, reviewScheduledCleanup, runApprovedCleanupNow, skipScheduledCleanup,
        checkMaintainNow, turnOffMaintainMode, turnOnReminderMode, makeRoom, maintainSettings, openDravik,
    };
    Kind kind = Kind::none;
    std::string volumeID{};
    AppSection section = AppSection::overview;
    std::string url{};

    bool operator==(const MenuAction&) const = default;
};

struct MenuItemPresentation {
    enum class Kind { action, separator, text, submenu };
    Kind kind = Kind::action;
    std::string title{};
    // Portable key text ("Ctrl+R"); none when the item has no shortcut.
    std::optional<std::string> shortcut{};
    bool isEnabled = true;
    std::optional<std::string> symbol{};
    MenuAction action{};
    std::vector<MenuItemPresentation> items{};  // a submenu's items

    static MenuItemPresentation separator() { return {.kind = Kind::separator}; }
};

struct MenuPresentation {
    std::string title;
    std::vector<MenuItemPresentation> items;
};

struct CommandMenuInputs {
    StorageVolume selected;
    std::vector<StorageVolume> volumes;
    bool isScanning = false;
    bool canChangeVolume = true;
    bool canCheckForUpdates = false;
    std::optional<std::string> version;
    // The maker's links; an absent one shows its item disabled.
    std::optional<std::string> supportURL, releaseNotesURL, privacyURL, termsURL, emailSupportURL;

    // `updates` may be null (no update checker): updates cannot be checked.
    static CommandMenuInputs read(const TessikModel& model, const UpdateChecker* updates);
};

struct MenuBarMenuInputs {
    std::optional<FreeSpaceFloorNotice> floorNotice{};
    bool maintainEnabled = false;
    std::optional<MaintainProposal> pendingProposal{};
    bool maintainIsWorking = false;
    bool isScanning = false;
    CleanupActivity cleanupActivity = CleanupActivity::idle;
    bool selectedIsStartup = true;

    static MenuBarMenuInputs read(const TessikModel& model);
};

// The menu-bar item itself: its mark and tooltip.
struct MenuBarItemPresentation {
    bool attention = false;  // the attention mark, while under the free-space floor
    std::string toolTip = "Dravik";
};
MenuBarItemPresentation presentMenuBarItem(const std::optional<FreeSpaceFloorNotice>& floorNotice);

// "Dravik", "File", "View", "Go" and "Help", in that order.
std::vector<MenuPresentation> presentCommandMenus(const CommandMenuInputs& inputs);
MenuPresentation presentMenuBarMenu(const MenuBarMenuInputs& inputs);

// The Disk submenu's items, one per volume in the list's order.
std::vector<MenuItemPresentation> diskItems(const CommandMenuInputs& inputs);
// The proposal line: "<total> scheduled for <date>", the total a saturating
// sum of the items' expected sizes.
std::string proposalLine(const MaintainProposal& proposal);

// What the items need of the application around the model.
class MenuShell {
public:
    virtual ~MenuShell() = default;
    // Brings the main window forward, opening it when none is open.
    virtual void showMainWindow() = 0;
    // Asks the application to quit (the quit coordinator decides).
    virtual void terminate() = 0;
    // The next quit starts the application again.
    virtual void setRelaunchAfterQuit(bool relaunch) = 0;
    virtual void checkForUpdates() = 0;
    virtual void showAbout() = 0;
    virtual void open(const std::string& url) = 0;
};

// The about box's text: the name, and the version when it is known.
std::string aboutText(const std::optional<std::string>& version);

// Makes exactly the calls the item stands for.
void perform(const MenuAction& action, TessikModel& model, MenuShell& shell);

}  // namespace dravik
