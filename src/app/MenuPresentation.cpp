/*
 * Builds the command menus and the menu-bar menu as plain records, and carries out the action of a
 * chosen item. The read() functions copy the model's current values into an inputs record, and the
 * present functions turn that record into titles, enabled states and actions without touching the
 * model. The chosen action comes back to perform(), which calls the model or the shell. Values may
 * have changed between drawing and choosing, so perform() works on the model as it is then.
 */
#include "app/MenuPresentation.h"

#include <array>

#include "app/VolumePickerPresentation.h"
#include "core/DateStyles.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "model/TessikModel.h"
#include "settings/DravikLinks.h"
#include "settings/UpdateChecker.h"

namespace dravik {
namespace {

using Item = MenuItemPresentation;
using Kind = MenuAction::Kind;

Item item(std::string title, MenuAction action, std::optional<std::string> shortcut = std::nullopt,
          bool enabled = true) {
    // Designated initializers must follow the order in which the fields are declared, so moving a
    // field in MenuItemPresentation means moving it here too. The symbol is left unset for callers
    // to add.
    return {.kind = Item::Kind::action,
            .title = std::move(title),
            .shortcut = std::move(shortcut),
            .isEnabled = enabled,
            .action = std::move(action)};
}

// For kinds that need no volume, section or url; those fields keep their defaults.
MenuAction act(Kind kind) { return {.kind = kind}; }

Item linkItem(std::string title, const std::optional<std::string>& url,
              std::optional<std::string> shortcut = std::nullopt) {
    // An absent link becomes an empty url on a disabled item, and perform() ignores an empty url
    // as well.
    return item(std::move(title), {.kind = Kind::openLink, .url = url.value_or("")}, std::move(shortcut),
                url.has_value());
}

// The Go menu's pages, in menu order; the first nine get Ctrl+1 to Ctrl+9.
constexpr std::array kGoPages{AppSection::overview,   AppSection::explore,  AppSection::speedTest,
                              AppSection::clean,      AppSection::makeRoom, AppSection::containers,
                              AppSection::compress,   AppSection::maintain, AppSection::history,
                              AppSection::partitioning, AppSection::driveHealth};

MenuPresentation dravikMenu(const CommandMenuInputs& in) {
    return {"Dravik",
            {item("About Dravik", act(Kind::about)),
             item("Check for Updates…", act(Kind::checkForUpdates), std::nullopt, in.canCheckForUpdates),
             Item::separator(), item("Settings…", act(Kind::settings), "Ctrl+,"), Item::separator(),
             item("Quit Dravik", act(Kind::quit), "Ctrl+Q")}};
}

MenuPresentation fileMenu(const CommandMenuInputs& in) {
    const std::string name = oneLine(in.selected.name);
    const bool connected = in.selected.isConnected;
    Item disk{.kind = Item::Kind::submenu, .title = "Disk", .items = diskItems(in)};
    // With no volumes listed the submenu would open empty, so its title is disabled instead.
    disk.isEnabled = !disk.items.empty();
    return {"File",
            {item("Scan " + name, act(Kind::scan), "Ctrl+R", !in.isScanning && connected),
             item("Stop Scan", act(Kind::stopScan), "Ctrl+.", in.isScanning), Item::separator(), std::move(disk),
             item("Open " + name + " Trash", act(Kind::openTrash), std::nullopt, connected)}};
}

MenuPresentation viewMenu() { return {"View", {item("Reload Dravik", act(Kind::reload), "Ctrl+Shift+R")}}; }

MenuPresentation goMenu() {
    MenuPresentation menu{"Go", {}};
    for (std::size_t i = 0; i < kGoPages.size(); ++i) {
        const AppSection page = kGoPages[i];
        std::optional<std::string> shortcut;
        // The index counts from 0 and the key from 1: index 0 gives Ctrl+1 and index 8, the
        // history page, gives Ctrl+9. Partitioning and drive health, at 9 and 10, get none.
        // Reordering kGoPages therefore moves the shortcuts too.
        if (i < 9) shortcut = "Ctrl+" + std::to_string(i + 1);
        menu.items.push_back(item(std::string(displayTitle(page)), {.kind = Kind::goTo, .section = page}, shortcut));
    }
    menu.items.push_back(Item::separator());
    menu.items.push_back(item("Cleanup Receipts", act(Kind::cleanupReceipts)));
    menu.items.push_back(item("Storage Story", act(Kind::storageStory)));
    return menu;
}

MenuPresentation helpMenu(const CommandMenuInputs& in) {
    return {"Help",
            {linkItem("Dravik Support", in.supportURL, "Ctrl+?"), linkItem("Release Notes", in.releaseNotesURL),
             Item::separator(), linkItem("Privacy Notice", in.privacyURL), linkItem("Terms", in.termsURL),
             Item::separator(), linkItem("Email Support…", in.emailSupportURL)}};
}

}  // namespace

CommandMenuInputs CommandMenuInputs::read(const TessikModel& model, const UpdateChecker* updates) {
    CommandMenuInputs in;
    in.selected = model.volume().selectedVolume().value();
    in.volumes = model.volume().availableVolumes().value();
    in.isScanning = model.activity().isScanning().value();
    in.canChangeVolume = model.volume().canChangeVolume();
    // The null check comes first, so without an update checker the item is simply disabled.
    in.canCheckForUpdates = updates && updates->canCheck().value();
    in.version = updates ? updates->currentVersion() : std::nullopt;
    in.supportURL = DravikLinks::support();
    in.releaseNotesURL = DravikLinks::releaseNotes();
    in.privacyURL = DravikLinks::privacy();
    in.termsURL = DravikLinks::terms();
    // Needs in.version, so it must stay after the line that sets it.
    in.emailSupportURL = DravikLinks::emailSupport(in.version);
    return in;
}

MenuBarMenuInputs MenuBarMenuInputs::read(const TessikModel& model) {
    const MaintainModePreferences& maintain = model.settings().preferences().maintainMode;
    return {.floorNotice = model.maintain().floorNotice().value(),
            .maintainEnabled = maintain.enabled,
            .pendingProposal = maintain.pendingProposal,
            .maintainIsWorking = model.activity().maintainIsWorking().value(),
            .isScanning = model.activity().isScanning().value(),
            .cleanupActivity = model.activity().cleanupActivity().value(),
            .selectedIsStartup = model.volume().selectedVolume().value().isStartup};
}

std::vector<MenuItemPresentation> diskItems(const CommandMenuInputs& in) {
    std::vector<Item> items;
    for (const StorageVolume& volume : in.volumes) {
        // A disconnected volume stays in the list but cannot be chosen, and none can while volume
        // changes are barred. The label is told whether another listed volume has the same name.
        Item disk = item(oneLine(volume.menuLabel(hasDuplicateName(volume, in.volumes))),
                         {.kind = Kind::selectVolume, .volumeID = volume.id}, std::nullopt,
                         volume.isConnected && in.canChangeVolume);
        // The selection shows first, also for a volume that is gone.
        disk.symbol = volume.id == in.selected.id ? "checkmark.circle.fill" : driveSymbol(volume);
        items.push_back(std::move(disk));
    }
    return items;
}

std::vector<MenuPresentation> presentCommandMenus(const CommandMenuInputs& inputs) {
    return {dravikMenu(inputs), fileMenu(inputs), viewMenu(), goMenu(), helpMenu(inputs)};
}

std::string proposalLine(const MaintainProposal& proposal) {
    std::int64_t total = 0;
    // A damaged stored proposal must not overflow the sum.
    for (const MaintainProposalItem& entry : proposal.items) total = saturatingAdd(total, entry.expectedSize);
    return SharedFormatters::shared().bytes(total) + " scheduled for " +
           DateStyles::abbreviatedDateAndShortTime(proposal.scheduledFor);
}

MenuBarItemPresentation presentMenuBarItem(const std::optional<FreeSpaceFloorNotice>& floorNotice) {
    if (!floorNotice) return {};
    return {.attention = true, .toolTip = "Dravik, under your free-space floor"};
}

MenuPresentation presentMenuBarMenu(const MenuBarMenuInputs& in) {
    MenuPresentation menu{"Dravik", {}};
    auto& items = menu.items;
    // The floor notice leads the menu and brings its own separator, so without a notice the menu
    // does not start with a divider.
    if (in.floorNotice) {
        items.push_back(item("Under " + SharedFormatters::shared().bytes(in.floorNotice->floorBytes) +
                                 " Free — Review Cleanup…",
                             act(Kind::reviewFloorCleanup)));
        items.push_back(Item::separator());
    }
    // Blocks the items that would start work: a single true part is enough. For example, with the
    // startup volume selected and no cleanup active, a running scan alone makes this true, which
    // disables Run Approved Cleanup Now but leaves Skip Scheduled Cleanup usable.
    const bool busy = !in.selectedIsStartup || in.maintainIsWorking || in.isScanning ||
                      in.cleanupActivity != CleanupActivity::idle;
    // A waiting proposal takes precedence over the enabled state: while there is one, neither
    // Check Now nor Turn Off Maintain Mode is offered.
    if (in.pendingProposal) {
        // An information row only: it is disabled and its action stays Kind::none.
        items.push_back({.kind = Item::Kind::text, .title = proposalLine(*in.pendingProposal), .isEnabled = false});
        items.push_back(item("Review Scheduled Cleanup", act(Kind::reviewScheduledCleanup)));
        items.push_back(item("Run Approved Cleanup Now", act(Kind::runApprovedCleanupNow), std::nullopt, !busy));
        items.push_back(item("Skip Scheduled Cleanup", act(Kind::skipScheduledCleanup)));
    } else if (in.maintainEnabled) {
        // The title follows maintain work alone, while a scan or cleanup disables the item under
        // its usual title.
        items.push_back(item(in.maintainIsWorking ? "Checking…" : "Check Now", act(Kind::checkMaintainNow),
                             std::nullopt, !busy));
        items.push_back(item("Turn Off Maintain Mode", act(Kind::turnOffMaintainMode)));
    } else {
        // Switching the mode on depends only on the startup volume being selected, so a running
        // scan or cleanup does not disable it.
        items.push_back(item("Turn On Reminder-Only Mode", act(Kind::turnOnReminderMode), std::nullopt,
                             in.selectedIsStartup));
    }
    items.push_back(Item::separator());
    items.push_back(item("Make Room…", act(Kind::makeRoom)));
    items.push_back(item("Maintain Mode Settings…", act(Kind::maintainSettings)));
    items.push_back(item("Open Dravik", act(Kind::openDravik)));
    items.push_back(Item::separator());
    items.push_back(item("Quit Dravik", act(Kind::quit)));
    return menu;
}

std::string aboutText(const std::optional<std::string>& version) {
    return version ? "Dravik\nVersion " + *version : "Dravik";
}

// Only the action arrives here, not the item's enabled state, so a check that must hold at the
// moment of choosing belongs in the case itself or in the call it makes. There is no default
// label, which lets a compiler's switch warning point out a kind added without a case.
void perform(const MenuAction& action, TessikModel& model, MenuShell& shell) {
    switch (action.kind) {
        // Separators, text rows and the Disk title carry this kind.
        case Kind::none: return;
        case Kind::about: return shell.showAbout();
        case Kind::checkForUpdates: return shell.checkForUpdates();
        // The page changes; the window is not brought forward.
        case Kind::settings: return model.navigation().setSection(AppSection::settings);
        case Kind::quit: return shell.terminate();
        case Kind::scan:
            // The volume is checked again now, since it may have gone after the menu was drawn; if
            // the check fails, no scan begins.
            if (model.volume().validateSelectedVolumeForRead()) model.scan().beginScan(ScanPurpose::manual(), false, false);
            return;
        // Also when the scan ended since the menu was drawn: the notice is set either way.
        case Kind::stopScan: return model.scan().stopScan();
        case Kind::selectVolume: return model.volume().selectVolume(action.volumeID);
        case Kind::openTrash: return model.workspaceActions().openTrash();
        case Kind::reload:
            // Set before terminate(), because the flag applies to the next quit and must be in
            // place when that quit starts.
            shell.setRelaunchAfterQuit(true);
            return shell.terminate();
        case Kind::goTo: return model.navigation().setSection(action.section);
        case Kind::cleanupReceipts: return model.receipts().showCleanupHistory(std::nullopt);
        case Kind::storageStory:
            // The surface is chosen before the page, so that the history page is already set to
            // the story when it becomes current.
            model.navigation().setHistorySurface(HistorySurface::storageStory);
            return model.navigation().setSection(AppSection::history);
        case Kind::openLink:
            if (!action.url.empty()) shell.open(action.url);
            return;
        case Kind::reviewFloorCleanup:
            shell.showMainWindow();
            return model.maintain().hooks().reviewFloorCleanup();
        case Kind::reviewScheduledCleanup:
            model.maintain().hooks().reviewPendingMaintainCleanup();
            return shell.showMainWindow();
        // This kind and the four after it call their hook without asking the shell for the main
        // window.
        case Kind::runApprovedCleanupNow: return model.maintain().hooks().runPendingMaintainCleanupNow();
        case Kind::skipScheduledCleanup: return model.maintain().hooks().skipPendingMaintainCleanup();
        case Kind::checkMaintainNow: return model.maintain().hooks().checkMaintainModeNow();
        // Turning off and turning on share one hook and differ only in the flag.
        case Kind::turnOffMaintainMode: return model.maintain().hooks().setMaintainModeEnabled(false);
        case Kind::turnOnReminderMode: return model.maintain().hooks().setMaintainModeEnabled(true);
        case Kind::makeRoom:
            // The page is set first, so the window comes forward with Make Room already chosen.
            model.navigation().setSection(AppSection::makeRoom);
            return shell.showMainWindow();
        case Kind::maintainSettings:
            model.navigation().setSection(AppSection::maintain);
            return shell.showMainWindow();
        case Kind::openDravik: return shell.showMainWindow();
    }
}

}  // namespace dravik
