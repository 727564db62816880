#include "screens/settings/TessikSettingsPort.h"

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

std::vector<Observation> TessikSettingsPort::observe(std::function<void()> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return out;
    const auto tell = [changed](const auto&) { changed(); };
    const TessikModel& m = *model;
    out.push_back(m.changes().observe(tell));  // the settings
    out.push_back(m.selectedVolume().observe(tell));
    out.push_back(m.settingsPane().observe(tell));
    return out;
}

}  // namespace dravik
