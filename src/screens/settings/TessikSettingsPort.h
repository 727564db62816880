#pragma once

#include <memory>

#include "model/TessikModel.h"
#include "screens/settings/SettingsModelPort.h"

namespace dravik {

// The Settings page's port over the central model. Holds the model weakly:
// a page that outlives it reads a disconnected volume and default settings,
// and its calls do nothing.
class TessikSettingsPort final : public SettingsModelPort {
public:
    explicit TessikSettingsPort(std::weak_ptr<TessikModel> model) : m_model(std::move(model)) {}

    StorageVolume selectedVolume() const override;
    const AppPreferences& preferences() const override;
    void editPreferences(const std::function<void(AppPreferences&)>& change) override;
    SettingsPane settingsPane() const override;
    void setSettingsPane(SettingsPane pane) override;
    void refreshVolumes() override;
    void openPrivacyNotice() override;
    std::vector<Observation> observe(std::function<void()> changed) override;

private:
    std::weak_ptr<TessikModel> m_model;
    AppPreferences m_noPreferences;
};

}  // namespace dravik
