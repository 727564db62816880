/*
 * Keeps the storage map of one volume on show: its state changes on the main thread, while scans,
 * worker calls, held-file searches and measurements run in background tasks. A request either
 * hands new candidates to the current worker or resets the session and starts a scan, whose
 * snapshots pass through the worker and come back as updates that apply() filters by revision.
 * reset() advances a generation, and a step that carries an older mark leaves the map alone. Disk
 * changes and moves are remembered per volume and decide whether a saved map may be reused and
 * whether a finished one reaches the Story.
 */
#include "diskmap/DiskMapSession.h"

#include <algorithm>
#include <utility>

#include "core/PathRules.h"
#include "core/Saturating.h"
#include "devtools/HeldFileScan.h"
#include "diskmap/DiskMapScanEnvironment.h"
#include "diskmap/DiskMapSessionStorage.h"
#include "diskmap/DiskMapSnapshotFeed.h"
#include "diskmap/DiskMapTree.h"
#include "diskmap/WholeDiskScanner.h"
#include "platform/Cancellation.h"
#include "platform/ThreadPriority.h"
#include "platform/WorkerPool.h"

namespace dravik {
namespace {

constexpr std::string_view kLogCategory = "DiskMap";

// Asks the worker for an update that the map may do without: a cancellation
// ends the task, a volume gone leaves the map as it is, any other failure
// is logged.
template <class Ask>
void askWorker(SystemLog& log, std::string_view what, Ask ask) {
    try {
        ask();
    } catch (const CancellationError&) {
        // Passed on so that the steps after this call in the same task do not run either.
        throw;
    } catch (const DiskMapWorkerError&) {
        // The volume went away: the map keeps its last update.
    } catch (const std::exception& e) {
        log.log(kLogCategory, std::string(what) + " failed: " + e.what());
    }
}

// A new name or mount path counts as another map, because the worker was built from the volume as
// it was then.
bool sameMap(const StorageVolume& a, const StorageVolume& b) {
    return a.id == b.id && a.mountPath == b.mountPath && a.name == b.name && a.isStartup == b.isStartup;
}

// An inode number is unique only within its device, so both are needed. The dash keeps device 1
// with inode 23 apart from device 12 with inode 3.
std::string heldFileKey(const HeldFile& file) {
    return std::to_string(file.deviceID) + "-" + std::to_string(file.inode);
}

}  // namespace

// How a task reaches the session: through the session's background steps,
// which run a step only while the session lives, on the main thread; only
// such a step dereferences `session`.
struct DiskMapSession::MainThread {
    DiskMapSession* session;
    BackgroundSteps::Asker asker;
    std::function<void(std::function<void(DiskMapSession&)>)> poster;

