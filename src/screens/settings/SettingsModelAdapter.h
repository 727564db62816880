/*
 * Declares the implementation of SettingsPort that answers from a live TessikModel. The only state
 * is the weak pointer and a fallback preferences object, and both stay as they were built, so
 * every answer depends on the model at the time of the call. The usual course is to call observe
 * once, then read the getters again whenever the callback fires.
 */
#pragma once

#include <memory>

#include "model/TessikModel.h"
#include "screens/settings/SettingsPort.h"

namespace dravik {

// The Settings page's port over the central model. Holds the model weakly:
// a page that outlives it reads a disconnected volume and default settings,
// and its calls do nothing.
class SettingsModelAdapter final : public SettingsPort {
public:
    // Does not lock, so an empty or expired pointer is accepted and the fallbacks apply from the
    // first call.
    explicit SettingsModelAdapter(std::weak_ptr<TessikModel> model) : m_model(std::move(model)) {}

    StorageVolume selectedVolume() const override;
    const AppPreferences& preferences() const override;
    void editPreferences(const std::function<void(AppPreferences&)>& change) override;
    SettingsPane settingsPane() const override;
    void setSettingsPane(SettingsPane pane) override;
    void refreshVolumes() override;
    void openPrivacyNotice() override;

    bool isScanning() const override;
    bool canChangeVolume() const override;
    const ScanSnapshot& snapshot() const override;
    bool validateSelectedVolumeForRead() override;
    void beginManualScan() override;
    void openFilesAndFoldersSettings() override;
    void openFullDiskAccessSettings() override;
    bool canOpenFilesAndFoldersSettings() const override;
    bool canOpenFullDiskAccessSettings() const override;

    std::string homeFolder() const override;
    void addExclusion(const std::string& folderPath) override;
    void removeExclusion(const std::string& path) override;
    void setCategoryExcluded(ScanCategory category, bool excluded) override;
    void addFileExtensionExclusion(const std::string& extension) override;
    void removeFileExtensionExclusion(const std::string& extension) override;
    void addApplicationExclusion(const std::string& applicationPath) override;
    void removeApplicationExclusion(const std::string& bundleIdentifier) override;
    void restoreDefaultExclusions() override;

    std::optional<std::string> storageStoryLoadError() const override;
    std::size_t storyCheckpointCount() const override;
    std::size_t capacityHistoryDayCount() const override;
    bool capacityHistoryStartedOver() const override;
    std::size_t receiptCount() const override;
    CleanupActivity cleanupActivity() const override;
    void clearStorageStory() override;
    void clearCapacityHistory() override;
    void clearCleanupHistory() override;
    void clearKeepChoices() override;
    void openHistory(HistorySurface surface) override;
    void setNotice(const std::string& text) override;
    std::vector<Observation> observe(std::function<void()> changed) override;

private:
    // Locked afresh in every method. Keeping the shared_ptr as a member would let this page extend
    // the model's life.
    std::weak_ptr<TessikModel> m_model;
    // Default preferences that preferences() returns by reference when the model is gone; that
    // reference is valid as long as this adapter lives.
    AppPreferences m_noPreferences;
};

}  // namespace dravik
