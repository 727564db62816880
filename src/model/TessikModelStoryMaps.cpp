// The volume's storage history: capacity sampling and clearing, the values
// derived from samples and Story checkpoints, and Story maps (while idle,
// when stale, and turned into checkpoints).

#include <algorithm>
#include <cmath>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/Saturating.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

constexpr const char* kMapCheckpointNotSaved = "The storage map finished, but its private Story checkpoint could not be saved.";

// Searches from the back and goes by list position, not by date, so the checkpoints must be
// ordered oldest first. Checkpoints from other sources are passed over.
std::optional<StorageStoryCheckpoint> lastMap(const std::vector<StorageStoryCheckpoint>& checkpoints) {
    for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it)
        if (it->source == StorageStorySource::diskMap) return *it;
    return std::nullopt;
}

StorageSnapshot storageOf(const StorageVolume& volume) { return StorageSnapshot{volume.total, volume.available}; }

}  // namespace

// --- Capacity readings -----------------------------------------------------------------

void TessikModel::startCapacitySampling() {
    // The first reading is the start-up load's; this one refreshes hourly.
    m_capacitySamplingTask =
        startRepeating(kCapacitySamplingPeriod, false, [](TessikModel& model) { model.refreshVolumes(); });
}

// Posts the job to the main executor at a fixed spacing until a stop is requested or the model is
// gone. The caller has to keep the returned task to control the loop.
BackgroundTask TessikModel::startRepeating(double period, bool firstAtOnce, std::function<void(TessikModel&)> job) {
    return m_samplingTasks.start([weak = weak_from_this(), executor = m_mainExecutor, clock = m_clock, period,
                                  firstAtOnce, job = std::move(job)](std::stop_token stop) {
        const auto nanoseconds = static_cast<std::uint64_t>(period * 1e9);
        // With firstAtOnce false the first round only sleeps; from the second round on, due is
        // true and the job is posted.
        for (bool due = firstAtOnce;; due = true) {
            // Checked again after each sleep, so a stop requested during the wait ends the loop
            // before another job is posted.
            if (stop.stop_requested() || weak.expired()) return;
            if (due)
                executor->post([weak, job] {
                    if (auto model = weak.lock()) job(*model);
                });
            // The wait is counted from the present moment, not from the previous deadline, so a
            // late round is not followed by a burst of catch-up jobs.
            clock->sleepUntil(clock->continuousNanoseconds() + nanoseconds, stop);
        }
    });
}

void TessikModel::clearCapacityHistory() {
    const StorageVolume volume = m_selectedVolume.value();
    // Raising the generation makes any recording already under way outdated, so its result cannot
    // bring the cleared readings back on screen.
    const std::uint64_t generation = ++m_capacityRecordGeneration;
    m_capacityQueue->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_capacityHistoryStore,
                           id = volume.id, name = volume.name, at = now(), generation] {
        std::vector<CapacitySample> kept = store->clear(id, at);
        executor->post([weak, kept = std::move(kept), name, generation]() mutable {
            auto model = weak.lock();
            if (!model) return;
            // If a newer recording has started since, its list will follow and this one is
            // skipped. The notice is shown in both cases, because the store has been cleared
            // either way.
            if (model->m_capacityRecordGeneration == generation) model->m_capacityHistory.set(std::move(kept));
            model->m_notice.set("Disk Runway readings for " + name + " were cleared. It starts learning again from today.");
        });
    });
}

int TessikModel::capacityHistoryDayCount() const {
    const std::string& id = m_selectedVolume->id;
    // Each sample of the selected volume counts as one without a look at its date, so the figure
    // depends on how many samples the store keeps per day.
    return static_cast<int>(std::count_if(m_capacityHistory->begin(), m_capacityHistory->end(),
                                          [&](const CapacitySample& s) { return s.volumeID == id; }));
}

DiskRunway TessikModel::diskRunway() const {
    const std::string& id = m_selectedVolume->id;
    std::vector<CapacitySample> samples;
    for (const CapacitySample& s : m_capacityHistory.value())
        if (s.volumeID == id) samples.push_back(s);
    // Story checkpoints carry total and available space too, so they add data points to the
    // forecast. They are appended after the samples, which means the combined list is not in date
    // order.
    for (const StorageStoryCheckpoint& c : storageStoryForSelectedVolume())
        samples.push_back(CapacitySample{c.capturedAt, c.volumeID, c.storage.total, c.storage.available});
    return DiskRunway::forecast(samples, now());
}

