/*
 * Gives the Story page tests an in-memory model and a helper for building cleanup candidates. A
 * test fills the public fields, the getters answer from them, and actions append a short tag to
 * calls, so a test can check what ran and in which order. Cleanup membership flows both ways:
 * setInCleanup edits the same set that selectedCandidateIDs returns. Filling a field directly
 * notifies nobody; observers hear of a change when publish runs.
 */
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OverviewFixtures.h"
#include "StoryFixtures.h"
#include "storage/StorageStoryStore.h"
#include "storage/StoryPort.h"

namespace dravik::test {

// The Story's model as a recording fake: every value a test sets, every
// call it makes kept in order. The map session is made only when a test
// asks for it (widgets observe it; the presentation never reads it).
class RecordingStoryPort final : public StoryPort {
public:
    RecordingStoryPort() {
        volume.id = "vol-A";
        volume.name = "Computer";
        volume.mountPath = "/";
        volume.total = kStoryTotal;
        volume.available = 500 * kGB;
        volume.isStartup = true;
        volume.isInternal = true;
    }

    StorageVolume selectedVolume() const override { return volume; }
    const ScanSnapshot& snapshot() const override { return scan; }
    bool hasUsableResults() const override { return usable; }
    bool isScanning() const override { return scanning; }
    std::set<Uuid> selectedCandidateIDs() const override { return inCleanup; }
    DiskRunway diskRunway() const override { return runway; }
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const override { return story; }
    bool hasStorageStoryForSelectedVolume() const override { return !story.empty(); }
    // Built afresh from the current story on every call, so a test can replace the checkpoints
    // between two presentations.
    StorageStoryAnalysis storageStoryAnalysis() const override { return StorageStoryAnalysis(story); }
    std::optional<std::string> storageStoryLoadError() const override { return loadError; }
    StorageStoryFolderArchive* storyFolderArchive() const override { return archive.get(); }
    DiskMapSession& diskMapSession() const override {
        // The first call creates the session and later calls return the same one. The member is
        // mutable because this getter is const.
        if (!map) map = std::make_unique<ScriptedMapSession>();
        return *map->session;
    }
    HistorySurface historySurface() const override { return surface; }

    bool validateSelectedVolumeForRead() override {
        // Logged before the answer is given, so a refused read still leaves "validate" in calls.
        calls.push_back("validate");
        return volumeValid;
    }
    void beginManualScan() override { calls.push_back("scan"); }
    void stopScan() override { calls.push_back("stop"); }
    void openLocalDataSettings() override { calls.push_back("settings"); }
    void updateStorageStoryMap(DiskScanPace pace) override {
        calls.push_back(pace == DiskScanPace::foreground() ? "map:foreground" : "map:background");
    }
    void updateStorageStoryMapIfStale(Date) override { calls.push_back("mapIfStale"); }
    // Returns how many memberships really changed, not how many candidates were passed. Adding two
    // candidates of which one is already in the set returns 1, and an unselectable candidate is
    // skipped without counting.
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) override {
        calls.push_back(selected ? "add" : "remove");
        int changed = 0;
        for (const auto& c : candidates) {
            if (!c.isSelectable()) continue;
            changed += selected ? inCleanup.insert(c.id).second : static_cast<int>(inCleanup.erase(c.id));
        }
        return changed;
    }
    // The first selectable candidate with exactly this path wins; an unselectable one at the same
    // path is passed over.
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const override {
        for (const auto& c : scan.candidates)
            if (c.path == path && c.isSelectable()) return c;
        return std::nullopt;
    }
    bool canPickForCleanup(const std::string&) const override { return canPick; }
    void pickForCleanup(const std::string& path) override { calls.push_back("pick:" + path); }

    void setSection(AppSection s) override {
        section = s;
        calls.push_back("section");
    }
    void setHistorySurface(HistorySurface s) override {
        surface = s;
        calls.push_back("surface");
        // Published after the new surface is stored, so an observer that reads back sees the new
        // value.
        publish();
    }
    void setExploreFocusPath(std::optional<std::string> path) override {
        focus = std::move(path);
        calls.push_back("focus");
    }
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) override {
        makeRoomTarget = bytes;
        calls.push_back("target");
    }
    // Leaves no tag in calls; a test reads the notice field instead.
    void setNotice(std::optional<std::string> text) override { notice = std::move(text); }
    Observation observeChanges(std::function<void()> changed) const override {
        return changes.observe([changed = std::move(changed)](const int&) { changed(); });
    }
    // The number itself means nothing. Raising it tells observers that something changed, and they
    // read the fields to learn what.
    void publish() { changes.set(changes.value() + 1); }

    StorageVolume volume;
    ScanSnapshot scan;
    bool usable = true;
    bool scanning = false;
    std::set<Uuid> inCleanup;
    DiskRunway runway;
    std::vector<StorageStoryCheckpoint> story;
    std::optional<std::string> loadError;
    // Null until a test creates an archive. The getter lends out a raw pointer, so replacing this
    // member invalidates pointers handed out earlier.
    std::unique_ptr<StorageStoryFolderArchive> archive;
    HistorySurface surface = HistorySurface::storageStory;
    bool volumeValid = true;
    bool canPick = true;

    std::optional<AppSection> section;
    std::optional<std::string> focus;
    std::optional<std::int64_t> makeRoomTarget;
    std::optional<std::string> notice;
    std::vector<std::string> calls;
    Observable<int> changes{0};
    mutable std::unique_ptr<ScriptedMapSession> map;
};

inline ScanCandidate safeCandidate(std::string path, std::int64_t size) {
    ScanCandidate c;
    // The id is random, so two candidates with the same path are still distinct. Keep the returned
    // object to compare ids later.
    c.id = Uuid::random();
    c.path = std::move(path);
    c.size = size;
    c.safety = SafetyLevel::safe;
    return c;
}

}  // namespace dravik::test
