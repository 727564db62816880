/*
 * Forwards what the Settings page reads and asks for to the parts of the central model, such as
 * volume, settings, navigation, scan, selection, storage and receipts. Each method locks the weak
 * pointer for its own duration, so the model cannot be destroyed halfway through a call, and
 * getters give a neutral fallback when the lock fails. Nothing is cached here: a getter asks the
 * model every time, and observe is what tells the page to ask again. Two calls in a row may
 * therefore see different states, or a model that has gone in between.
 */
#include "screens/settings/SettingsModelAdapter.h"

#include <algorithm>

namespace dravik {

// Returns a copy, so the caller may keep it after the model is gone. Without a model isConnected
// is cleared explicitly, and currentVolumeDetail then gives "Disconnected" without looking at the
// byte counts.
StorageVolume SettingsModelAdapter::selectedVolume() const {
    if (auto model = m_model.lock()) return model->volume().selectedVolume().value();
    StorageVolume away;
    away.isConnected = false;
    return away;
}

// The lock ends on return but the reference does not, so another owner must keep the model alive
// while the caller reads it. The fallback is a member because a reference to a local would dangle.
const AppPreferences& SettingsModelAdapter::preferences() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->settings().preferences() : m_noPreferences;
}

// With no model the callback is never run, so a caller cannot count on side effects inside it.
void SettingsModelAdapter::editPreferences(const std::function<void(AppPreferences&)>& change) {
    if (auto model = m_model.lock()) model->settings().editPreferences(change);
}

SettingsPane SettingsModelAdapter::settingsPane() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->navigation().settingsPane().value() : SettingsPane::general;
}

void SettingsModelAdapter::setSettingsPane(SettingsPane pane) {
    if (auto model = m_model.lock()) model->navigation().setSettingsPane(pane);
}

void SettingsModelAdapter::refreshVolumes() {
    if (auto model = m_model.lock()) model->volume().refreshVolumes();
}

void SettingsModelAdapter::openPrivacyNotice() {
    if (auto model = m_model.lock()) model->workspaceActions().openPrivacyNotice();
}

// The pointer is tested before it is followed, and a missing model reads as not scanning.
bool SettingsModelAdapter::isScanning() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->activity().isScanning().value();
}

bool SettingsModelAdapter::canChangeVolume() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->volume().canChangeVolume();
}

// Returns a reference under the same condition as preferences: the local lock does not extend the
// model's life past the return.
const ScanSnapshot& SettingsModelAdapter::snapshot() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().snapshot().value() : ScanSnapshot::empty();
}

// Not const, unlike the other yes/no questions, because asking may make the model report a reason.
// With the model gone it is false and nothing is reported.
bool SettingsModelAdapter::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->volume().validateSelectedVolumeForRead();
}

// Does not call validateSelectedVolumeForRead itself; a page that wants the answer before the scan
// starts has to ask first.
void SettingsModelAdapter::beginManualScan() {
    if (auto model = m_model.lock()) model->scan().beginScan(ScanPurpose::manual(), false, false);
}

void SettingsModelAdapter::openFilesAndFoldersSettings() {
    if (auto model = m_model.lock()) model->workspaceActions().openFilesAndFoldersSettings();
}

void SettingsModelAdapter::openFullDiskAccessSettings() {
    if (auto model = m_model.lock()) model->workspaceActions().openFullDiskAccessSettings();
}

bool SettingsModelAdapter::canOpenFilesAndFoldersSettings() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->workspaceActions().canOpenFilesAndFoldersSettings();
}

bool SettingsModelAdapter::canOpenFullDiskAccessSettings() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->workspaceActions().canOpenFullDiskAccessSettings();
}

std::string SettingsModelAdapter::homeFolder() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->startupHomeURL() : std::string();
}

void SettingsModelAdapter::addExclusion(const std::string& folderPath) {
    if (auto model = m_model.lock()) model->selection().addExclusion(folderPath);
}

void SettingsModelAdapter::removeExclusion(const std::string& path) {
    if (auto model = m_model.lock()) model->selection().removeExclusion(path);
}

void SettingsModelAdapter::setCategoryExcluded(ScanCategory category, bool excluded) {
    if (auto model = m_model.lock()) model->selection().setCategoryExcluded(category, excluded);
}

void SettingsModelAdapter::addFileExtensionExclusion(const std::string& extension) {
    if (auto model = m_model.lock()) model->selection().addFileExtensionExclusion(extension);
}

void SettingsModelAdapter::removeFileExtensionExclusion(const std::string& extension) {
    if (auto model = m_model.lock()) model->selection().removeFileExtensionExclusion(extension);
}

