/*
 * Stands in for the model behind the Settings page in tests. Queries answer from public fields and
 * actions are written to calls as text, with their argument where it matters. Only editing
 * preferences, choosing a pane and adding an accepted file extension change what later queries
 * return. No action calls the stored observer, so a test that wants the page to update must invoke
 * changed itself.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screens/settings/SettingsPort.h"

namespace dravik::test {

// The Settings page's model as a test sets it, recording every call by name.
class RecordingSettingsPort final : public SettingsPort {
public:
    StorageVolume selectedVolume() const override { return volume; }
    const AppPreferences& preferences() const override { return prefs; }
    void editPreferences(const std::function<void(AppPreferences&)>& change) override {
        // Applied to the stored preferences at once, so the page reads the edited values on its
        // next query.
        change(prefs);
        record("editPreferences");
    }
    SettingsPane settingsPane() const override { return pane; }
    void setSettingsPane(SettingsPane p) override {
        pane = p;
        record("setSettingsPane");
    }
    void refreshVolumes() override { record("refreshVolumes"); }
    void openPrivacyNotice() override { record("openPrivacyNotice"); }

    bool isScanning() const override { return scanning; }
    bool canChangeVolume() const override { return volumeMayChange; }
    const ScanSnapshot& snapshot() const override { return scan; }
    bool validateSelectedVolumeForRead() override {
        record("validateSelectedVolumeForRead");
        return readable;
    }
    void beginManualScan() override { record("beginManualScan"); }
    void openFilesAndFoldersSettings() override { record("openFilesAndFoldersSettings"); }
    void openFullDiskAccessSettings() override { record("openFullDiskAccessSettings"); }
    // Both access settings share one field, so a test cannot allow one and refuse the other.
    bool canOpenFilesAndFoldersSettings() const override { return opensAccessSettings; }
    bool canOpenFullDiskAccessSettings() const override { return opensAccessSettings; }

    std::string homeFolder() const override { return home; }
    // Recorded only. The preferences stay as they were, so a test that expects the list to change
    // has to edit prefs itself.
    void addExclusion(const std::string& path) override { record("addExclusion " + path); }
    void removeExclusion(const std::string& path) override { record("removeExclusion " + path); }
    void setCategoryExcluded(ScanCategory category, bool excluded) override {
        // The flag is written as a digit at the end, 1 for excluded and 0 for included.
        record(std::string("setCategoryExcluded ") + std::string(json::rawValue(category)) + (excluded ? " 1" : " 0"));
    }
    void addFileExtensionExclusion(const std::string& extension) override {
        record("addFileExtensionExclusion " + extension);
        // Recorded first, so a refused extension still shows in calls. An accepted one is appended
        // as given: adding the same one twice stores it twice.
        if (acceptsExtensions) prefs.excludedFileExtensions.push_back(extension);
    }
    void removeFileExtensionExclusion(const std::string& extension) override {
        // Unlike adding, removing leaves the stored extensions untouched.
        record("removeFileExtensionExclusion " + extension);
    }
    void addApplicationExclusion(const std::string& path) override { record("addApplicationExclusion " + path); }
    void removeApplicationExclusion(const std::string& id) override { record("removeApplicationExclusion " + id); }
    void restoreDefaultExclusions() override { record("restoreDefaultExclusions"); }

    std::optional<std::string> storageStoryLoadError() const override { return storyError; }
    std::size_t storyCheckpointCount() const override { return checkpoints; }
    std::size_t capacityHistoryDayCount() const override { return readings; }
    bool capacityHistoryStartedOver() const override { return readingsStartedOver; }
    std::size_t receiptCount() const override { return receipts; }
    CleanupActivity cleanupActivity() const override { return activity; }
    // Like the other clear methods, it leaves the counts and the error as they are. Set those
    // fields to show the state after clearing.
    void clearStorageStory() override { record("clearStorageStory"); }
    void clearCapacityHistory() override { record("clearCapacityHistory"); }
    void clearCleanupHistory() override { record("clearCleanupHistory"); }
    void clearKeepChoices() override { record("clearKeepChoices"); }
    void openHistory(HistorySurface surface) override {
        // Tests for storageStory only, so any other surface is recorded as cleanupHistory.
        record(surface == HistorySurface::storageStory ? "openHistory storageStory" : "openHistory cleanupHistory");
    }
    void setNotice(const std::string& text) override { record("setNotice " + text); }

    std::vector<Observation> observe(std::function<void()> c) override {
        // Holds one callback, and a later observe call replaces it. The returned list is empty, so
        // nothing unregisters the callback, and it must not be invoked once the page that it
        // refers to is gone.
        changed = std::move(c);
        return {};
    }

    void record(std::string call) { calls.push_back(std::move(call)); }

    StorageVolume volume;
    AppPreferences prefs;
    SettingsPane pane = SettingsPane::general;
    bool scanning = false;
    bool volumeMayChange = true;
    bool opensAccessSettings = true;
    bool readingsStartedOver = false;
    bool readable = true;
    ScanSnapshot scan = ScanSnapshot::empty();
    std::string home = "/home/a";
    bool acceptsExtensions = true;
    std::optional<std::string> storyError;
    std::size_t checkpoints = 0;
    std::size_t readings = 0;
    std::size_t receipts = 0;
    CleanupActivity activity = CleanupActivity::idle;
    std::vector<std::string> calls;
    // Empty until observe has been called; invoking it before then throws std::bad_function_call.
    std::function<void()> changed;
};

}  // namespace dravik::test
