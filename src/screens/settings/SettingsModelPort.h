#pragma once

#include <functional>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppPreferences.h"
#include "core/Observable.h"
#include "settings/SettingsPane.h"

namespace dravik {

// What the Settings page reads of the central model and what it asks of it.
// The application's is TessikSettingsPort; tests use it over a fixture
// model or a recording fake. Main thread only.
class SettingsModelPort {
public:
    virtual ~SettingsModelPort() = default;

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

    // Calls `changed` after each change of what the page reads.
    [[nodiscard]] virtual std::vector<Observation> observe(std::function<void()> changed) = 0;
};

}  // namespace dravik