// Keeps the order of m_storageStory, which lastMap depends on.
std::vector<StorageStoryCheckpoint> TessikModel::storageStoryForSelectedVolume() const {
    std::vector<StorageStoryCheckpoint> mine;
    for (const StorageStoryCheckpoint& c : m_storageStory.value())
        if (c.volumeID == m_selectedVolume->id) mine.push_back(c);
    return mine;
}

StorageStoryAnalysis TessikModel::storageStoryAnalysis() const {
    std::vector<StorageStoryCheckpoint> points = storageStoryForSelectedVolume();
    // With no checkpoints this stays at the distant past, so the volume's samples all count as
    // later and are added.
    Date newest = Date::distantPast();
    for (const StorageStoryCheckpoint& c : points) newest = std::max(newest, c.capturedAt);
    // Readings close after a checkpoint would only repeat it.
    for (const CapacitySample& s : m_capacityHistory.value())
        if (s.volumeID == m_selectedVolume->id && s.capturedAt - newest > kCapacitySamplingPeriod)
            points.push_back(StorageStoryCheckpoint::capacityReading(s));
    return StorageStoryAnalysis(std::move(points));
}

// --- Story maps ------------------------------------------------------------------------------

void TessikModel::startIdleStoryMaps() {
    // Repeated calls are harmless, as a started scheduler is left alone.
    if (m_idleStoryMaps->isStarted()) return;
    m_idleStoryMaps->start([weak = weak_from_this()] {
        if (auto model = weak.lock()) model->mapStoryWhileIdleIfDue(model->now());
    });
}

// Returns true when a background map was asked for. updateStorageStoryMap can still turn the
// request down if the volume does not pass its check.
bool TessikModel::mapStoryWhileIdleIfDue(Date at) {
    if (!m_storedPreferences.mapsStoryWhenIdle) return false;
    const StorageVolume& selected = m_selectedVolume.value();
    if (!selected.isConnected) return false;
    if (m_diskMapSession->isScanning().value()) return false;
    // A walk during a scan or a cleanup would compete with it for the disk, and a cleanup could
    // change files while they are being measured.
    if (m_isScanning.value() || m_cleanupActivity.value() != CleanupActivity::idle) return false;
    // A volume that was never mapped gets its first map from a person.
    const std::optional<StorageStoryCheckpoint> last = lastMap(storageStoryForSelectedVolume());
    if (!last || !IdleStoryMapScheduler::isDue(*last, storageOf(selected), at)) return false;
    updateStorageStoryMap(DiskScanPace::background());
    return true;
}

// Used by both the idle and the stale path; the pace is what sets them apart. The finished map
// comes back through recordStorageMap, which checks the volume again because the selection may
// have changed during the walk.
void TessikModel::updateStorageStoryMap(DiskScanPace pace) {
    if (m_diskMapSession->isScanning().value()) return;
    if (!validateSelectedVolumeForRead()) return;
    const StorageVolume volume = m_selectedVolume.value();
    // A fresh walk: the saved map of the volume is not reused.
    m_diskMapSession->refresh(volume, m_snapshot->candidates, storageOf(volume), pace,
                              [weak = weak_from_this()](const DiskMapInventorySnapshot& map,
                                                        const StorageSnapshot& storage) {
                                  if (auto model = weak.lock()) model->recordStorageMap(map, storage);
                              });
}

void TessikModel::updateStorageStoryMapIfStale(Date at) {
    if (!m_selectedVolume->isConnected || m_diskMapSession->isScanning().value() || m_isScanning.value()) return;
    const std::optional<StorageStoryCheckpoint> last = lastMap(storageStoryForSelectedVolume());
    if (!last) return;
    const std::vector<CleanupRecord> receipts = selectedVolumeHistory();
    // A map from 09:00 is stale once a receipt completed at 09:30 exists. Without such a receipt,
    // age alone decides, measured against kStoryReadingWindow.
    const bool changedSince = std::any_of(receipts.begin(), receipts.end(), [&](const CleanupRecord& r) {
        return r.completedAt > last->capturedAt;
    });
    if (changedSince || at - last->capturedAt > kStoryReadingWindow) updateStorageStoryMap(DiskScanPace::foreground());
}