// Takes the application's path, while removeApplicationExclusion takes its bundle identifier, so
// the string given here cannot be handed back to undo the exclusion.
void SettingsModelAdapter::addApplicationExclusion(const std::string& applicationPath) {
    if (auto model = m_model.lock()) model->selection().addApplicationExclusion(applicationPath);
}

void SettingsModelAdapter::removeApplicationExclusion(const std::string& bundleIdentifier) {
    if (auto model = m_model.lock()) model->selection().removeApplicationExclusion(bundleIdentifier);
}

void SettingsModelAdapter::restoreDefaultExclusions() {
    if (auto model = m_model.lock()) model->selection().restoreDefaultExclusions();
}

// nullopt covers both "no error" and "no model", so an empty result is no proof that the story was
// loaded.
std::optional<std::string> SettingsModelAdapter::storageStoryLoadError() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storage().storageStoryLoadError().value() : std::nullopt;
}

// Counts the selected volume's entries only, so the number can change when another disk is
// selected although no entry was added or removed.
std::size_t SettingsModelAdapter::storyCheckpointCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storage().storageStoryForSelectedVolume().size() : 0;
}

bool SettingsModelAdapter::capacityHistoryStartedOver() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->storage().capacityHistoryStartedOver();
}

// The model's count is a signed int. Clamping comes before the cast because -1 converted to
// std::size_t would become the largest value it can hold; here -1 gives 0 and 12 stays 12.
std::size_t SettingsModelAdapter::capacityHistoryDayCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? static_cast<std::size_t>(std::max(0, model->storage().capacityHistoryDayCount())) : 0;
}

std::size_t SettingsModelAdapter::receiptCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->receipts().selectedVolumeReceipts().size() : 0;
}

CleanupActivity SettingsModelAdapter::cleanupActivity() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->activity().cleanupActivity().value() : CleanupActivity::idle;
}

void SettingsModelAdapter::clearStorageStory() {
    if (auto model = m_model.lock()) model->storage().clearStorageStory();
}

void SettingsModelAdapter::clearCapacityHistory() {
    if (auto model = m_model.lock()) model->storage().clearCapacityHistory();
}

// Passes no volume, whereas receiptCount looks at the selected volume alone, so that count does
// not measure what this call covers.
void SettingsModelAdapter::clearCleanupHistory() {
    if (auto model = m_model.lock()) model->receipts().clearCleanupHistory();
}

void SettingsModelAdapter::clearKeepChoices() {
    if (auto model = m_model.lock()) model->selection().clearKeepChoices();
}

// One lock spans both calls, so they reach the same model or neither happens. Setting the surface
// first means that whoever reacts to the section change already finds the right surface.
void SettingsModelAdapter::openHistory(HistorySurface surface) {
    if (auto model = m_model.lock()) {
        model->navigation().setHistorySurface(surface);
        model->navigation().setSection(AppSection::history);
    }
}

void SettingsModelAdapter::setNotice(const std::string& text) {
    if (auto model = m_model.lock()) model->navigation().setNotice(text);
}

// Subscribes to eleven sources and hands the subscriptions to the caller. With no model the vector
// is empty and `changed` is never called.
std::vector<Observation> SettingsModelAdapter::observe(std::function<void()> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return out;
    // The parameter is generic because the sources carry different value types. The value is
    // ignored: the page reads again through the getters. `changed` is captured by copy since it is
    // called long after this function returns, and it must not be empty, as calling an empty
    // std::function throws.
    const auto tell = [changed](const auto&) { changed(); };
    const TessikModel& m = *model;
    out.push_back(m.settings().changes().observe(tell));  // the settings
    out.push_back(m.volume().selectedVolume().observe(tell));
    out.push_back(m.navigation().settingsPane().observe(tell));
    out.push_back(m.activity().isScanning().observe(tell));
    out.push_back(m.scan().snapshot().observe(tell));
    out.push_back(m.activity().cleanupActivity().observe(tell));
    out.push_back(m.activity().maintainIsWorking().observe(tell));  // what may run beside a scan
    // The whole story is watched, while storyCheckpointCount filters by volume; together with the
    // selectedVolume subscription above this covers both inputs of that count.
    out.push_back(m.storage().storageStory().observe(tell));
    out.push_back(m.storage().storageStoryLoadError().observe(tell));
    out.push_back(m.storage().capacityHistory().observe(tell));
    out.push_back(m.receipts().history().observe(tell));
    return out;
}

}  // namespace dravik