    // Hands `step` to the main thread without waiting.
    void post(std::function<void(DiskMapSession&)> step) const { poster(std::move(step)); }
    // Runs `step` with the session on the main thread, waits for it and
    // gives its result; none when the session is gone, the job was dropped
    // unrun, or `stop` was requested before the step began.
    template <class Step>
    auto ask(const std::stop_token& stop, Step step) const {
        // Because the caller waits, a step given to ask() may capture the caller's locals by
        // reference, as runScan() does. A step given to post() must own everything it uses.
        return asker(stop, [session = session, step = std::move(step)]() mutable { return step(*session); });
    }
    // Hands the update `ask` waits for from the worker to the session, to
    // apply while `generation` holds. A volume gone (the worker's error)
    // clears the map; any other failure is logged as `what` failed.
    template <class Ask>
    void applyFromWorker(SystemLog& log, std::string_view what, const Generation::Mark& generation, Ask ask) const {
        try {
            // ask() runs on the calling thread while the captures are being built, so only a
            // finished update crosses to the main thread and the worker's exceptions land in the
            // handlers below.
            post([u = ask(), g = generation](DiskMapSession& s) { s.apply(u, g); });
        } catch (const DiskMapWorkerError&) {
            post([g = generation](DiskMapSession& s) {
                // Without this test the failure of an older worker would clear the map of a newer
                // one.
                if (g.isCurrent()) s.reset();
            });
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& e) {
            log.log(kLogCategory, std::string(what) + " failed: " + e.what());
        }
    }
};

DiskMapSession::MainThread DiskMapSession::mainThread() {
    return {this, m_steps.asker(),
            m_steps.toMain([this](const std::function<void(DiskMapSession&)>& step) { step(*this); })};
}

// Everything the scan task needs, fixed when the scan starts.
struct DiskMapSession::ScanRun {
    MainThread main;
    std::shared_ptr<SystemLog> log;
    std::shared_ptr<DiskMapWorker> worker;
    Generation::Mark generation;
    // Taken as the start of the walk when a live snapshot carries no start of its own; see
    // walkOverlapsChange().
    Date startedAt;
    StorageVolume volume;
    DiskScanPace pace;
    SnapshotSource snapshots;
    ReusableSnapshotSource reusableSnapshots;  // empty: read the volume
    LastDiskChange lastDiskChange;
    RecordStorageStory recordStorageStory;
};

// Everything the quit task needs, taken when the request was made.
struct DiskMapSession::QuitRequest {
    MainThread main;
    std::shared_ptr<SystemLog> log;
    std::shared_ptr<Clock> clock;
    HeldFileFinder finder;
    std::set<std::uint64_t> devices;
    Generation::Mark generation;
    std::shared_ptr<DiskMapWorker> worker;
    StorageSnapshotSource storageSnapshot;
    std::optional<std::string> mount;
    std::optional<std::int64_t> before;  // available bytes before the quit
    HeldFile file;
    std::string nodeID;
    bool force = false;
};

// --- Creation ----------------------------------------------------------------

DiskMapSnapshotStream DiskMapSession::scannerSnapshots(const std::string& mountPath,
                                                       const DiskMapScanEnvironment& environment) {
    // The lifetime of 0 sets this source apart from the reusable one below: it serves the scans
    // that have to read the volume.
    return WholeDiskScanner::snapshots(PathRules::standardize(mountPath), kMaxDepth, environment, 0, std::nullopt,
                                       DiskScanPace::current());
}

DiskMapSnapshotStream DiskMapSession::reusableScannerSnapshots(const std::string& mountPath,
                                                               std::optional<Date> notBefore,
                                                               const DiskMapScanEnvironment& environment) {
    return WholeDiskScanner::snapshots(PathRules::standardize(mountPath), kMaxDepth, environment, kFinishedMapLifetime,
                                       notBefore, DiskScanPace::current());
}

std::shared_ptr<DiskMapSession> DiskMapSession::create(Dependencies dependencies) {
    // Only this source gets a default. Without a reusable source, each scan falls back to this
    // one.
    if (!dependencies.snapshots)
        dependencies.snapshots = [environment = dependencies.scanEnvironment](const std::string& mountPath) {
            return scannerSnapshots(mountPath, environment);
        };
    return std::shared_ptr<DiskMapSession>(new DiskMapSession(std::move(dependencies)));
}

DiskMapSession::DiskMapSession(Dependencies d)
    : m_snapshots(std::move(d.snapshots)),
      m_reusableSnapshots(std::move(d.reusableSnapshots)),
      m_now(std::move(d.now)),
      m_storageSnapshot(std::move(d.storageSnapshot)),
      m_volumeIdentity(std::move(d.volumeIdentity)),
      m_defaults(std::move(d.defaults)),
      m_protectedSpaceMeasurer(std::move(d.protectedSpaceMeasurer)),
      m_heldFileFinder(std::move(d.heldFileFinder)),
      m_executor(std::move(d.mainExecutor)),
      m_clock(std::move(d.clock)),
      m_log(std::move(d.log)),
      m_heldFileDevicesOf(std::move(d.heldFileDevices)),
      m_workerServices(std::move(d.workerServices)),
      m_steps(m_executor, m_tasks) {
    // The system clock and log are only borrowed: their deleters do nothing, so tasks can share
    // them in the same way as ones handed in.
    if (!m_clock) m_clock = std::shared_ptr<Clock>(&Clock::system(), [](Clock*) {});
    if (!m_log) m_log = std::shared_ptr<SystemLog>(&SystemLog::system(), [](SystemLog*) {});
    if (!m_heldFileDevicesOf) m_heldFileDevicesOf = HeldFileScan::devices;
    load();
}

DiskMapSession::~DiskMapSession() {
    // The scan task's stop also cancels its feed; the tasks then find the
    // session gone and publish nothing.
    m_tasks.cancelAll();
}

void DiskMapSession::load() {
    // Without a defaults store the session starts with no history, and record() and
    // measureProtectedSpace() keep their results in memory only.
    if (!m_defaults) return;
    m_recordedMoves = DiskMapSessionStorage::loadRecordedMoves(*m_defaults);
    m_protectedSpace = DiskMapSessionStorage::loadProtectedSpace(*m_defaults, m_now());
}

// --- Disk changes ----------------------------------------------------------------

Uuid DiskMapSession::beginChange(const std::string& volumeID) {
    // The caller has to pass the id to endChange(). Until then the change has no end and is
    // treated as reaching into the distant future, which rules out an overlap-free walk for any
    // scan of this volume.
    const Uuid id = Uuid::random();
    m_changes[id] = DiskChange{volumeID, m_now(), std::nullopt};
    m_staleVolumeIDs.insert(volumeID);
    if (m_isScanning.value() && m_context && m_context->volume.id == volumeID) m_invalidatedDuringScan = true;
    return id;
}

void DiskMapSession::endChange(const Uuid& id) {
    const Date t = m_now();
    // An unknown id is ignored. A change that has ended stays in the list for a while, since a
    // walk that overlapped it may still deliver its map.
    if (auto it = m_changes.find(id); it != m_changes.end()) it->second.end = t;
    forgetOldChanges(t);
}

void DiskMapSession::invalidate(const std::string& volumeID) {
    // The mark is set even when another volume is on show; startScan() uses it up when this
    // volume's turn comes.
    m_staleVolumeIDs.insert(volumeID);
    const Date t = m_now();
    // Start and end are the same instant, so the date comparisons treat this change like one made
    // with beginChange() and endChange().
    m_changes[Uuid::random()] = DiskChange{volumeID, t, t};
    forgetOldChanges(t);
    if (m_context && m_context->volume.id == volumeID) {
        if (m_isScanning.value())
            m_invalidatedDuringScan = true;  // the scan goes on, but its result will not stand
        else
            m_context.reset();  // the next request scans again
    }
}

void DiskMapSession::forgetOldChanges(Date at) {
    // Only ended changes grow old. An open one is kept whatever its age, because the disk may
    // still be changing under it.
    std::erase_if(m_changes, [&](const auto& entry) {
        const auto& end = entry.second.end;
        return end && at - *end >= kChangeLifetime;
    });
}

void DiskMapSession::record(const std::vector<DiskMapMove>& moves, const std::string& volumeID) {
    if (moves.empty()) return;
    const Date t = m_now();
    // The files may have moved at any time since the earliest open change began, so the moves are
    // dated from there. A change opened at second 100 with moves recorded at second 160 makes them
    // span 100 to 160, and a walk that touches that span counts as overlapping.
    const Date date = changeStart(volumeID).value_or(t);
    std::vector<RecordedDiskMapMove> added;
    added.reserve(moves.size());
    for (const auto& move : moves) added.push_back(RecordedDiskMapMove{volumeID, date, move, t});
    m_recordedMoves.insert(m_recordedMoves.end(), added.begin(), added.end());
    std::erase_if(m_recordedMoves, [&](const RecordedDiskMapMove& m) { return t - m.date >= kChangeLifetime; });
    if (m_defaults) DiskMapSessionStorage::saveRecordedMoves(*m_defaults, m_recordedMoves);
    m_staleVolumeIDs.insert(volumeID);

    if (!m_worker || m_workerVolumeID != volumeID) return;  // a later worker receives them from the list
    // The walk may have read the folders before or after the move, so finish() will drop the
    // context and the next request scans again.
    if (m_isScanning.value()) m_invalidatedDuringScan = true;
    // In no slot, so reset() lets it finish: the generation decides whether
    // the edited map is still wanted. A volume gone leaves the map; the
    // moves stay recorded either way.
    m_tasks.launch([main = mainThread(), log = m_log, worker = m_worker, added = std::move(added),
                    g = m_generation.mark()](std::stop_token stop) {
        askWorker(*log, "Recording moves into the storage map", [&] {
            auto update = worker->record(added, stop).get();
            if (update) main.post([u = std::move(*update), g](DiskMapSession& s) { s.apply(u, g); });
        });
    });
}

std::optional<Date> DiskMapSession::changeStart(const std::string& volumeID) const {
    std::optional<Date> earliest;
    for (const auto& [id, change] : m_changes) {
        // Ended changes are passed over: they no longer say when a move recorded now may have
        // begun.
        if (change.volumeID != volumeID || change.end) continue;
        if (!earliest || change.start < *earliest) earliest = change.start;
    }
    return earliest;
}

std::optional<Date> DiskMapSession::lastChange(const std::string& volumeID) const {
    std::optional<Date> latest;
    auto consider = [&](Date d) {
        if (!latest || d > *latest) latest = d;
    };
    // A change still open answers with the distant future, the latest limit a reused map can be
    // given. Moves below use the time they were recorded, or their own date when there is none.
    for (const auto& [id, change] : m_changes)
        if (change.volumeID == volumeID) consider(change.end.value_or(Date::distantFuture()));
    for (const auto& m : m_recordedMoves)
        if (m.volumeID == volumeID) consider(m.recordedAt.value_or(m.date));
    return latest;
}

bool DiskMapSession::walkOverlapsChange(const DiskMapInventorySnapshot& snapshot, const std::string& volumeID,
                                        Date walkStartedAt) const {
    // The snapshot's own start is the best answer. A cached preview without one could have been
    // walked at any time, so its start becomes the distant past and every change up to its capture
    // counts. Any other snapshot is taken to have started with this scan.
    const Date walkStart = snapshot.scanStartedAt ? *snapshot.scanStartedAt
                           : snapshot.provenance == DiskMapSnapshotProvenance::cachedPreview ? Date::distantPast()
                                                                                             : walkStartedAt;
    // Both ends are inclusive. For a walk from 100 to 200, a change from 50 to 100 overlaps, one
    // from 201 to 210 does not, and one begun at 150 and still open does.
    auto overlaps = [&](Date first, Date second) { return first <= snapshot.capturedAt && second >= walkStart; };
    for (const auto& [id, change] : m_changes)
        if (change.volumeID == volumeID && overlaps(change.start, change.end.value_or(Date::distantFuture())))
            return true;
    for (const auto& m : m_recordedMoves)
        if (m.volumeID == volumeID && overlaps(m.date, m.recordedAt.value_or(m.date))) return true;
    return false;
}

bool DiskMapSession::finishedMapIsOld() const {
    // A map still being scanned is never old; otherwise each request during a long scan could
    // start it over.
    if (m_isScanning.value() || !m_lastMappedAt.value()) return false;
    return m_now() - *m_lastMappedAt.value() >= kFinishedMapLifetime;
}

void DiskMapSession::apply(const DiskMapPreparedUpdate& update, const Generation::Mark& generation) {
    if (!generation.isCurrent()) return;
    // Suppose update 8 arrives before update 7: 8 is applied and 7 is dropped here. If 7 was the
    // one that changed the presentation, 8 carries a higher presentation revision than the one on
    // show, and the test further down publishes it from there.
    if (update.revision <= m_appliedRevision) return;
    m_appliedRevision = update.revision;
    // The context is missing after an invalidation. The Overview then keeps its last snapshot,
    // because there is no volume to label a new one with, while the presentation is still updated.
    if (update.contentRevision > m_appliedContentRevision && m_context) {
        const auto& shown = m_overviewSnapshot.value();
        // A map of candidates alone never replaces the mapped Overview of the same volume.
        const bool keepMapped =
            !update.inventory && shown && shown->volumeID == m_context->volume.id && m_overviewSnapshotIsMapped;
        // When the mapped Overview is kept, the content revision is not recorded either, since
        // nothing of that revision was shown.
        if (!keepMapped) {
            m_appliedContentRevision = update.contentRevision;
            m_overviewSnapshotIsMapped = update.inventory != nullptr;
            m_overviewSnapshot.set(
                OverviewStorageInventorySnapshot{m_context->volume.id, update.contentRevision, update.overviewInventory});
        }
    }
    if (update.presentationChanged || update.presentationRevision > m_appliedPresentationRevision) {
        m_appliedPresentationRevision = std::max(m_appliedPresentationRevision, update.presentationRevision);
        // The main thread often holds the last reference to the map it
        // replaces; freeing a large tree takes milliseconds, so it happens
        // on the pool instead.
        auto replaced = std::make_shared<std::optional<DiskMapPresentation>>(
            m_presentation.exchange(update.presentation));
        // The handle is moved and not copied: a copy left in this function could make the main
        // thread the last owner again.
        WorkerPool::shared().post([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    }
    // An update without an inventory is a map of candidates alone and does not count as a usable
    // result. If nothing better follows, finish() drops the context so that the next request scans
    // again.
    if (const auto& inventory = update.inventory) {
        m_hasUsableResult = true;
        m_lastInventoryCapturedAt = inventory->capturedAt;
        m_isPartialResult.set(!inventory->isComplete);
        // A saved map shown while the scan goes on is only a preview. finish() or reset() lowers
        // the flag.
        if (m_isScanning.value() && inventory->provenance == DiskMapSnapshotProvenance::cachedPreview)
            m_isRefreshingSavedMap.set(true);
    }
}

// --- The mapping ----------------------------------------------------------------

void DiskMapSession::startIfNeeded(const StorageVolume& volume, std::vector<ScanCandidate> candidates,
                                   StorageSnapshot storage, DiskScanPace pace, RecordStorageStory recordStorageStory) {
    if (!volume.isConnected) {
        reset();
        return;
    }
    // A total of zero or less leaves the current map as it is, unlike a disconnected volume, which
    // clears it.
    if (storage.total <= 0) return;
    const bool old = finishedMapIsOld();
    // An invalidation empties the context, so `same` is then false and the request goes on to a
    // new scan even though the worker is still there.
    const bool same = m_context && sameMap(m_context->volume, volume);
    if (same && m_worker && !old) {
        // The map on show stays; a running scan keeps its own pace and Story function.
        m_updateTask = m_tasks.start([main = mainThread(), log = m_log, worker = m_worker,
                                      candidates = std::move(candidates), storage,
                                      g = m_generation.mark()](std::stop_token stop) {
            main.applyFromWorker(*log, "Updating the storage map", g,
                                 [&] { return worker->update(candidates, storage, stop).get(); });
        });
        checkHeldFiles();
        return;
    }
    // Without the mark, startScan() would pass the reusable source along, which could hand back
    // the same map that was just found too old.
    if (old && same) m_staleVolumeIDs.insert(volume.id);
    startScan(volume, std::move(candidates), storage, pace, std::move(recordStorageStory));
}

void DiskMapSession::refresh(const StorageVolume& volume, std::vector<ScanCandidate> candidates,
                             StorageSnapshot storage, DiskScanPace pace, RecordStorageStory recordStorageStory) {
    // The folder on show stays on show when the new map still has it.
    std::optional<DiskMapWorkerReturn> shown;
    // Only the id and the path are copied out, because reset() lets go of the tree that
    // currentNode points into.
    if (const auto& p = m_presentation.value(); p && m_context && m_context->volume.id == volume.id)
        shown = DiskMapWorkerReturn{p->currentNode->id, p->currentNode->path};
    reset();
    // The mark makes startScan() leave out the reusable source, so a refresh reads the volume.
    m_staleVolumeIDs.insert(volume.id);
    m_returnTo = std::move(shown);
    startIfNeeded(volume, std::move(candidates), storage, pace, std::move(recordStorageStory));
    // Cleared even when startIfNeeded() returned without a scan; a later scan would otherwise jump
    // to this folder.
    m_returnTo.reset();
}

void DiskMapSession::startScan(const StorageVolume& volume, std::vector<ScanCandidate> candidates,
                               StorageSnapshot storage, DiskScanPace pace, RecordStorageStory recordStorageStory) {
    // Has to come first: it advances the generation, and the mark taken below must belong to the
    // new one. It would also clear the context and worker that are set next.
    reset();
    m_context = Context{volume};
    std::optional<ProtectedSpaceMeasurement> measurement;
    // measureProtectedSpace() measures the startup volume only. An earlier result goes to the new
    // worker with its other starting data, so the measurement need not be repeated for each scan.
    if (volume.isStartup) {
        auto it = std::find_if(m_protectedSpace.begin(), m_protectedSpace.end(),
                               [&](const auto& m) { return m.volumeID == volume.id; });
        if (it != m_protectedSpace.end()) measurement = *it;
    }
    std::vector<RecordedDiskMapMove> moves;
    // The worker gets all remembered moves of its volume, including those recorded while there was
    // no worker for it.
    std::copy_if(m_recordedMoves.begin(), m_recordedMoves.end(), std::back_inserter(moves),
                 [&](const auto& m) { return m.volumeID == volume.id; });
    m_worker = std::make_shared<DiskMapWorker>(volume, std::move(candidates), storage, m_storageSnapshot,
                                               m_volumeIdentity, std::move(moves), DiskMapWorker::defaultItemExists,
                                               std::move(measurement), m_workerServices);
    // Set before the scan task starts, so it is in place when the worker is asked for its first
    // update.
    if (m_returnTo) m_worker->returnTo(m_returnTo->nodeID, m_returnTo->path);
    m_workerVolumeID = volume.id;
    m_workerIsStartup = volume.isStartup;
    m_heldFileDevices = m_heldFileDevicesOf(volume.mountPath, volume.isStartup);
    m_isScanning.set(true);
    if (changeStart(volume.id)) m_invalidatedDuringScan = true;  // a change on this volume is under way

    // erase() returns 0 when the volume was not marked stale, and only then is the reusable source
    // passed on. Otherwise the mark is used up here, so a later scan may reuse a saved map again
    // unless another change marks the volume.
    ScanRun run{
        .main = mainThread(),
        .log = m_log,
        .worker = m_worker,
        .generation = m_generation.mark(),
        .startedAt = m_now(),
        .volume = volume,
        .pace = pace,
        .snapshots = m_snapshots,
        .reusableSnapshots = m_staleVolumeIDs.erase(volume.id) == 0 ? m_reusableSnapshots : ReusableSnapshotSource(),
        .lastDiskChange = m_lastDiskChange,
        .recordStorageStory = std::move(recordStorageStory),
    };
    m_scanTask = m_tasks.start([run = std::move(run)](std::stop_token stop) { runScan(run, stop); });
}

// Runs on the scan task's thread: publishes the map of the candidates, picks the snapshot source,
// then passes each snapshot through the worker until the feed ends. Success, failure and
// cancellation alike reach the last post, which calls finish(); the mark makes that call do
// nothing once a newer scan has taken over.
void DiskMapSession::runScan(const ScanRun& run, std::stop_token stop) {
    const MainThread& main = run.main;
    const Generation::Mark& g = run.generation;
    std::unique_ptr<DiskMapSnapshotFeed> feed;
    std::optional<std::string> failure;  // why the scan stopped short, shown with the map
    // Called only inside steps on the main thread, so no reset() can slip in between this check
    // and the work that follows it.
    auto current = [&] { return !stop.stop_requested() && g.isCurrent(); };
    try {
        throwIfStopped(stop);
        // The map of the candidates alone, while no scan result exists.
        DiskMapPreparedUpdate first = run.worker->update(stop).get();
        // A session that is gone or has moved on gives false, and the volume is then not read at
        // all.
        const bool goOn = main.ask(stop, [&](DiskMapSession& s) {
                              if (!current()) return false;
                              s.apply(first, g);
                              s.checkHeldFiles();
                              return true;
                          }).value_or(false);
        if (goOn) {
            DiskMapSnapshotFeed::Source source = run.snapshots;
            bool reading = true;
            if (run.reusableSnapshots) {
                // Asked on this thread, before the step below, so that a slow answer does not hold
                // up the main thread.
                const std::optional<Date> known = run.lastDiskChange ? run.lastDiskChange(run.volume) : std::nullopt;
                // The two layers of optional differ in meaning. An empty outer one says the
                // session is gone or has moved on, and nothing is read. An empty inner one says no
                // change is known, so the source gets no date limit. When both the caller and the
                // session know a change, the later date counts.
                auto notBefore = main.ask(stop, [&](DiskMapSession& s) -> std::optional<std::optional<Date>> {
                                     if (!current()) return std::nullopt;
                                     std::optional<Date> later = s.lastChange(run.volume.id);
                                     if (known && (!later || *known > *later)) later = known;
                                     return later;
                                 }).value_or(std::nullopt);
                if (notBefore) {
                    source = [reusable = run.reusableSnapshots, date = *notBefore](const std::string& path) {
                        return reusable(path, date);
                    };
                } else {
                    reading = false;
                }
            }
            if (reading) {
                throwIfStopped(stop);
                feed = std::make_unique<DiskMapSnapshotFeed>(run.volume.mountPath, run.pace, std::move(source));
                // next() takes no stop token, so a stop would go unnoticed until another snapshot
                // arrived. The callback cancels the feed at once, or immediately here when the
                // stop was requested earlier.
                std::stop_callback cancelFeed(stop, [&] { feed->cancel(); });
                while (auto snapshot = feed->next()) {
                    throwIfStopped(stop);
                    if (snapshot->progress) {
                        main.post([p = *snapshot->progress, g](DiskMapSession& s) {
                            // Once finish() has cleared the progress, a late step must not bring
                            // it back.
                            if (g.isCurrent() && s.m_isScanning.value()) s.publishProgress(p);
                        });
                    }
                    // Only a finished map goes on to the Story; others need no copy.
                    const bool mayRecord =
                        snapshot->isFinished && snapshot->provenance != DiskMapSnapshotProvenance::livePartial;
                    // The copy has to be made before consume(), which takes the snapshot over.
                    std::optional<DiskMapInventorySnapshot> kept;
                    if (mayRecord) kept = *snapshot;
                    auto update = run.worker->consume(std::move(*snapshot), stop).get();
                    // When the worker has no update for a snapshot, nothing is published and the
                    // Story does not receive that map either.
                    if (!update) continue;
                    if (stop.stop_requested()) break;
                    RecordStorageStory story = kept ? run.recordStorageStory : RecordStorageStory();
                    std::function<void(DiskMapSession&)> publish =
                        [u = std::move(*update), kept = std::move(kept), volumeID = run.volume.id,
                         startedAt = run.startedAt, story = std::move(story), g](DiskMapSession& s) {
                            if (!g.isCurrent()) return;
                            s.apply(u, g);
                            // Checked on the main thread at the moment of publishing, so changes
                            // reported since the snapshot was taken are included. A map walked
                            // during a change may mix the disk before and after it, so it is shown
                            // but not recorded.
                            if (kept && story && !s.m_invalidatedDuringScan &&
                                !s.walkOverlapsChange(*kept, volumeID, startedAt))
                                story(*kept, u.presentation.storage);
                        };
                    main.post(std::move(publish));
                }
                failure = feed->failure();
                feed->cancel();
            }
        }
    } catch (const DiskMapWorkerError&) {
        if (feed) feed->cancel();
        // reset() advances the generation, so the finishing step posted further down then finds
        // its mark outdated.
        main.post([g](DiskMapSession& s) {
            if (g.isCurrent()) s.reset();
        });
    } catch (const CancellationError&) {
        if (feed) feed->cancel();  // nothing more is published
    } catch (const std::exception& e) {
        // Ends like a finished scan: whatever map was applied stands.
        if (feed) feed->cancel();
        failure = e.what();
    }
    if (failure) run.log->log(kLogCategory, "The storage map of " + run.volume.mountPath + " stopped: " + *failure);
    main.post([g, failure = std::move(failure)](DiskMapSession& s) {
        if (g.isCurrent()) s.m_mappingFailure.set(failure);
        s.finish(g);
    });
    // The feed goes last: releasing it waits for the scan to wind down.
}

void DiskMapSession::publishProgress(const DiskMapScanProgress& progress) {
    // With 0.42 on show and 0.40 arriving in the same pass, 0.42 stays while the folder and byte
    // counts are taken from the new figures. A new pass, or a report without a fraction, replaces
    // the old value as it is.
    DiskMapScanProgress shown = progress;
    const auto& current = m_mappingProgress.value();
    // Within one pass the fraction never goes down.
    if (current && current->pass == progress.pass && current->fraction && progress.fraction &&
        *progress.fraction < *current->fraction)
        shown.fraction = current->fraction;
    m_mappingProgress.set(shown);
}

void DiskMapSession::finish(const Generation::Mark& generation) {
    if (!generation.isCurrent()) return;
    m_scanTask = BackgroundTask();  // its work is done; the thread winds down by itself
    m_isScanning.set(false);
    m_isRefreshingSavedMap.set(false);
    m_mappingProgress.set(std::nullopt);
    // The map is dated by when its inventory was captured, not by when the scan ended, so a reused
    // saved map keeps its real age and finishedMapIsOld() counts from there.
    if (m_hasUsableResult)
        m_lastMappedAt.set(m_lastInventoryCapturedAt.value_or(m_now()));
    else
        m_context.reset();  // nothing stands: the next request scans again
    // Only the context goes: the map stays on show, but the next request no longer matches it and
    // starts a scan.
    if (m_invalidatedDuringScan) {
        m_invalidatedDuringScan = false;
        m_context.reset();
    }
}

void DiskMapSession::reset() {
    // Every mark handed out so far is outdated from here on, so steps that running tasks have
    // already posted cannot put the old map back after the fields are cleared.
    m_generation.advance();
    // Only the tasks kept in slots are given up. Those launched by record() and
    // measureProtectedSpace() go on, because their results outlive the map. The remembered
    // changes, moves and measurements, as well as the last Overview, are likewise left in place.
    for (BackgroundTask* task : {&m_scanTask, &m_updateTask, &m_focusTask, &m_heldFileTask}) *task = BackgroundTask();
    m_worker.reset();
    m_workerVolumeID.reset();
    m_workerIsStartup = false;
    m_heldFiles.set({});
    m_heldFileStatus.set({});
    m_heldFileDevices.clear();
    m_heldFilesCheckedAt.reset();
    m_context.reset();
    m_presentation.set(std::nullopt);
    // Revisions belong to a worker. If 40 were left here, an update numbered 1 from the next
    // worker would be dropped as old.
    m_appliedRevision = 0;
    m_appliedContentRevision = 0;
    m_appliedPresentationRevision = 0;
    m_hasUsableResult = false;
    m_invalidatedDuringScan = false;
    m_isScanning.set(false);
    m_isRefreshingSavedMap.set(false);
    m_isPartialResult.set(false);
    m_mappingProgress.set(std::nullopt);
    m_lastMappedAt.set(std::nullopt);
    m_mappingFailure.set(std::nullopt);
    m_lastInventoryCapturedAt.reset();
}

void DiskMapSession::focus(const std::string& nodeID) {
    if (!m_worker) return;
    // Quick successive calls share one slot, so a later choice takes the place of an earlier one
    // still being prepared.
    m_focusTask = m_tasks.start([main = mainThread(), log = m_log, worker = m_worker, nodeID,
                                 g = m_generation.mark()](std::stop_token stop) {
        main.applyFromWorker(*log, "Focusing the storage map", g, [&] { return worker->focus(nodeID, stop).get(); });
    });
}

const DiskMapNode* DiskMapSession::root() const {
    // The pointer belongs to the presentation on show. A caller that needs it beyond the next
    // update or reset has to hold a copy of the presentation, which shares the tree.
    const auto& presentation = m_presentation.value();
    return presentation ? presentation->root.get() : nullptr;
}

// --- Held files ----------------------------------------------------------------

void DiskMapSession::checkHeldFiles() {
    if (!m_worker || !m_heldFileFinder.find) return;
    const Date t = m_now();
    if (m_heldFilesCheckedAt && t - *m_heldFilesCheckedAt < kHeldFileSearchSpacing) return;
    // Set when the search starts, so calls made while it runs do not begin another. A failed
    // search uses up the interval too, while reset() clears the date and lets a new map search at
    // once.
    m_heldFilesCheckedAt = t;
    m_heldFileTask = m_tasks.start([main = mainThread(), log = m_log, finder = m_heldFileFinder,
                                    devices = m_heldFileDevices, worker = m_worker,
                                    g = m_generation.mark()](std::stop_token stop) {
        // The search walks every process's open files: background work.
        ThreadPriority::lowerCurrentThreadForBackgroundWork();
        std::vector<HeldFile> files;
        try {
            files = finder.find(devices);
        } catch (const std::exception& e) {
            log->log("HeldFiles", std::string("Looking for held files failed: ") + e.what());
            return;  // no answer: the list on show stays
        }
        if (stop.stop_requested()) return;
        // The session takes the list first and compares the mark. An outdated search changes
        // nothing there, and the worker is then not told of it.
        const bool shown = main.ask(stop, [&](DiskMapSession& s) { return s.showHeldFiles(files, g); }).value_or(false);
        if (shown) showOnWorker(main, *log, worker, files, g, stop);
    });
}

bool DiskMapSession::showHeldFiles(const std::vector<HeldFile>& files, const Generation::Mark& generation) {
    if (!generation.isCurrent()) return false;
    m_heldFiles.set(files);
    return true;
}

void DiskMapSession::showOnWorker(const MainThread& main, SystemLog& log, const std::shared_ptr<DiskMapWorker>& worker,
                                  const std::vector<HeldFile>& files, const Generation::Mark& generation,
                                  std::stop_token stop) {
    // A vanished volume does not reset the map from here.
    askWorker(log, "Showing held files in the storage map", [&] {
        auto update = worker->heldFilesChanged(files, stop).get();
        if (update) main.post([u = std::move(*update), generation](DiskMapSession& s) { s.apply(u, generation); });
    });
}

std::optional<HeldFile> DiskMapSession::heldFile(const std::string& nodeID) const {
    // Compares the ids that the tree gives to held files, so a node on show is found without a
    // separate table. An id of any other node gives nothing.
    for (const auto& file : m_heldFiles.value())
        if (DiskMapTree::heldNodeID(file) == nodeID) return file;
    return std::nullopt;
}

void DiskMapSession::quitHolders(const std::string& nodeID, bool force) {
    // A copy, because a search may replace the list while the quit is still being followed.
    const std::optional<HeldFile> file = heldFile(nodeID);
    if (!file) return;
    if (auto it = m_heldFileStatus->find(nodeID); it != m_heldFileStatus->end() && it->second == HeldFileStatus::quitting)
        return;  // the first request is still being followed
    // Checked before the status is set: with no worker no task would follow, and the file would
    // stay marked as quitting.
    if (!m_worker) return;
    m_heldFileStatus.modify([&](auto& status) { status[nodeID] = HeldFileStatus::quitting; });

    QuitRequest request{
        .main = mainThread(),
        .log = m_log,
        .clock = m_clock,
        .finder = m_heldFileFinder,
        .devices = m_heldFileDevices,
        .generation = m_generation.mark(),
        .worker = m_worker,
        .storageSnapshot = m_storageSnapshot,
        .mount = m_context ? std::optional(m_context->volume.mountPath) : std::nullopt,
        .before = std::nullopt,
        .file = *file,
        .nodeID = nodeID,
        .force = force,
    };
    // Read before the quit is sent. Afterwards the freed bytes could already be included, and the
    // target computed from this figure might never be reached.
    if (request.mount) request.before = m_storageSnapshot(*request.mount).available;

    if (m_heldFileFinder.quit) m_heldFileFinder.quit(file->holders, force);  // sent before this returns
    // Takes the slot of a search that may be running; runQuit() searches again itself once the
    // holders had time to exit.
    m_heldFileTask = m_tasks.start([request = std::move(request)](std::stop_token stop) { runQuit(request, stop); });
}

// Waits for the holders, searches again, settles the file's status, shows the new list and then
// follows the free space. The status comes before the parts that a stop or an outdated mark can
// skip, so that no file is left marked as quitting by them.
void DiskMapSession::runQuit(const QuitRequest& r, std::stop_token stop) {
    const MainThread& main = r.main;
    Clock& clock = *r.clock;
    auto afterSeconds = [&](double seconds) {
        // Gives an absolute time: 0.2 adds 200,000,000 to the current reading. A deadline is
        // therefore computed once before its loop, a pause anew in each round.
        return clock.continuousNanoseconds() + static_cast<std::uint64_t>(seconds * 1e9);
    };

    // Give the holders up to 3 s to exit. Each pause lasts its full 0.2 s even
    // once this task is cancelled, so a cancelled task never spins here.
    const std::uint64_t holderDeadline = afterSeconds(kHolderWait);
    auto anyRunning = [&] {
        // When nothing can tell whether a holder is running, the wait is skipped and the search
        // decides alone.
        if (!r.finder.isRunning) return false;
        return std::any_of(r.file.holders.begin(), r.file.holders.end(),
                           [&](const HeldFileHolder& h) { return r.finder.isRunning(h); });
    };
    while (clock.continuousNanoseconds() < holderDeadline && anyRunning())
        clock.sleepUntil(afterSeconds(kHolderPause), std::stop_token());

    std::vector<HeldFile> files;
    bool answered = true;
    try {
        if (r.finder.find) files = r.finder.find(r.devices);
    } catch (const std::exception& e) {
        answered = false;  // a search that fails proves nothing freed: the file counts as still held
        r.log->log("HeldFiles", std::string("Looking for held files after a quit failed: ") + e.what());
    }
    // Compared by device and inode, because the new search may list the same file with other
    // holders.
    const std::string key = heldFileKey(r.file);
    const bool stillHeld = !answered || std::any_of(files.begin(), files.end(),
                                                    [&](const HeldFile& f) { return heldFileKey(f) == key; });

    // A cancelled quit still settles the file's status, so this wait ignores the stop.
    const bool present = main.ask(std::stop_token(), [&](DiskMapSession& s) {
                             s.m_heldFilesCheckedAt = s.m_now();  // also spaces out the periodic search
                             s.m_heldFileStatus.modify([&](auto& status) {
                                 if (stillHeld)
                                     status[r.nodeID] = r.force ? HeldFileStatus::cantQuit : HeldFileStatus::stillOpen;
                                 else
                                     status.erase(r.nodeID);
                             });
                             return true;
                         }).value_or(false);
    // After a failed search `files` is empty without meaning that nothing is held, so it must not
    // replace the list on show.
    if (!present || !answered) return;
    const bool shown =
        main.ask(stop, [&](DiskMapSession& s) { return s.showHeldFiles(files, r.generation); }).value_or(false);
    if (shown) showOnWorker(main, *r.log, r.worker, files, r.generation, stop);
    // A file still held frees no space, and without an earlier reading there is nothing to measure
    // the gain against.
    if (stillHeld || !r.mount || !r.before) return;

    // Follow the freed space for up to 30 s: the volume should gain 90 % of the file.
    const std::int64_t target = saturatingAdd(*r.before, saturatingMultiply(r.file.bytes, std::int64_t{9}) / 10);
    const std::uint64_t spaceDeadline = afterSeconds(kFreeSpaceWait);
    auto ask = [&] {
        askWorker(*r.log, "Showing freed space in the storage map", [&] {
            auto update = r.worker->heldFilesChanged(files, stop).get();
            if (update) main.post([u = std::move(*update), g = r.generation](DiskMapSession& s) { s.apply(u, g); });
        });
    };
    // With 5,000 bytes available before and a file of 1,000, the loop ends at 5,900 available,
    // since 1,000 * 9 / 10 is 900, or at the deadline if other writes use up the space first.
    while (clock.continuousNanoseconds() < spaceDeadline && r.storageSnapshot(*r.mount).available < target) {
        // A stop during the pause ends the task without the closing update.
        if (!clock.sleepUntil(afterSeconds(kFreeSpacePause), stop)) return;
        // The mark is compared on the main thread, where reset() advances it. An outdated one
        // skips this round's update.
        const bool currentGeneration =
            main.ask(stop, [&](DiskMapSession&) { return r.generation.isCurrent(); }).value_or(false);
        if (currentGeneration) ask();
    }
    // One more update after the loop shows the last state, also when the space was already there
    // at the first test and the loop body never ran.
    ask();
}

// --- Protected space ----------------------------------------------------------------

void DiskMapSession::measureProtectedSpace() {
    // Measurements sit in no slot, so a second one would run beside the first instead of replacing
    // it.
    if (m_protectedSpaceStatus.value() == ProtectedSpaceStatus::measuring) return;
    if (!m_worker || !m_workerIsStartup || !m_workerVolumeID) return;
    m_protectedSpaceStatus.set(ProtectedSpaceStatus::measuring);
    // In no slot: reset() does not cancel it; its map update is dropped when
    // the generation moved on.
    m_tasks.launch([main = mainThread(), log = m_log, measurer = m_protectedSpaceMeasurer, g = m_generation.mark(),
                   worker = m_worker, v = *m_workerVolumeID](std::stop_token stop) {
        std::vector<ProtectedSpacePart> parts;
        try {
            parts = measurer.measure();
        } catch (const ProtectedSpaceError& e) {
            // A cancelled measurement returns to idle, so it is not reported as a failure.
            const auto status = e.kind() == ProtectedSpaceError::Kind::cancelled ? ProtectedSpaceStatus::idle
                                                                                  : ProtectedSpaceStatus::failed;
            // No mark is checked here: the status belongs to the session and not to one map, and
            // it has to leave `measuring` even after a reset.
            main.post([status](DiskMapSession& s) { s.m_protectedSpaceStatus.set(status); });
            return;
        } catch (const std::exception& e) {
            log->log(kLogCategory, std::string("Measuring protected space failed: ") + e.what());
            main.post([](DiskMapSession& s) { s.m_protectedSpaceStatus.set(ProtectedSpaceStatus::failed); });
            return;
        }
        // Stored and saved whatever the generation, because the result describes the volume and
        // the next worker for it is given this entry. The parts can be moved out of the task, as
        // it waits for the step.
        auto measurement = main.ask(stop, [&](DiskMapSession& s) {
            ProtectedSpaceMeasurement m{v, s.m_now(), std::move(parts)};
            // Keeps one measurement per volume: the new one takes the place of the old.
            std::erase_if(s.m_protectedSpace, [&](const auto& old) { return old.volumeID == v; });
            s.m_protectedSpace.push_back(m);
            if (s.m_defaults) DiskMapSessionStorage::saveProtectedSpace(*s.m_defaults, s.m_protectedSpace);
            s.m_protectedSpaceStatus.set(ProtectedSpaceStatus::idle);
            return m;
        });
        // Nothing came back when the session is gone or the task was stopped first, so the worker
        // has nothing to show.
        if (!measurement) return;
        askWorker(*log, "Showing protected space in the storage map", [&] {
            auto update = worker->measuredProtectedSpace(*measurement, stop).get();
            if (update) main.post([u = std::move(*update), g](DiskMapSession& s) { s.apply(u, g); });
        });
    });
}

}  // namespace dravik
