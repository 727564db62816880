#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/AppPreferences.h"
#include "core/AppSection.h"
#include "core/CleanupRecord.h"
#include "core/MaintainModePreferences.h"
#include "core/Observable.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// The selected volume as the Maintain page reads it.
struct MaintainPageVolume {
    std::string id;
    std::string name;
    bool isStartup = false;
    bool isConnected = true;
};

// The model's cleanup-type activity, as far as the Maintain page tells them apart.
enum class MaintainPageActivity { idle, executing, purging, other };

// What the Maintain page reads of the central model and asks of it. The
// application's is the central model itself (MaintainModelAdapter);
// tests record. Main thread only.
class MaintainPort {
public:
    virtual ~MaintainPort() = default;

    virtual MaintainPageVolume selectedVolume() const = 0;
    virtual const AppPreferences& preferences() const = 0;
    virtual bool isScanning() const = 0;
    virtual MaintainPageActivity cleanupActivity() const = 0;
    virtual bool hasActivePlan() const = 0;
    // Valid until the model next changes.
    virtual const ScanSnapshot& snapshot() const = 0;
    virtual std::optional<ScanProgressState> scanProgress() const = 0;
    virtual bool hasUsableResults() const = 0;
    virtual std::vector<CleanupRecord> selectedVolumeHistory() const = 0;
    virtual bool maintainIsWorking() const = 0;
    virtual MaintainNotificationAuthorization maintainNotificationAuthorization() const = 0;
    // Whether the desktop has a notifications panel that
    // openNotificationSettings() can open.
    virtual bool canOpenNotificationSettings() const = 0;
    virtual std::optional<Uuid> scheduledCleanupReviewID() const = 0;
    // The person's home folder, standardized.
    virtual std::string homeFolder() const = 0;
    virtual Date now() const = 0;

    virtual void setSection(AppSection section) = 0;
    virtual void selectStartupVolume() = 0;
    virtual void refreshVolumes() = 0;
    virtual void openNotificationSettings() = 0;
    virtual void showCleanupHistory(std::optional<Uuid> recordID) = 0;
    virtual void checkMaintainModeNow() = 0;
    virtual void setMaintainModeEnabled(bool enabled) = 0;
    virtual void setMaintainModeOperation(MaintainModeOperation operation) = 0;
    virtual void requestMaintainNotificationPermission() = 0;
    virtual void refreshMaintainNotificationAuthorization() = 0;
    virtual void setPermanentRemovalEnabled(bool enabled) = 0;
    virtual void setMaintainCadence(MaintainModeCadence cadence) = 0;
    virtual void setMaintainCategory(MaintainModeCategory category, bool included) = 0;
    virtual void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) = 0;
    virtual void reviewPendingMaintainCleanup() = 0;
    virtual void runPendingMaintainCleanupNow() = 0;
    virtual void skipPendingMaintainCleanup() = 0;
    virtual void invalidatePendingMaintainProposal() = 0;
    // The scheduled-cleanup sheet went away: no proposal is under review.
    virtual void clearScheduledCleanupReview() = 0;
    // Change a copy of the settings, notify, keep it and save it.
    virtual void editPreferences(const std::function<void(AppPreferences&)>& change) = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

// The per-run limit has no model operation of its own: the settings are
// written with the new limit, then a cleanup planned under the old one is dropped.
void writeMaintainPerRunLimit(MaintainPort& model, MaintainAutomaticLimit limit);

}  // namespace dravik
