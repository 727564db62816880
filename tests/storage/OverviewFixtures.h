/*
 * Stands in for what the Overview depends on, so that tests can script its inputs and inspect what
 * it asked for. The two fakes return plain public fields that a test sets and keep the requests
 * they receive. The scripted session is a real DiskMapSession whose scans wait on a gate; a test
 * calls deliver() to supply a map and open it, then settle() to run the posted main-thread work.
 * The fakes and the session share the volume ID "VOL" and the same sizes, so a delivered map
 * belongs to the selected volume.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessProbe.h"
#include "AreaFixtures.h"
#include "InMemoryUserDefaults.h"
#include "ManualMainExecutor.h"
#include "diskmap/DiskMapSession.h"
#include "storage/ContainerDisksPort.h"
#include "storage/OverviewPort.h"
#include "storage/StorageRulesInstallation.h"

namespace dravik::test {

// The Overview's model as a recording fake: every value a test sets, every
// call it makes kept in order.
class RecordingOverviewPort final : public OverviewPort {
public:
    // The sizes equal those the scripted session reports: 1,000 GB in total and 800 GB available,
    // hence 200 GB used. A test that changes the volume here does not change the session's
    // answers.
    explicit RecordingOverviewPort(std::shared_ptr<DiskMapSession> session) : session(std::move(session)) {
        volume.id = "VOL";
        volume.name = "Computer";
        volume.mountPath = "/";
        volume.total = 1'000'000'000'000;
        volume.available = 800'000'000'000;
        volume.isStartup = true;
        volume.isInternal = true;
    }

    StorageVolume selectedVolume() const override { return volume; }
    // Every path under the volume's mount path, but those under `otherMounts`.
    bool selectedVolumeHolds(const std::string& path) const override {
        // The added slash keeps siblings apart: "/mnt/ext" holds "/mnt/ext/a" but not
        // "/mnt/extra". The root needs its own case, since adding a slash to it would ask for
        // paths starting with "//".
        const auto under = [&](const std::string& folder) {
            return folder == "/" || path == folder || path.starts_with(folder + "/");
        };
        return under(volume.mountPath) && std::none_of(otherMounts.begin(), otherMounts.end(), under);
    }
    const ScanSnapshot& snapshot() const override { return scan; }
    bool hasUsableResults() const override { return usable; }
    bool cleanupResultsNeedRefresh() const override { return stale; }
    std::int64_t recommendedCleanupBytes() const override { return recommended; }
    std::vector<ScanCandidate> defaultSelection() const override { return selection; }
    DiskRunway diskRunway() const override { return {}; }
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const override {
        // Counted in a const getter, hence the mutable counters; tests can tell from them whether
        // the history was read again.
        ++storyReads;
        return story;
    }
    StorageStoryAnalysis storageStoryAnalysis() const override {
        ++analysisReads;
        return StorageStoryAnalysis(story);
    }
    std::uint64_t storyRevision() const override { return revision; }
    DiskMapSession& diskMapSession() const override { return *session; }

    // Like the setters below, keeps the latest value in a field and appends a name to `calls`. The
    // field shows what was set, the shared list in which order different setters ran.
    void setSection(AppSection s) override {
        section = s;
        calls.push_back("section");
    }
    void setHistorySurface(HistorySurface s) override {
        surface = s;
        calls.push_back("surface");
    }
    std::optional<std::string> exploreFocusPath() const override { return focus; }
    void setExploreFocusPath(std::optional<std::string> path) override {
        focus = std::move(path);
        calls.push_back("focus");
    }
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) override {
        makeRoomTarget = bytes;
        calls.push_back("target");
    }
    void setNotice(std::optional<std::string> text) override {
        notice = std::move(text);
        calls.push_back("notice");
    }
    void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot&) override {
        // Kept apart from `calls`, so recording a map does not disturb an expected sequence of
        // setter calls.
        recorded.push_back(map.volumeID);
    }
    Observation observeChanges(std::function<void()> changed) const override {
        // Observers take no value, so the counter behind `changes` is dropped here; it exists to
        // give each publication a new value.
        return changes.observe([changed = std::move(changed)](const int&) { changed(); });
    }
    // Tells the observers, as the model does after any publication.
    void publish() { changes.set(changes.value() + 1); }

    std::shared_ptr<DiskMapSession> session;
    StorageVolume volume;
    std::vector<std::string> otherMounts;
    ScanSnapshot scan;
    bool usable = false;
    bool stale = false;
    std::int64_t recommended = 0;
    std::vector<ScanCandidate> selection;
    std::vector<StorageStoryCheckpoint> story;
    std::uint64_t revision = 0;
    mutable int storyReads = 0;
    mutable int analysisReads = 0;

    std::optional<AppSection> section;
    std::optional<HistorySurface> surface;
    std::optional<std::string> focus;
    std::optional<std::int64_t> makeRoomTarget;
    std::optional<std::string> notice;
    std::vector<std::string> calls;
    std::vector<std::string> recorded;
    Observable<int> changes{0};
};

// The container engines as a fake: the figure they measured, whether a
// switch is refused, and the refreshes asked for (finished by the test).
class RecordingContainerDisks final : public ContainerDisksPort {
public:
    std::vector<ContainerEngine> engines() const override { return known; }
    ContainerEngine engine() const override { return shown; }
    ContainerStorageFigure storage() const override { return figure; }
    std::optional<std::string> status() const override { return working; }
    // The attempt is recorded even when it is refused; a refusal leaves the shown engine as it
    // was.
    bool select(const ContainerEngine& e) override {
        selected.push_back(e.rawValue);
        if (refuses) return false;
        shown = e;
        return true;
    }
    // Nothing finishes by itself: a test calls the stored `done` when the refresh should end, and
    // can look at the stored token to see whether the caller has asked it to stop.
    void refreshDiskSizes(std::stop_token stop, std::function<void()> done) override {
        refreshes.push_back({std::move(stop), std::move(done)});
    }
    // The callback is discarded, so changing this fake's fields notifies nobody.
    Observation observeChanges(std::function<void()>) const override { return {}; }

    static ContainerEngine named(std::string name) {
        ContainerEngine e;
        e.rawValue = name;
        e.socketLocation = "/run/" + name + ".sock";
        return e;
    }

    struct Refresh {
        std::stop_token stop;
        std::function<void()> done;
    };
    std::vector<ContainerEngine> known;
    ContainerEngine shown;
    ContainerStorageFigure figure;
    std::optional<std::string> working;
    bool refuses = false;
    std::vector<std::string> selected;
    std::vector<Refresh> refreshes;
};

// A map session with the storage rules whose scans deliver what the test
// scripts: each scan yields `map` (when set) as a finished result once the
// test opens the gate; until then the session maps.
class ScriptedMapSession {
public:
    ScriptedMapSession() {
        DiskMapSession::Dependencies d;
        d.mainExecutor = executor;
        d.defaults = std::make_shared<InMemoryUserDefaults>();
        d.volumeIdentity = [](const std::string&) { return std::string("VOL"); };
        d.storageSnapshot = [](const std::string&) { return StorageSnapshot{1'000'000'000'000, 800'000'000'000}; };
        d.heldFileDevices = [](const std::string&, bool) { return std::set<std::uint64_t>{}; };
        d.heldFileFinder.find = [](const std::set<std::uint64_t>&) { return std::vector<HeldFile>{}; };
        // The scan holds the gate by shared pointer instead of capturing `this`, so the gate stays
        // valid for as long as the stream's function exists.
        d.snapshots = [gate = m_gate](const std::string&) {
            return DiskMapSnapshotStream([gate](DiskMapSnapshotStream::Channel& channel) {
                // Waits for the test, or for the session to stop the scan.
                while (!gate->open.load() && !channel.cancellation().isCancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Guards the copy against a deliver() replacing the map meanwhile. The gate is not
                // closed again, so scans started after the first delivery yield at once.
                std::lock_guard lock(gate->mutex);
                if (gate->map && !channel.cancellation().isCancelled()) channel.yield(*gate->map);
            });
        };
        // Must come before create(), which takes the dependencies over.
        installStorageRules(d, usersLayout());
        session = DiskMapSession::create(std::move(d));
        tasks = session->tasks();
    }
    // A scan may still be waiting at a closed gate, so the session is reset before its tasks are
    // awaited. The executor is pumped meanwhile, as tasks may need the main thread to finish. The
    // last runPending() takes what a task posted between the loop's final pump and its count
    // reaching zero.
    ~ScriptedMapSession() {
        session->reset();
        test::eventually([&] {
            executor->runPending();
            return tasks.runningCount() == 0;
        });
        executor->runPending();
    }

    // The finished map every scan delivers from now on: `root` of volume "VOL".
    void deliver(DiskMapNode root) {
        DiskMapInventorySnapshot map;
        map.root = std::move(root);
        map.volumeID = "VOL";
        map.capturedAt = Date::now();
        map.isComplete = true;
        map.isFinished = true;
        map.provenance = DiskMapSnapshotProvenance::validated;
        map.accessLevel = DiskMapAccessLevel::full;
        std::lock_guard lock(m_gate->mutex);
        // The map is stored before the gate opens, both under the lock, so a scan that sees the
        // gate open finds this map. A later call replaces the map for the scans that follow.
        m_gate->map = std::move(map);
        m_gate->open = true;
    }

    // Runs the main thread until `done` holds.
    bool settle(const std::function<bool()>& done, const std::function<void()>& alsoRun = {}) {
        // Posted work runs on the calling thread before each look at `done`, so the condition sees
        // its effects; `alsoRun` lets a test drive another source of work in the same round.
        return test::eventually([&] {
            executor->runPending();
            if (alsoRun) alsoRun();
            return done();
        });
    }

    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<DiskMapSession> session;
    TaskGroup tasks;

private:
    struct Gate {
        std::atomic<bool> open{false};
        std::mutex mutex;
        std::optional<DiskMapInventorySnapshot> map;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

}  // namespace dravik::test
