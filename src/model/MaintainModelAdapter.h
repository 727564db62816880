/*
 * Puts the MaintainPort interface on top of a shared TessikModel and a shared Clock, so code that
 * holds just the port can read state, ask for changes and subscribe to updates. The const
 * overrides read or subscribe; the non-const ones return nothing, so a caller learns the outcome
 * by reading again, for instance from the callback it gave to observeChanges. The object keeps no
 * state besides the two pointers, so there is nothing here to refresh or invalidate.
 */
#pragma once

#include <memory>

#include "maintain/MaintainPort.h"

namespace dravik {

// Forward declarations are enough while the header holds these types through shared pointers; code
// that calls their members needs the full definitions.
class Clock;
class TessikModel;

// The Maintain page's view of the central model: every reading and
// operation passes straight to it. Main thread only; the model outlives it.
class MaintainModelAdapter final : public MaintainPort {
public:
    // `clock` is the model's own.
    MaintainModelAdapter(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock);

    MaintainPageVolume selectedVolume() const override;
    // A reference, not a copy: copy what must survive a later edit.
    const AppPreferences& preferences() const override;
    bool isScanning() const override;
    MaintainPageActivity cleanupActivity() const override;
    bool hasActivePlan() const override;
    const ScanSnapshot& snapshot() const override;
    std::optional<ScanProgressState> scanProgress() const override;
    bool hasUsableResults() const override;
    std::vector<CleanupRecord> selectedVolumeHistory() const override;
    bool maintainIsWorking() const override;
    MaintainNotificationAuthorization maintainNotificationAuthorization() const override;
    bool canOpenNotificationSettings() const override;
    std::optional<Uuid> scheduledCleanupReviewID() const override;
    std::string homeFolder() const override;
    Date now() const override;

    void setSection(AppSection section) override;
    void selectStartupVolume() override;
    void refreshVolumes() override;
    void openNotificationSettings() override;
    void showCleanupHistory(std::optional<Uuid> recordID) override;
    void checkMaintainModeNow() override;
    void setMaintainModeEnabled(bool enabled) override;
    void setMaintainModeOperation(MaintainModeOperation operation) override;
    void requestMaintainNotificationPermission() override;
    void refreshMaintainNotificationAuthorization() override;
    void setPermanentRemovalEnabled(bool enabled) override;
    void setMaintainCadence(MaintainModeCadence cadence) override;
    void setMaintainCategory(MaintainModeCategory category, bool included) override;
    void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) override;
    void reviewPendingMaintainCleanup() override;
    void runPendingMaintainCleanupNow() override;
    void skipPendingMaintainCleanup() override;
    void invalidatePendingMaintainProposal() override;
    void clearScheduledCleanupReview() override;
    void editPreferences(const std::function<void(AppPreferences&)>& change) override;
    Observation observeChanges(std::function<void()> changed) const override;

private:
    // Shared ownership: the model lives at least as long as this object.
    std::shared_ptr<TessikModel> m_model;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace dravik
