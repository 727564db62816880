#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "cleanup/TrashEmptyingResult.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "maintain/FreeSpaceFloorReview.h"
#include "model/CleanupActivity.h"

namespace dravik {

// What the cleanup screens (the review sheet, later the receipts) read of
// the central model and call on it. The application's is
// CleanupScreensModelAdapter; tests record. Readings return references
// that stay valid until the model next changes. Main thread only.
class CleanupScreensPort {
public:
    virtual ~CleanupScreensPort() = default;

    virtual const std::optional<CleanupPlan>& activePlan() const = 0;
    virtual const std::optional<CleanupRecord>& latestCleanup() const = 0;
    virtual CleanupActivity cleanupActivity() const = 0;
    virtual const std::optional<TrashEmptyingResult>& trashEmptyingResult() const = 0;
    virtual const std::optional<CleanupProgressState>& cleanupProgress() const = 0;
    virtual const StorageVolume& selectedVolume() const = 0;
    // Newest first.
    virtual const std::vector<CleanupRecord>& history() const = 0;
    virtual const std::optional<FreeSpaceFloorReview>& floorReview() const = 0;
    virtual std::optional<CleanupPlan> presentedCleanupSheetPlan() const = 0;
    virtual bool isScanning() const = 0;
    virtual bool maintainIsWorking() const = 0;
    // The plan still matches the scan and a connected, writable volume.
    virtual bool canExecute(const CleanupPlan& plan) const = 0;
    virtual bool isVolumeConnected(const CleanupRecord& record) const = 0;

    // Each returns at once; long work runs in the model's tasks and its
    // outcome is published. Refusals are silent or published as texts.
    virtual void closeCleanupSheet() = 0;
    virtual void executeActivePlan(bool deleteForGoodAfter) = 0;
    virtual void cancelCleanup() = 0;
    // Puts all of the receipt's items back.
    virtual void restore(const CleanupRecord& record) = 0;
    virtual void emptyTrash() = 0;
    virtual void deleteCleanupForGood(const CleanupRecord& record) = 0;
    virtual void showCleanupHistory(std::optional<Uuid> recordID) = 0;

    // `changed` runs after any of the readings above changed (possibly
    // several times in one model step) until the observation ends.
    [[nodiscard]] virtual Observation observe(std::function<void()> changed) const = 0;
};

}  // namespace dravik
