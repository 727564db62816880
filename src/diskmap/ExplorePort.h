#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

class DiskMapSession;

// What the Explore page reads of the central model and asks of it. The
// application's is the central model itself (ExploreModelAdapter); tests
// record. Main thread only.
class ExplorePort {
public:
    virtual ~ExplorePort() = default;

    virtual StorageVolume selectedVolume() const = 0;
    virtual ScanSnapshot snapshot() const = 0;
    // The current scan is ready, partial or stopped.
    virtual bool hasUsableResults() const = 0;
    virtual std::optional<std::string> exploreFocusPath() const = 0;
    virtual void setExploreFocusPath(std::optional<std::string> path) = 0;
    virtual void setInspectedCandidateID(std::optional<Uuid> id) = 0;
    virtual std::set<Uuid> selectedCandidateIDs() const = 0;
    virtual std::set<Uuid> measuringPickIDs() const = 0;

    // The cleanup-type activity: none runs, or the Trash is being emptied.
    virtual bool cleanupActivityIsIdle() const = 0;
    virtual bool isEmptyingTrash() const = 0;
    // A category scan runs.
    virtual bool isScanning() const = 0;
    virtual bool maintainIsWorking() const = 0;
    virtual bool hasActivePlan() const = 0;

    virtual DiskMapSession& diskMapSession() const = 0;

    virtual bool validateSelectedVolumeForRead() = 0;
    // A manual scan that neither keeps the selection nor stays on the page.
    virtual void beginManualScan() = 0;
    virtual int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) = 0;
    virtual void reveal(const ScanCandidate& candidate) = 0;
    virtual void openFullDiskAccessSettings() = 0;
    // Whether the desktop has a page that grants folder access.
    virtual bool canOpenFullDiskAccessSettings() const = 0;
    virtual void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) = 0;
    // Taken fresh each time: kept paths and exclusions added since the scan.
    virtual std::function<bool(const ScanCandidate&)> bulkSelectionWithholding() const = 0;
    virtual bool canPickForCleanup(const std::string& path) const = 0;
    virtual void pickForCleanup(const std::string& path) = 0;
    virtual std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const = 0;
    virtual void emptyTrash() = 0;
    virtual bool canUninstall(const std::string& path) const = 0;
    virtual void uninstall(const std::string& appPath) = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
