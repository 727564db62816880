#pragma once

#include <optional>
#include <string>

#include "cleanup/StorageVolume.h"
#include "core/AppPreferences.h"
#include "core/ScanSnapshot.h"

namespace dravik {

// A settings switch: its row, its hidden label and whether it can be used.
struct SettingsSwitchPresentation {
    std::string title;
    std::string detail;
    std::string accessibleLabel;
    bool on = false;
    bool enabled = true;
};

// The Scanning pane: what decides the next cleanup scan, and the scan button.
struct ScanningPanePresentation {
    struct Inputs {
        StorageVolume volume;
        bool isScanning = false;
        bool canChangeVolume = true;
        const ScanSnapshot* snapshot = nullptr;  // none: never scanned
        const AppPreferences* preferences = nullptr;  // required
        // Whether the desktop has a settings page for each kind of folder
        // access. Linux desktops have neither: access follows permissions.
        bool canOpenFilesAndFolders = false;
        bool canOpenFullDiskAccess = false;
    };

    std::string intro = "Changes apply from the next scan";
    std::string scanTitle;
    std::string scanSymbol = "arrow.clockwise";
    bool scanEnabled = false;

    std::string scopeTitle = "Cleanup scan scope";
    std::string scopeSymbol = "folder.badge.gearshape";
    SettingsSwitchPresentation personalFolders;
    SettingsSwitchPresentation trashReview;
    std::string exclusionsTitle = "Exclusions";
    std::string exclusionSummary;
    std::string manageTitle = "Manage exclusions…";
    SettingsSwitchPresentation rememberKeepChoices;

    // What this system's folders let Dravik read, and where to change it:
    // a button only for a settings page the desktop has.
    std::string accessTitle = "Folder access";
    std::string accessSymbol = "hand.raised";
    std::string permissionStatus;
    std::optional<std::string> filesAndFoldersTitle;  // "Files & Folders…"
    std::optional<std::string> fullDiskAccessTitle;   // "Folder Access…"

    static ScanningPanePresentation present(const Inputs& inputs);
};

std::string personalFolderDetail(const StorageVolume& volume, const AppPreferences& preferences);
std::string trashReviewDetail(const StorageVolume& volume, const AppPreferences& preferences);
// "None", "1 rule", "7 rules": every custom exclusion of the four lists.
std::string exclusionSummary(const AppPreferences& preferences);
// "0 choices saved", "1 choice saved": counted also while remembering is off.
std::string savedChoicesLine(const AppPreferences& preferences);
// From the last scan's permission-denied issues (other kinds never count).
// `canOpenSettings`: a settings page can grant access; without one the
// advice is to change the folders' permissions.
std::string permissionStatusDescription(const ScanSnapshot& snapshot, bool canOpenSettings);

}  // namespace dravik
