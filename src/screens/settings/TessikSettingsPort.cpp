/*
 * Implements the Settings page's reads and commands by passing them to whichever part of
 * TessikModel owns the matter. A read locks the model, takes the current value and falls back to a
 * neutral one if the model has gone; a command in that case is dropped silently. No result tells
 * the caller which of the two happened. Changes travel the other way through observe, whose
 * callback carries no data and only prompts the page to read again.
 */
#include "screens/settings/TessikSettingsPort.h"

#include <algorithm>

namespace dravik {

// The disconnected volume is built on the spot and returned by value, so no shared fallback object
// is needed, unlike in preferences.
StorageVolume TessikSettingsPort::selectedVolume() const {
    if (auto model = m_model.lock()) return model->volume().selectedVolume().value();
    StorageVolume away;
    away.isConnected = false;
    return away;
}

// Both branches must name objects that outlive this call, because the result is a reference.
// m_noPreferences does so as a member; the model's own preferences do so only while someone else
// still holds the model.
const AppPreferences& TessikSettingsPort::preferences() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->settings().preferences() : m_noPreferences;
}

void TessikSettingsPort::editPreferences(const std::function<void(AppPreferences&)>& change) {
    if (auto model = m_model.lock()) model->settings().editPreferences(change);
}

// Falls back to the General pane, which is also the default in SettingsPageInputs.
SettingsPane TessikSettingsPort::settingsPane() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->navigation().settingsPane().value() : SettingsPane::general;
}

void TessikSettingsPort::setSettingsPane(SettingsPane pane) {
    if (auto model = m_model.lock()) model->navigation().setSettingsPane(pane);
}

void TessikSettingsPort::refreshVolumes() {
    if (auto model = m_model.lock()) model->volume().refreshVolumes();
}

void TessikSettingsPort::openPrivacyNotice() {
    if (auto model = m_model.lock()) model->workspaceActions().openPrivacyNotice();
}

bool TessikSettingsPort::isScanning() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->activity().isScanning().value();
}

// False without a model, so a control bound to this is disabled rather than offering a change that
// would be dropped.
bool TessikSettingsPort::canChangeVolume() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->volume().canChangeVolume();
}

// ScanSnapshot::empty() is used as a reference here, so callers get a snapshot to read in either
// case and need no null check.
const ScanSnapshot& TessikSettingsPort::snapshot() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().snapshot().value() : ScanSnapshot::empty();
}

// A false result has two sources: the model refused the disk, or there is no model. Only in the
// first case can the model have given a reason.
bool TessikSettingsPort::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->volume().validateSelectedVolumeForRead();
}

// Returns nothing, so the caller learns of the scan through isScanning and snapshot, both of which
// observe watches.
void TessikSettingsPort::beginManualScan() {
    if (auto model = m_model.lock()) model->scan().beginScan(ScanPurpose::manual(), false, false);
}

void TessikSettingsPort::openFilesAndFoldersSettings() {
    if (auto model = m_model.lock()) model->workspaceActions().openFilesAndFoldersSettings();
}

void TessikSettingsPort::openFullDiskAccessSettings() {
    if (auto model = m_model.lock()) model->workspaceActions().openFullDiskAccessSettings();
}

bool TessikSettingsPort::canOpenFilesAndFoldersSettings() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->workspaceActions().canOpenFilesAndFoldersSettings();
}

bool TessikSettingsPort::canOpenFullDiskAccessSettings() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->workspaceActions().canOpenFullDiskAccessSettings();
}

// The string is empty once the model is gone, so code that shortens paths against it has to allow
// for an empty prefix.
std::string TessikSettingsPort::homeFolder() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->startupHomeURL() : std::string();
}

void TessikSettingsPort::addExclusion(const std::string& folderPath) {
    if (auto model = m_model.lock()) model->selection().addExclusion(folderPath);
}

void TessikSettingsPort::removeExclusion(const std::string& path) {
    if (auto model = m_model.lock()) model->selection().removeExclusion(path);
}

void TessikSettingsPort::setCategoryExcluded(ScanCategory category, bool excluded) {
    if (auto model = m_model.lock()) model->selection().setCategoryExcluded(category, excluded);
}

void TessikSettingsPort::addFileExtensionExclusion(const std::string& extension) {
    if (auto model = m_model.lock()) model->selection().addFileExtensionExclusion(extension);
}

void TessikSettingsPort::removeFileExtensionExclusion(const std::string& extension) {
    if (auto model = m_model.lock()) model->selection().removeFileExtensionExclusion(extension);
}

