#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/CleanupRecord.h"
#include "core/ScanCandidate.h"
#include "model/MaintainAccess.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/ScanLifecycle.h"
#include "model/WorkingVolume.h"

namespace dravik {

// Leaving the application for a moment: showing an item or a Trash folder
// in the file manager, opening the privacy notice or a settings page; and
// finishing the welcome, with or without a first scan.
//
// Threads: main thread only; the workspace answers at once.
class WorkspaceActions {
public:
    static constexpr const char* kFullDiskAccessSettings =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
    static constexpr const char* kFilesAndFoldersSettings =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders";
    static constexpr const char* kNotificationSettings =
        "x-apple.systempreferences:com.apple.Notifications-Settings.extension";

    // `privacyNotice` tells where the notice shipped with the program lies.
    WorkspaceActions(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                     ScanLifecycle& scan, MaintainAccess& maintain, ModelSettings& settings,
                     ModelNavigation& navigation, std::function<std::optional<std::string>()> privacyNotice);
    WorkspaceActions(const WorkspaceActions&) = delete;
    WorkspaceActions& operator=(const WorkspaceActions&) = delete;

    void reveal(const ScanCandidate& candidate);
    // The Trash of the selected volume, at the newest receipt's items when it has some.
    void openTrash();
    void openTrash(const CleanupRecord& record);
    // Brings the file manager forward on the Trash (while it empties), or
    // says that no file manager was found.
    void showTrashInFileManager();
    void openPrivacyNotice();
    void openFullDiskAccessSettings();
    void openFilesAndFoldersSettings();
    // Whether the desktop has a page for that kind of folder access; where
    // it has none, nothing offers to open one.
    bool canOpenFullDiskAccessSettings() const;
    bool canOpenFilesAndFoldersSettings() const;
    // Whether the desktop has a notifications panel to open; without one
    // nothing offers to open it.
    bool canOpenNotificationSettings() const;
    void openNotificationSettings();
    // The failure is about notifications the person turned off.
    bool shouldOfferNotificationSettingsForError() const;

    void completeOnboardingAndScan();
    void completeOnboardingWithoutScan();

    // Relaunches the application; the application sets it once a window
    // shows. Does nothing until then.
    void setRelaunchApp(std::function<void()> relaunch) { m_relaunchApp = std::move(relaunch); }
    void relaunchApp() const { m_relaunchApp(); }

private:
    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    Receipts& m_receipts;
    ScanLifecycle& m_scan;
    MaintainAccess& m_maintain;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    std::function<std::optional<std::string>()> m_privacyNotice;
    std::function<void()> m_relaunchApp = [] {};
};

}  // namespace dravik
