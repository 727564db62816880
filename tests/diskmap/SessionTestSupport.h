#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProcessProbe.h"
#include "InMemoryUserDefaults.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingSystemLog.h"
#include "MapFixtures.h"
#include "ScanTestSupport.h"
#include "diskmap/DiskMapSession.h"

namespace dravik::test {

inline constexpr const char* kVolumeID = "VOL";
inline constexpr const char* kMount = "/Volumes/Data";

inline StorageVolume dataVolume(const std::string& name = "Data", const std::string& mount = kMount) {
    StorageVolume v;
    v.id = kVolumeID;
    v.name = name;
    v.mountPath = mount;
    v.total = 1'000'000;
    v.available = 400'000;
    return v;
}

// A scan result of the volume at `mount`: one folder of `bytes`.
inline DiskMapInventorySnapshot inventory(Date capturedAt, DiskMapSnapshotProvenance provenance,
                                          std::int64_t bytes = 100'000, const std::string& mount = kMount) {
    DiskMapInventorySnapshot s;
    s.root = folder(mount, bytes, {folder(mount + "/Users", bytes)});
    s.volumeID = kVolumeID;
    s.capturedAt = capturedAt;
    s.provenance = provenance;
    s.isComplete = provenance != DiskMapSnapshotProvenance::livePartial;
    s.isFinished = provenance == DiskMapSnapshotProvenance::validated;
    return s;
}

// Snapshot sources whose streams hand out what the test gives them, one
// scan at a time, and remember how they were called.
class ScriptedScans {
public:
    struct Call {
        std::string mountPath;
        bool reusable = false;
        std::optional<Date> notBefore;
        DiskScanPace pace;
    };

    DiskMapSession::SnapshotSource source() {
        return [this](const std::string& mount) { return open({mount, false, std::nullopt, DiskScanPace::current()}); };
    }
    DiskMapSession::ReusableSnapshotSource reusableSource() {
        return [this](const std::string& mount, std::optional<Date> notBefore) {
            return open({mount, true, notBefore, DiskScanPace::current()});
        };
    }

    // Hands a snapshot to the scan that reads next (the running one, or the
    // next to start).
    void yield(DiskMapInventorySnapshot snapshot) {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(Step{std::move(snapshot), std::nullopt});
        m_changed.notify_all();
    }
    // Ends that scan once it has read what was yielded before.
    void end() {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(Step{});
        m_changed.notify_all();
    }
    // Makes that scan fail with `reason` once it has read what was yielded before.
    void fail(std::string reason) {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(Step{std::nullopt, std::move(reason)});
        m_changed.notify_all();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Whether the newest scan's stream was stopped by its reader.
    bool stopped() const {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }
    // Whether every yielded snapshot was taken by a stream.
    bool drained() const {
        std::lock_guard lock(m_mutex);
        return m_pending.empty();
    }

private:
    DiskMapSnapshotStream open(Call call) {
        int scan = 0;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
            m_stopped = false;
            scan = ++m_scan;
        }
        return DiskMapSnapshotStream([this, scan](DiskMapSnapshotStream::Channel& channel) {
            for (;;) {
                std::unique_lock lock(m_mutex);
                m_changed.wait_for(lock, std::chrono::milliseconds(5), [&] {
                    return !m_pending.empty() || channel.cancellation().isCancelled() || scan != m_scan;
                });
                if (channel.cancellation().isCancelled() || scan != m_scan) {
                    if (scan == m_scan) m_stopped = true;
                    return;
                }
                if (m_pending.empty()) continue;
                Step next = std::move(m_pending.front());
                m_pending.erase(m_pending.begin());
                if (next.failure) throw std::runtime_error(*next.failure);
                if (!next.snapshot) return;
                lock.unlock();
                channel.yield(std::move(*next.snapshot));
            }
        });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // One step of a scripted scan: a snapshot, a failure, or (neither) its end.
    struct Step {
        std::optional<DiskMapInventorySnapshot> snapshot;
        std::optional<std::string> failure;
    };
    std::vector<Step> m_pending;
    std::vector<Call> m_calls;
    bool m_stopped = false;
    int m_scan = 0;
};

// A held-file finder whose answers the test sets.
struct FakeFinder {
    std::mutex mutex;
    std::vector<HeldFile> files;
    std::set<std::int32_t> running;
    std::vector<std::pair<std::vector<HeldFileHolder>, bool>> quits;
    std::vector<std::set<std::uint64_t>> searches;
    std::condition_variable released;
    bool holding = false;  // searches wait while true
    bool failing = false;  // searches throw while true

