#include "screens/settings/TessikSettingsPort.h"

#include <algorithm>

namespace dravik {

StorageVolume TessikSettingsPort::selectedVolume() const {
    if (auto model = m_model.lock()) return model->selectedVolume().value();
    StorageVolume away;
    away.isConnected = false;
    return away;
}

const AppPreferences& TessikSettingsPort::preferences() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->preferences() : m_noPreferences;
}

void TessikSettingsPort::editPreferences(const std::function<void(AppPreferences&)>& change) {
    if (auto model = m_model.lock()) model->editPreferences(change);
}

SettingsPane TessikSettingsPort::settingsPane() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->settingsPane().value() : SettingsPane::general;
}

void TessikSettingsPort::setSettingsPane(SettingsPane pane) {
    if (auto model = m_model.lock()) model->setSettingsPane(pane);
}

void TessikSettingsPort::refreshVolumes() {
    if (auto model = m_model.lock()) model->refreshVolumes();
}

void TessikSettingsPort::openPrivacyNotice() {
    if (auto model = m_model.lock()) model->openPrivacyNotice();
}

bool TessikSettingsPort::isScanning() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->isScanning().value();
}

bool TessikSettingsPort::canChangeVolume() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->canChangeVolume();
}

const ScanSnapshot& TessikSettingsPort::snapshot() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->snapshot().value() : ScanSnapshot::empty();
}

bool TessikSettingsPort::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->validateSelectedVolumeForRead();
}

void TessikSettingsPort::beginManualScan() {
    if (auto model = m_model.lock()) model->beginScan(ScanPurpose::manual(), false, false);
}

void TessikSettingsPort::openFilesAndFoldersSettings() {
    if (auto model = m_model.lock()) model->openFilesAndFoldersSettings();
}

void TessikSettingsPort::openFullDiskAccessSettings() {
    if (auto model = m_model.lock()) model->openFullDiskAccessSettings();
}

std::string TessikSettingsPort::homeFolder() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->startupHomeURL() : std::string();
}

void TessikSettingsPort::addExclusion(const std::string& folderPath) {
    if (auto model = m_model.lock()) model->addExclusion(folderPath);
}

void TessikSettingsPort::removeExclusion(const std::string& path) {
    if (auto model = m_model.lock()) model->removeExclusion(path);
}

void TessikSettingsPort::setCategoryExcluded(ScanCategory category, bool excluded) {
    if (auto model = m_model.lock()) model->setCategoryExcluded(category, excluded);
}

void TessikSettingsPort::addFileExtensionExclusion(const std::string& extension) {
    if (auto model = m_model.lock()) model->addFileExtensionExclusion(extension);
}

void TessikSettingsPort::removeFileExtensionExclusion(const std::string& extension) {
    if (auto model = m_model.lock()) model->removeFileExtensionExclusion(extension);
}

void TessikSettingsPort::addApplicationExclusion(const std::string& applicationPath) {
    if (auto model = m_model.lock()) model->addApplicationExclusion(applicationPath);
}

void TessikSettingsPort::removeApplicationExclusion(const std::string& bundleIdentifier) {
    if (auto model = m_model.lock()) model->removeApplicationExclusion(bundleIdentifier);
}

void TessikSettingsPort::restoreDefaultExclusions() {
    if (auto model = m_model.lock()) model->restoreDefaultExclusions();
}

std::optional<std::string> TessikSettingsPort::storageStoryLoadError() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storageStoryLoadError().value() : std::nullopt;
}

std::size_t TessikSettingsPort::storyCheckpointCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storageStoryForSelectedVolume().size() : 0;
}

std::size_t TessikSettingsPort::capacityHistoryDayCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? static_cast<std::size_t>(std::max(0, model->capacityHistoryDayCount())) : 0;
}

std::size_t TessikSettingsPort::receiptCount() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->selectedVolumeReceipts().size() : 0;
}

CleanupActivity TessikSettingsPort::cleanupActivity() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->cleanupActivity().value() : CleanupActivity::idle;
}

void TessikSettingsPort::clearStorageStory() {
    if (auto model = m_model.lock()) model->clearStorageStory();
}

void TessikSettingsPort::clearCapacityHistory() {
    if (auto model = m_model.lock()) model->clearCapacityHistory();
}

void TessikSettingsPort::clearCleanupHistory() {
    if (auto model = m_model.lock()) model->clearCleanupHistory();
}

void TessikSettingsPort::clearKeepChoices() {
    if (auto model = m_model.lock()) model->clearKeepChoices();
}

void TessikSettingsPort::openHistory(HistorySurface surface) {
    if (auto model = m_model.lock()) {
        model->setHistorySurface(surface);
        model->setSection(AppSection::history);
    }
}

void TessikSettingsPort::setNotice(const std::string& text) {
    if (auto model = m_model.lock()) model->setNotice(text);
}

std::vector<Observation> TessikSettingsPort::observe(std::function<void()> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return out;
    const auto tell = [changed](const auto&) { changed(); };
    const TessikModel& m = *model;
    out.push_back(m.changes().observe(tell));  // the settings
    out.push_back(m.selectedVolume().observe(tell));
    out.push_back(m.settingsPane().observe(tell));
    out.push_back(m.isScanning().observe(tell));
    out.push_back(m.snapshot().observe(tell));
    out.push_back(m.cleanupActivity().observe(tell));
    out.push_back(m.maintainIsWorking().observe(tell));  // what may run beside a scan
    out.push_back(m.storageStory().observe(tell));
    out.push_back(m.storageStoryLoadError().observe(tell));
    out.push_back(m.capacityHistory().observe(tell));
    out.push_back(m.history().observe(tell));
    return out;
}

}  // namespace dravik