void TessikSettingsPort::addApplicationExclusion(const std::string& applicationPath) {
    if (auto model = m_model.lock()) model->selection().addApplicationExclusion(applicationPath);
}

// Identifies the application by bundle identifier, not by the path that addApplicationExclusion
// took.
void TessikSettingsPort::removeApplicationExclusion(const std::string& bundleIdentifier) {
    if (auto model = m_model.lock()) model->selection().removeApplicationExclusion(bundleIdentifier);
}

void TessikSettingsPort::restoreDefaultExclusions() {
    if (auto model = m_model.lock()) model->selection().restoreDefaultExclusions();
}

// The condition mixes an optional with std::nullopt, and both become an optional string. A lost
// model thus looks the same as a load without error.
std::optional<std::string> TessikSettingsPort::storageStoryLoadError() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storage().storageStoryLoadError().value() : std::nullopt;
}

std::size_t TessikSettingsPort::storyCheckpointCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storage().storageStoryForSelectedVolume().size() : 0;
}

bool TessikSettingsPort::capacityHistoryStartedOver() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->storage().capacityHistoryStartedOver();
}

// std::max runs on int, before the conversion to an unsigned type. Reversing the two steps would
// turn a count of -1 into a huge number instead of 0.
std::size_t TessikSettingsPort::capacityHistoryDayCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? static_cast<std::size_t>(std::max(0, model->storage().capacityHistoryDayCount())) : 0;
}

// Limited to the selected volume: 0 can mean that this disk has no receipts while others do, or
// that the model is gone.
std::size_t TessikSettingsPort::receiptCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->receipts().selectedVolumeReceipts().size() : 0;
}

CleanupActivity TessikSettingsPort::cleanupActivity() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->activity().cleanupActivity().value() : CleanupActivity::idle;
}

// The command names no volume, though storyCheckpointCount reports on the selected one only.
void TessikSettingsPort::clearStorageStory() {
    if (auto model = m_model.lock()) model->storage().clearStorageStory();
}

void TessikSettingsPort::clearCapacityHistory() {
    if (auto model = m_model.lock()) model->storage().clearCapacityHistory();
}

void TessikSettingsPort::clearCleanupHistory() {
    if (auto model = m_model.lock()) model->receipts().clearCleanupHistory();
}

// Handled by the selection part of the model, alongside the exclusions, and not by storage or
// receipts like the other clear commands.
void TessikSettingsPort::clearKeepChoices() {
    if (auto model = m_model.lock()) model->selection().clearKeepChoices();
}

// The surface is stored before the section changes, so a listener on the section does not open
// History on the previous surface. Keep both calls under the single lock, or the model could
// vanish between them.
void TessikSettingsPort::openHistory(HistorySurface surface) {
    if (auto model = m_model.lock()) {
        model->navigation().setHistorySurface(surface);
        model->navigation().setSection(AppSection::history);
    }
}

void TessikSettingsPort::setNotice(const std::string& text) {
    if (auto model = m_model.lock()) model->navigation().setNotice(text);
}

// Order among the subscriptions does not matter to the callback, which cannot tell them apart. An
// action that changes several of these sources can call `changed` several times, so it should be
// cheap and harmless to repeat.
std::vector<Observation> TessikSettingsPort::observe(std::function<void()> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    // Returning early leaves the caller with no subscriptions, and nothing here tries again later.
    if (!model) return out;
    // One generic lambda serves every source whatever type it reports. It holds its own copy of
    // `changed`, so the caller's function object may go away after this call.
    const auto tell = [changed](const auto&) { changed(); };
    const TessikModel& m = *model;
    out.push_back(m.settings().changes().observe(tell));  // the settings
    out.push_back(m.volume().selectedVolume().observe(tell));
    out.push_back(m.navigation().settingsPane().observe(tell));
    out.push_back(m.activity().isScanning().observe(tell));
    out.push_back(m.scan().snapshot().observe(tell));
    out.push_back(m.activity().cleanupActivity().observe(tell));
    out.push_back(m.activity().maintainIsWorking().observe(tell));  // what may run beside a scan
    out.push_back(m.storage().storageStory().observe(tell));
    out.push_back(m.storage().storageStoryLoadError().observe(tell));
    out.push_back(m.storage().capacityHistory().observe(tell));
    // Watches the full history, while receiptCount reads the selected volume's part; the
    // selectedVolume subscription covers a switch of disks.
    out.push_back(m.receipts().history().observe(tell));
    return out;
}

}  // namespace dravik