    HeldFileFinder finder() {
        return HeldFileFinder{
            [this](const std::set<std::uint64_t>& devices) {
                std::unique_lock lock(mutex);
                searches.push_back(devices);
                released.wait(lock, [&] { return !holding; });
                if (failing) throw std::runtime_error("no process list");
                return files;
            },
            [this](const std::vector<HeldFileHolder>& holders, bool force) {
                std::lock_guard lock(mutex);
                quits.emplace_back(holders, force);
            },
            [this](const HeldFileHolder& holder) {
                std::lock_guard lock(mutex);
                return running.contains(holder.pid);
            },
        };
    }
    void setFiles(std::vector<HeldFile> f) {
        std::lock_guard lock(mutex);
        files = std::move(f);
    }
    std::size_t searchCount() {
        std::lock_guard lock(mutex);
        return searches.size();
    }
    std::size_t quitCount() {
        std::lock_guard lock(mutex);
        return quits.size();
    }
    void setRunning(std::set<std::int32_t> pids) {
        std::lock_guard lock(mutex);
        running = std::move(pids);
    }
    void fail(bool on) {
        std::lock_guard lock(mutex);
        failing = on;
    }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        holding = on;
        released.notify_all();
    }
};

// The continuous clock of the session's waits: a manual clock that counts
// the sleeps begun on it.
class SleepCountingClock final : public Clock {
public:
    explicit SleepCountingClock(std::shared_ptr<ManualClock> clock) : m_clock(std::move(clock)) {}
    Date now() const override { return m_clock->now(); }
    std::uint64_t continuousNanoseconds() const override { return m_clock->continuousNanoseconds(); }
    bool sleepUntil(std::uint64_t deadline, std::stop_token stop) override {
        m_sleeps.fetch_add(1);
        return m_clock->sleepUntil(deadline, std::move(stop));
    }
    int sleeps() const { return m_sleeps.load(); }

private:
    std::shared_ptr<ManualClock> m_clock;
    std::atomic<int> m_sleeps{0};
};

// A session on a manual main thread and clock, with scripted scans and
// in-memory defaults. Waits for the session's task threads at the end.
class SessionHarness {
public:
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<SleepCountingClock> waits = std::make_shared<SleepCountingClock>(clock);
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    ScriptedScans scans;
    FakeFinder finder;
    std::atomic<std::int64_t> available{400'000};
    std::atomic<bool> volumeGone{false};  // another volume answers at the mount path
    std::atomic<bool> identityUnreadable{false};  // asking for the volume's identity fails
    std::shared_ptr<RecordingSystemLog> log = std::make_shared<RecordingSystemLog>();
    std::function<std::vector<ProtectedSpacePart>()> measure;
    std::shared_ptr<DiskMapSession> session;
    TaskGroup tasks;  // the session's, kept to wait for them after it is released

    DiskMapSession::Dependencies dependencies(bool reusable = true) {
        DiskMapSession::Dependencies d;
        d.snapshots = scans.source();
        if (reusable) d.reusableSnapshots = scans.reusableSource();
        d.storageSnapshot = [this](const std::string&) { return StorageSnapshot{1'000'000, available.load()}; };
        d.volumeIdentity = [this](const std::string&) {
            if (identityUnreadable) throw std::runtime_error("the volume's identity could not be read");
            return std::string(volumeGone ? "OTHER" : kVolumeID);
        };
        d.log = log;
        d.now = [c = clock] { return c->now(); };
        d.defaults = defaults;
        d.protectedSpaceMeasurer.measure = [this] { return measure(); };
        d.heldFileFinder = finder.finder();
        d.mainExecutor = executor;
        d.clock = waits;
        d.heldFileDevices = [](const std::string&, bool) { return std::set<std::uint64_t>{42}; };
        return d;
    }

    DiskMapSession& make(bool reusable = true) {
        session = DiskMapSession::create(dependencies(reusable));
        tasks = session->tasks();
        return *session;
    }

    Date now() const { return clock->now(); }

    // Runs the main thread until `done` holds.
    bool pumpUntil(const std::function<bool()>& done) {
        return test::eventually([&] {
            executor->runPending();
            return done();
        });
    }

    // Runs the main thread until `n` waits have begun and `asleep` threads sleep now.
    bool pumpUntilSleeping(int n, int asleep = 1) {
        return pumpUntil([&] { return waits->sleeps() >= n && clock->sleepers() >= asleep; });
    }

    // Runs the main thread until every task of the session has ended.
    void settle() {
        EXPECT_TRUE(pumpUntil([&] { return tasks.runningCount() == 0; }));
        executor->runPending();
    }

    void start(const StorageVolume& volume = dataVolume(), std::vector<ScanCandidate> candidates = {},
               DiskMapSession::RecordStorageStory story = {}, DiskScanPace pace = DiskScanPace::foreground()) {
        session->startIfNeeded(volume, std::move(candidates), StorageSnapshot{volume.total, volume.available}, pace,
                               std::move(story));
    }

    ~SessionHarness() {
        finder.hold(false);
        if (session) session->reset();
        session.reset();
        settle();
    }
};

// Records what a session publishes, one line per publication.
class PublishedLog {
public:
    explicit PublishedLog(const DiskMapSession& s) {
        m_observations.push_back(s.isScanning().observe([this](bool v) { add("isScanning=" + std::to_string(v)); }));
        m_observations.push_back(
            s.isRefreshingSavedMap().observe([this](bool v) { add("isRefreshingSavedMap=" + std::to_string(v)); }));
        m_observations.push_back(s.mappingProgress().observe([this](const auto& p) {
            add(p ? "progress=" + std::to_string(p->finishedFolders) + "/" + std::to_string(p->totalFolders)
                  : std::string("progress=none"));
        }));
        m_observations.push_back(
            s.lastMappedAt().observe([this](const auto& d) { add(d ? "lastMappedAt" : "lastMappedAt=none"); }));
        m_observations.push_back(
            s.presentation().observe([this](const auto& p) { add(p ? "presentation" : "presentation=none"); }));
        m_observations.push_back(s.heldFiles().observe(
            [this](const auto& f) { add("heldFiles=" + std::to_string(f.size())); }));
        m_observations.push_back(s.overviewSnapshot().observe([this](const auto&) { add("overview"); }));
    }
    std::vector<std::string> lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    bool contains(const std::string& line) const {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

private:
    void add(std::string line) { m_lines.push_back(std::move(line)); }
    std::vector<std::string> m_lines;
    std::vector<Observation> m_observations;
};

}  // namespace dravik::test
