#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "model/CleanupActivity.h"
#include "model/MakeRoomDraft.h"
#include "model/MakeRoomPolicy.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "storage/DiskRunway.h"

namespace dravik {

// What of the central model changed, as the Make Room page tells apart.
enum class MakeRoomModelChange {
    snapshot,         // the current scan (its id may be the same)
    scanning,         // isScanning
    requestedTarget,  // requestedMakeRoomTargetBytes
    other,            // volume, activity, progress, receipts, settings, forecast
};

// The model readings and operations of the Make Room page. The application's
// is MakeRoomModelAdapter over the central model; tests use a recording fake.
// Main thread only.
class MakeRoomPort {
public:
    virtual ~MakeRoomPort() = default;

    virtual Date now() const = 0;
    virtual StorageVolume selectedVolume() const = 0;
    virtual const ScanSnapshot& snapshot() const = 0;
    virtual bool isScanning() const = 0;
    virtual CleanupActivity cleanupActivity() const = 0;
    virtual std::optional<ScanProgressState> scanProgress() const = 0;
    virtual std::optional<std::int64_t> requestedMakeRoomTargetBytes() const = 0;
    virtual bool hasUsableResults() const = 0;
    virtual bool cleanupResultsNeedRefresh() const = 0;
    virtual bool currentSnapshotIncludesAggressiveMakeRoomSearch() const = 0;
    virtual std::set<std::string> keptCandidatePaths() const = 0;
    // Plans afresh on every read.
    virtual MakeRoomRecommendation makeRoomRecommendation() const = 0;
    // Newest first.
    virtual std::vector<CleanupRecord> selectedVolumeHistory() const = 0;
    virtual DiskRunway diskRunway() const = 0;
    virtual MakeRoomDraft& makeRoomDraft() = 0;

    virtual void clearRequestedMakeRoomTarget() = 0;
    virtual bool validateSelectedVolumeForRead() = 0;
    // beginScan(makeRoom, not preserving the selection, not staying on the page).
    virtual void beginMakeRoomScan() = 0;
    // Cancels the running scan and says so in the model's notice.
    virtual void stopScan() = 0;
    virtual void prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) = 0;
    virtual void toggleMakeRoomCandidate(const ScanCandidate& candidate) = 0;
    virtual void inspect(const Uuid& candidateID) = 0;
    // The Settings page on its scanning pane.
    virtual void openScanningSettings() = 0;

    // Runs `changed` after each change of what the page reads of the model
    // (not of the draft, which the page observes itself).
    [[nodiscard]] virtual std::vector<Observation> observe(std::function<void(MakeRoomModelChange)> changed) = 0;
};

}  // namespace dravik
