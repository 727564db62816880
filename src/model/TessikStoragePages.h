/*
 * Lets the storage pages read and drive the model through three narrow interfaces instead of the
 * whole model. One object implements all three, and nearly all calls go straight to the model, so
 * the pages share its state and no second copy can fall behind. What the class adds is a revision
 * counter, raised when the story's sources publish, which lets a page tell whether a derived
 * result is out of date. Pages subscribe with observeChanges and then read the current values
 * through the getters.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Observable.h"
#include "model/TessikModel.h"
#include "storage/DiskRunwayModel.h"
#include "storage/OverviewModel.h"
#include "storage/StoryModel.h"

namespace dravik {

// The central model as the storage pages read it. Holds the model by
// reference; main thread only, like the model, which outlives it.
class TessikStoragePages : public DiskRunwayModel, public OverviewModel, public StoryModel {
public:
    // Subscribes the counter to its sources. The counter exists by then, since its member
    // initializer runs before the constructor's body.
    explicit TessikStoragePages(TessikModel& model);

    DiskRunway diskRunway() const override { return m_model.diskRunway(); }
    // Sets the requested target first, then the section, so Make Room
    // opens with the goal already in place.
    void makeRoom(std::int64_t goalBytes) override;

    // Returned by value, so a page may keep it across a change of volume.
    StorageVolume selectedVolume() const override { return m_model.selectedVolume().value(); }
    // A reference into the model's published value, unlike the volume above: read it at once and
    // do not hold it across a call that may publish another scan.
    const ScanSnapshot& snapshot() const override { return m_model.snapshot().value(); }
    bool hasUsableResults() const override { return m_model.hasUsableResults(); }
    bool cleanupResultsNeedRefresh() const override { return m_model.cleanupResultsNeedRefresh(); }
    std::int64_t recommendedCleanupBytes() const override { return m_model.recommendedCleanupBytes(); }
    std::vector<ScanCandidate> defaultSelection() const override;
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const override {
        return m_model.storageStoryForSelectedVolume();
    }
    StorageStoryAnalysis storageStoryAnalysis() const override { return m_model.storageStoryAnalysis(); }
    // Meant for comparison with a number noted earlier: a different value says that a source has
    // published since. It does not say which one, nor that the content really differs.
    std::uint64_t storyRevision() const override { return *m_storyRevision; }
    // Gives access to the model's own session even through a const page, so a change made here is
    // seen by its other users.
    DiskMapSession& diskMapSession() const override { return m_model.diskMapSession(); }
    void setSection(AppSection section) override { m_model.setSection(section); }
    void setHistorySurface(HistorySurface surface) override { m_model.setHistorySurface(surface); }
    std::optional<std::string> exploreFocusPath() const override { return m_model.exploreFocusPath().value(); }
    void setExploreFocusPath(std::optional<std::string> path) override { m_model.setExploreFocusPath(std::move(path)); }
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) override {
        m_model.setRequestedMakeRoomTargetBytes(bytes);
    }
    void setNotice(std::optional<std::string> text) override { m_model.setNotice(std::move(text)); }
    void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) override {
        m_model.recordStorageMap(map, storage);
    }
    Observation observeChanges(std::function<void()> changed) const override;

    // What the Story reads and calls besides.
    bool isScanning() const override { return m_model.isScanning().value(); }
    bool hasStorageStoryForSelectedVolume() const override;
    std::set<Uuid> selectedCandidateIDs() const override { return m_model.selectedCandidateIDs().value(); }
    std::optional<std::string> storageStoryLoadError() const override {
        return m_model.storageStoryLoadError().value();
    }
    StorageStoryFolderArchive* storyFolderArchive() const override { return m_model.storyFolderArchive(); }
    HistorySurface historySurface() const override { return m_model.historySurface().value(); }
    // Not a plain query. The check reconciles the selected volume and may empty the scan, drop the
    // plan and set an error message, so values read before the call may be outdated after it.
    bool validateSelectedVolumeForRead() override { return m_model.validateSelectedVolumeForRead(); }
    // Starts a scan with the manual purpose, so the pages need not know about the other purposes.
    void beginManualScan() override { m_model.beginScan(ScanPurpose::manual(), true, true); }
    void stopScan() override { m_model.stopScan(); }
    void openLocalDataSettings() override;
    void updateStorageStoryMap(DiskScanPace pace) override { m_model.updateStorageStoryMap(pace); }
    void updateStorageStoryMapIfStale(Date now) override { m_model.updateStorageStoryMapIfStale(now); }
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) override {
        return m_model.setInCleanup(candidates, selected);
    }
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const override {
        return m_model.cleanupCandidate(path);
    }
    bool canPickForCleanup(const std::string& path) const override { return m_model.canPickForCleanup(path); }
    void pickForCleanup(const std::string& path) override { m_model.pickForCleanup(path); }

private:
    // A plain reference that does not keep the model alive.
    TessikModel& m_model;
    // Counts the publications the Story analysis and checkpoints derive from.
    std::shared_ptr<std::uint64_t> m_storyRevision = std::make_shared<std::uint64_t>(0);
    // Declared after the counter, so these are destroyed first and the subscriptions end before
    // the page gives up its hold on the counter.
    std::vector<Observation> m_storyObservations;
};

}  // namespace dravik
