#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppSection.h"
#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "storage/DiskRunway.h"
#include "storage/HistorySurface.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

class DiskMapSession;

// What the Overview page reads of the central model and sets on it. The
// application's is the central model itself (StoragePagesModelAdapter); tests
// record. Main thread only.
class OverviewPort {
public:
    virtual ~OverviewPort() = default;

    virtual StorageVolume selectedVolume() const = 0;
    // Whether `path` lies on the selected volume rather than on a volume
    // mounted below it or elsewhere.
    virtual bool selectedVolumeHolds(const std::string& path) const = 0;
    virtual const ScanSnapshot& snapshot() const = 0;
    // The current scan is ready, partial or stopped.
    virtual bool hasUsableResults() const = 0;
    virtual bool cleanupResultsNeedRefresh() const = 0;
    virtual std::int64_t recommendedCleanupBytes() const = 0;
    // The current scan's default selection: its candidates less the kept
    // paths and what exclusions added since the scan withhold.
    virtual std::vector<ScanCandidate> defaultSelection() const = 0;
    virtual DiskRunway diskRunway() const = 0;
    // The selected volume's stored checkpoints, in stored order.
    virtual std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const = 0;
    virtual StorageStoryAnalysis storageStoryAnalysis() const = 0;
    // Changes whenever what the two above derive from may have changed (the
    // Story, the capacity readings, the selected volume); never otherwise.
    virtual std::uint64_t storyRevision() const = 0;
    virtual DiskMapSession& diskMapSession() const = 0;

    virtual void setSection(AppSection section) = 0;
    virtual void setHistorySurface(HistorySurface surface) = 0;
    virtual std::optional<std::string> exploreFocusPath() const = 0;
    virtual void setExploreFocusPath(std::optional<std::string> path) = 0;
    virtual void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) = 0;
    virtual void setNotice(std::optional<std::string> text) = 0;
    virtual void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
