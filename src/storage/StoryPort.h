#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppSection.h"
#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskScanPace.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "storage/DiskRunway.h"
#include "storage/HistorySurface.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

class DiskMapSession;
class StorageStoryFolderArchive;

// What the History page and its Storage Story read of the central model and
// call on it. The application's is the central model itself
// (StoragePagesModelAdapter); tests record. Main thread only.
class StoryPort {
public:
    virtual ~StoryPort() = default;

    virtual StorageVolume selectedVolume() const = 0;
    virtual const ScanSnapshot& snapshot() const = 0;
    // The current scan is ready, partial or stopped.
    virtual bool hasUsableResults() const = 0;
    // A category scan runs.
    virtual bool isScanning() const = 0;
    virtual std::set<Uuid> selectedCandidateIDs() const = 0;
    virtual DiskRunway diskRunway() const = 0;
    virtual std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const = 0;
    // Whether the list above has any checkpoint, without copying it.
    virtual bool hasStorageStoryForSelectedVolume() const = 0;
    virtual StorageStoryAnalysis storageStoryAnalysis() const = 0;
    // Why the stored Story could not be read; absent when it was.
    virtual std::optional<std::string> storageStoryLoadError() const = 0;
    // The Story's folder archive; nullptr when the model keeps no Story store.
    virtual StorageStoryFolderArchive* storyFolderArchive() const = 0;
    virtual DiskMapSession& diskMapSession() const = 0;
    virtual HistorySurface historySurface() const = 0;

    // Re-checks the selected volume before a read; reports a failure itself.
    virtual bool validateSelectedVolumeForRead() = 0;
    // A manual category scan that keeps the selection and the page.
    virtual void beginManualScan() = 0;
    // Cancels the running scan after its current item, with its notice.
    virtual void stopScan() = 0;
    // The settings on their local-data pane.
    virtual void openLocalDataSettings() = 0;
    virtual void updateStorageStoryMap(DiskScanPace pace) = 0;
    virtual void updateStorageStoryMapIfStale(Date now) = 0;
    // Adds (true) or removes the selectable candidates; how many changed.
    virtual int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) = 0;
    virtual std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const = 0;
    virtual bool canPickForCleanup(const std::string& path) const = 0;
    virtual void pickForCleanup(const std::string& path) = 0;

    virtual void setSection(AppSection section) = 0;
    virtual void setHistorySurface(HistorySurface surface) = 0;
    virtual void setExploreFocusPath(std::optional<std::string> path) = 0;
    virtual void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) = 0;
    virtual void setNotice(std::optional<std::string> text) = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