// Turns a map into a Story checkpoint if it still matches the selected volume and its mount path.
// A fresh map is recorded with the storage figures it came with, while a cached preview must first
// pass the tests below.
void TessikModel::recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
    const StorageVolume& selected = m_selectedVolume.value();
    if (map.volumeID != selected.id || map.root.path != selected.mountPath) return;

    StorageSnapshot figures = storage;
    if (map.provenance == DiskMapSnapshotProvenance::cachedPreview) {
        // A saved map: neither its timing nor the figures it came with can be trusted.
        const Date start = map.scanStartedAt.value_or(Date::distantPast());
        auto within = [&](const std::optional<Date>& date) {
            return date && *date >= start && *date <= map.capturedAt;
        };
        // A change between start and capture may be only partly reflected in the map. For a scan
        // from 10:00 to 10:05, a cleanup completed at 10:03 rejects the map, while one at 10:06
        // does not.
        for (const CleanupRecord& r : m_history.value()) {
            if (!recordBelongsToSelectedVolume(r)) continue;
            if ((r.movedItemCount >= 1 && within(r.completedAt)) || within(r.restoredAt) ||
                within(r.permanentlyRemovedAt))
                return;
        }
        if (within(m_storedPreferences.lastTrashChangeAt)) return;
        // The same saved map can be delivered more than once. An existing map checkpoint of this
        // volume closer than kCachedMapSpacing stands for it already.
        for (const StorageStoryCheckpoint& c : m_storageStory.value())
            if (c.source == StorageStorySource::diskMap && c.volumeID == map.volumeID &&
                std::abs(c.capturedAt - map.capturedAt) < kCachedMapSpacing)
                return;
        // Takes the free space from a reading close to the capture time. If there is none, no
        // checkpoint is made, since pairing the map with figures from another time would distort
        // the Story.
        const std::optional<StorageSnapshot> reading = storageReading(map.volumeID, map.capturedAt);
        if (!reading) return;
        figures = *reading;
    }
    std::optional<StorageStoryCheckpoint> checkpoint = StorageStoryCheckpoint::diskMap(map, figures);
    if (checkpoint) recordStoryCheckpoint(std::move(*checkpoint));
}

// Writes on the Story queue and shows the stored list on the main executor. Without a Story store
// the checkpoint is dropped silently.
void TessikModel::recordStoryCheckpoint(StorageStoryCheckpoint checkpoint) {
    if (!m_storageStoryStore) return;
    m_storyQueue->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_storageStoryStore,
                        checkpoint = std::move(checkpoint)] {
        std::optional<std::vector<StorageStoryCheckpoint>> stored;
        std::optional<std::string> storeError;
        try {
            stored = store->record(checkpoint);
        } catch (const StorageStoryStoreError& error) {
            storeError = error.errorDescription();
        } catch (const std::exception&) {
            // A failed write: told below without the store's text.
        }
        executor->post([weak, stored = std::move(stored), storeError = std::move(storeError)]() mutable {
            auto model = weak.lock();
            if (!model) return;
            if (stored) {
                model->m_storageStory.set(std::move(*stored));
                // A successful write returns a readable Story, so an earlier load error no longer
                // applies.
                model->m_storageStoryLoadError.set(std::nullopt);
                return;
            }
            // Only a StorageStoryStoreError replaces the load error. After another exception the
            // previous value stays, but the notice appears in both cases.
            if (storeError) model->m_storageStoryLoadError.set(std::move(storeError));
            model->m_notice.set(kMapCheckpointNotSaved);
        });
    });
}

// Finds the reading of this volume nearest in time to the given date, before or after it, among
// capacity samples and Story checkpoints. Returns nothing if none lies within kStoryReadingWindow.
std::optional<StorageSnapshot> TessikModel::storageReading(const std::string& volumeID, Date near) const {
    std::optional<StorageSnapshot> best;
    double bestDistance = 0;
    auto consider = [&](Date at, const StorageSnapshot& storage) {
        const double distance = std::abs(at - near);
        // A reading exactly at the edge of the window still counts. Among those inside, a sample
        // 20 minutes away gives way to a checkpoint 5 minutes away.
        if (distance > kStoryReadingWindow) return;
        // Strictly closer only: on a tie the pair seen first (a sample) wins.
        if (!best || distance < bestDistance) {
            best = storage;
            bestDistance = distance;
        }
    };
    for (const CapacitySample& s : m_capacityHistory.value())
        if (s.volumeID == volumeID) consider(s.capturedAt, StorageSnapshot{s.total, s.available});
    for (const StorageStoryCheckpoint& c : m_storageStory.value())
        if (c.volumeID == volumeID) consider(c.capturedAt, c.storage);
    return best;
}

}  // namespace dravik
