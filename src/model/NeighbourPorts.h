#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/MaintainModePreferences.h"
#include "core/Observable.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/TrashedItem.h"
#include "model/ScanPurpose.h"

namespace dravik {

// What the central model uses of the page models beside it. Each is a small
// port the neighbour implements; the composition root hands the model one
// of each. All are called on the main thread.

// The Compress page model: its completed savings.
class CompressionStatus {
public:
    virtual ~CompressionStatus() = default;
    virtual std::optional<std::int64_t> completedSavings() const = 0;
    // Called after every publication of the savings.
    [[nodiscard]] virtual Observation observeSavings(std::function<void()> changed) = 0;
};

// Where a format conversion stands: running (with its fraction from 0 to 1
// when one is known), paused (with an optional reason) or finished.
struct ConversionPhase {
    enum class State { running, paused, finished };
    State state = State::running;
    std::optional<double> fraction;
    std::optional<std::string> pausedReason;
    bool operator==(const ConversionPhase&) const = default;
};

// The partitioning and format-conversion model.
class PartitioningStatus {
public:
    virtual ~PartitioningStatus() = default;
    // A partitioning action or a conversion is under way.
    virtual bool isBusy() const = 0;
    // The known conversion; none when no conversion is known.
    virtual std::optional<ConversionPhase> conversionPhase() const { return std::nullopt; }
    // Called after every publication of the working text or the conversion phase.
    [[nodiscard]] virtual Observation observe(std::function<void()> changed) = 0;
    // Outcomes meant for the central notice.
    virtual void setOnNotice(std::function<void(const std::string&)> onNotice) = 0;
};

// A page model whose operations move files (containers, virtual machines):
// it tells the central model around every change.
class DiskChangeReporting {
public:
    struct Callbacks {
        std::function<void(const std::vector<DiskMapMove>&)> onDiskChange;
        std::function<void(const std::vector<TrashedItem>&)> onTrashed;
        // Called before the paths change; the function it returns is called once the change is over.
        std::function<std::function<void()>(const std::vector<std::string>&)> onDiskChangeStarting;
    };

    virtual ~DiskChangeReporting() = default;
    virtual void setDiskChangeCallbacks(Callbacks callbacks) = 0;
};

// Maintain Mode's operations that the central model's own steps call, and
// the person's requests that its page and menus pass on. Maintain Mode's
// engine implements every one; until the composition root installs it,
// NoMaintainMode stands in.
class MaintainModeHooks {
public:
    virtual ~MaintainModeHooks() = default;

    // --- The model's own steps ---------------------------------------------------
    // Replaces the single wake-up by one for the earliest due step.
    virtual void scheduleWakeup() = 0;
    // Tests the startup volume of a fresh list against the free-space floor.
    virtual void checkFreeSpaceFloor(const std::vector<StorageVolume>& volumes) = 0;
    // Start-up, once the stored state is in: the repeating free-space floor
    // check, and the schedule re-established from the stored settings.
    virtual void startFloorMonitoring() = 0;
    virtual void resumeMaintainMode() = 0;
    // The Maintain settings, the keep choices and exclusions, or the
    // authorization generation may have changed.
    virtual void maintainAuthorityChanged() = 0;

    // --- The scans Maintain Mode asked for -----------------------------------------
    // Each hand-off calls `done` on the main thread once Maintain Mode has
    // finished with the published, saved result.
    virtual void finishMaintainEvaluation(const ScanSnapshot&, std::function<void()> done) = 0;
    virtual void finishMaintainExecution(const ScanSnapshot&, const Uuid& proposalID, std::function<void()> done) = 0;
    // A Maintain scan was stopped before it had a result.
    virtual void maintainScanStopped(const ScanPurpose&) = 0;
    // The free-space floor review that waited for this scan opens now.
    virtual void openFloorReview() = 0;

    // --- The person's requests ------------------------------------------------------
    // "Check now".
    virtual void checkMaintainModeNow() = 0;
    // The settings changes and the answers to a scheduled cleanup.
    virtual void setMaintainModeEnabled(bool) = 0;
    virtual void setMaintainModeOperation(MaintainModeOperation) = 0;
    virtual void requestMaintainNotificationPermission() = 0;
    virtual void setPermanentRemovalEnabled(bool) = 0;
    virtual void setMaintainCadence(MaintainModeCadence) = 0;
    virtual void setMaintainCategory(MaintainModeCategory, bool included) = 0;
    virtual void reviewPendingMaintainCleanup() = 0;
    virtual void runPendingMaintainCleanupNow() = 0;
    virtual void skipPendingMaintainCleanup() = 0;
    virtual void invalidatePendingMaintainProposal() = 0;
    // The free-space floor: the person's choice (none turns it off) and the
    // review its alert offers.
    virtual void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor>) = 0;
    virtual void reviewFloorCleanup() = 0;
};

// Maintain Mode before its engine is installed: every operation does
// nothing, and every hand-off goes on at once. Tests build their recorders
// of a few hooks on it.
class NoMaintainMode : public MaintainModeHooks {
public:
    void scheduleWakeup() override {}
    void checkFreeSpaceFloor(const std::vector<StorageVolume>&) override {}
    void startFloorMonitoring() override {}
    void resumeMaintainMode() override {}
    void maintainAuthorityChanged() override {}
    void finishMaintainEvaluation(const ScanSnapshot&, std::function<void()> done) override { done(); }
    void finishMaintainExecution(const ScanSnapshot&, const Uuid&, std::function<void()> done) override { done(); }
    void maintainScanStopped(const ScanPurpose&) override {}
    void openFloorReview() override {}
    void checkMaintainModeNow() override {}
    void setMaintainModeEnabled(bool) override {}
    void setMaintainModeOperation(MaintainModeOperation) override {}
    void requestMaintainNotificationPermission() override {}
    void setPermanentRemovalEnabled(bool) override {}
    void setMaintainCadence(MaintainModeCadence) override {}
    void setMaintainCategory(MaintainModeCategory, bool) override {}
    void reviewPendingMaintainCleanup() override {}
    void runPendingMaintainCleanupNow() override {}
    void skipPendingMaintainCleanup() override {}
    void invalidatePendingMaintainProposal() override {}
    void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor>) override {}
    void reviewFloorCleanup() override {}
};

}  // namespace dravik
