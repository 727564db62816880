#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppPreferences.h"
#include "core/Observable.h"
#include "core/ScanSnapshot.h"
#include "model/CleanupActivity.h"
#include "settings/SettingsPane.h"
#include "storage/HistorySurface.h"

namespace dravik {

// What the Settings page reads of the central model and what it asks of it.
// The application's is SettingsModelAdapter; tests use it over a fixture
// model or a recording fake. Main thread only.
class SettingsPort {
public:
    virtual ~SettingsPort() = default;

    virtual StorageVolume selectedVolume() const = 0;
    // Valid until the next change of the settings.
    virtual const AppPreferences& preferences() const = 0;
    // Every settings control writes through here: the change is kept and saved at once.
    virtual void editPreferences(const std::function<void(AppPreferences&)>& change) = 0;
    virtual SettingsPane settingsPane() const = 0;
    virtual void setSettingsPane(SettingsPane pane) = 0;

    virtual void refreshVolumes() = 0;
    // The notice shipped with the program; a missing one is the model's error message.
    virtual void openPrivacyNotice() = 0;

    // --- Scanning ---------------------------------------------------------------
    virtual bool isScanning() const = 0;
    virtual bool canChangeVolume() const = 0;
    // The current scan; never scanned before the first.
    virtual const ScanSnapshot& snapshot() const = 0;
    // True when the selected disk may be read; otherwise the model said why.
    virtual bool validateSelectedVolumeForRead() = 0;
    // A manual scan of the selected disk, watched on the Clean page.
    virtual void beginManualScan() = 0;
    // Hand the desktop the places where folder access is granted, where it has them.
    virtual void openFilesAndFoldersSettings() = 0;
    virtual void openFullDiskAccessSettings() = 0;
    virtual bool canOpenFilesAndFoldersSettings() const = 0;
    virtual bool canOpenFullDiskAccessSettings() const = 0;

    // --- Exclusions (each saves and says what changed in the model's notice) ---
    // The person's home folder, for showing excluded folders.
    virtual std::string homeFolder() const = 0;
    virtual void addExclusion(const std::string& folderPath) = 0;
    virtual void removeExclusion(const std::string& path) = 0;
    virtual void setCategoryExcluded(ScanCategory category, bool excluded) = 0;
    virtual void addFileExtensionExclusion(const std::string& extension) = 0;
    virtual void removeFileExtensionExclusion(const std::string& extension) = 0;
    virtual void addApplicationExclusion(const std::string& applicationPath) = 0;
    virtual void removeApplicationExclusion(const std::string& bundleIdentifier) = 0;
    virtual void restoreDefaultExclusions() = 0;

    // --- Local data ---------------------------------------------------------------
    virtual std::optional<std::string> storageStoryLoadError() const = 0;
    virtual std::size_t storyCheckpointCount() const = 0;
    virtual std::size_t capacityHistoryDayCount() const = 0;
    // The readings were cleared since Dravik started and began afresh.
    virtual bool capacityHistoryStartedOver() const = 0;
    virtual std::size_t receiptCount() const = 0;
    virtual CleanupActivity cleanupActivity() const = 0;
    virtual void clearStorageStory() = 0;
    virtual void clearCapacityHistory() = 0;
    virtual void clearCleanupHistory() = 0;
    virtual void clearKeepChoices() = 0;
    // The History page on one of its surfaces: the surface first, then the page.
    virtual void openHistory(HistorySurface surface) = 0;
    virtual void setNotice(const std::string& text) = 0;

    // Calls `changed` after each change of what the page reads.
    [[nodiscard]] virtual std::vector<Observation> observe(std::function<void()> changed) = 0;
};

}  // namespace dravik
