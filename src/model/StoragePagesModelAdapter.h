/*
 * Presents the central model through the three ports the storage pages are written against, so
 * that one object serves the runway, the overview and the Story. Most methods forward straight to
 * the child model that owns the value or action. The adapter's own state is a revision counter and
 * the subscriptions that advance it, which let a page tell cheaply whether derived Story values
 * are out of date.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Observable.h"
#include "model/TessikModel.h"
#include "storage/DiskRunwayPort.h"
#include "storage/OverviewPort.h"
#include "storage/StoryPort.h"

namespace dravik {

// The central model as the storage pages read it. Holds the model by
// reference; main thread only, like the model, which outlives it.
class StoragePagesModelAdapter : public DiskRunwayPort, public OverviewPort, public StoryPort {
public:
    // Subscribes to the Story, the capacity readings and the selected volume at once, so the
    // model's storage and volume parts must be ready when this runs.
    explicit StoragePagesModelAdapter(TessikModel& model);

    DiskRunway diskRunway() const override { return m_model.storage().diskRunway(); }
    // Sets the requested target first, then the section, so Make Room
    // opens with the goal already in place.
    void makeRoom(std::int64_t goalBytes) override;

    // Returned by value, so a caller's copy keeps describing the old volume after the selection
    // changes.
    StorageVolume selectedVolume() const override { return m_model.volume().selectedVolume().value(); }
    bool selectedVolumeHolds(const std::string& path) const override;
    // Unlike the volume, this is a reference to the model's current snapshot. Read it and let go:
    // a caller that needs it beyond the next published scan has to copy it.
    const ScanSnapshot& snapshot() const override { return m_model.scan().snapshot().value(); }
    bool hasUsableResults() const override { return m_model.scan().hasUsableResults(); }
    bool cleanupResultsNeedRefresh() const override { return m_model.scan().cleanupResultsNeedRefresh(); }
    std::int64_t recommendedCleanupBytes() const override { return m_model.selection().recommendedCleanupBytes(); }
    std::vector<ScanCandidate> defaultSelection() const override;
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const override {
        return m_model.storage().storageStoryForSelectedVolume();
    }
    StorageStoryAnalysis storageStoryAnalysis() const override { return m_model.storage().storageStoryAnalysis(); }
    // Keep the number beside a derived result and compare later: if 7 is still 7, none of the
    // watched sources has published since and the result can be reused. Only equality matters, not
    // the size of the step.
    std::uint64_t storyRevision() const override { return *m_storyRevision; }
    // A const method can hand out a mutable session because the model is held by reference, and
    // constness of the adapter does not extend to it.
    DiskMapSession& diskMapSession() const override { return m_model.diskMapSession(); }
    void setSection(AppSection section) override { m_model.navigation().setSection(section); }
    void setHistorySurface(HistorySurface surface) override { m_model.navigation().setHistorySurface(surface); }
    std::optional<std::string> exploreFocusPath() const override { return m_model.navigation().exploreFocusPath().value(); }
    void setExploreFocusPath(std::optional<std::string> path) override { m_model.navigation().setExploreFocusPath(std::move(path)); }
    // Stores the target as given, or clears it with an empty optional. It neither clamps nor
    // navigates, which makeRoom does.
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) override {
        m_model.scan().setRequestedMakeRoomTargetBytes(bytes);
    }
    void setNotice(std::optional<std::string> text) override { m_model.navigation().setNotice(std::move(text)); }
    void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) override {
        m_model.storage().recordStorageMap(map, storage);
    }
    Observation observeChanges(std::function<void()> changed) const override;

    // What the Story reads and calls besides.
    bool isScanning() const override { return m_model.activity().isScanning().value(); }
    // Stops at the first checkpoint of the selected volume and builds no list, so it is the
    // cheaper question when only presence matters. An empty Story gives false.
    bool hasStorageStoryForSelectedVolume() const override;
    std::set<Uuid> selectedCandidateIDs() const override { return m_model.selection().selectedCandidateIDs().value(); }
    std::optional<std::string> storageStoryLoadError() const override {
        return m_model.storage().storageStoryLoadError().value();
    }
    // Null when the model has no Story store, so callers check before using it.
    StorageStoryFolderArchive* storyFolderArchive() const override { return m_model.storage().storyFolderArchive(); }
    HistorySurface historySurface() const override { return m_model.navigation().historySurface().value(); }
    bool validateSelectedVolumeForRead() override { return m_model.volume().validateSelectedVolumeForRead(); }
    // Passes true for both flags, where the Explore page's manual scan passes false for both; the
    // two are not interchangeable.
    void beginManualScan() override { m_model.scan().beginScan(ScanPurpose::manual(), true, true); }
    void stopScan() override { m_model.scan().stopScan(); }
    void openLocalDataSettings() override;
    void updateStorageStoryMap(DiskScanPace pace) override { m_model.storage().updateStorageStoryMap(pace); }
    void updateStorageStoryMapIfStale(Date now) override { m_model.storage().updateStorageStoryMapIfStale(now); }
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) override {
        return m_model.selection().setInCleanup(candidates, selected);
    }
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const override {
        return m_model.picks().cleanupCandidate(path);
    }
    bool canPickForCleanup(const std::string& path) const override { return m_model.picks().canPickForCleanup(path); }
    void pickForCleanup(const std::string& path) override { m_model.picks().pickForCleanup(path); }

private:
    TessikModel& m_model;
    // Counts the publications the Story analysis and checkpoints derive from.
    std::shared_ptr<std::uint64_t> m_storyRevision = std::make_shared<std::uint64_t>(0);
    // Kept for the adapter's whole life so that the revision goes on counting. Declared after the
    // counter, which must exist before the constructor's observers copy its pointer.
    std::vector<Observation> m_storyObservations;
};

}  // namespace dravik
