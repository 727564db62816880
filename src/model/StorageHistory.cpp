// The volumes' storage over time: capacity sampling and clearing, the
// Storage Story and its checkpoints, the values derived from both, Story
// maps (while idle, when stale, and turned into checkpoints), and the map
// session's and page models' hooks.

#include "model/StorageHistory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "cleanup/ErrorDescription.h"

namespace dravik {

namespace {

constexpr const char* kMapCheckpointNotSaved = "The storage map finished, but its private Story checkpoint could not be saved.";

// Searches from the back, so the result is the newest map as long as the list runs from oldest to
// newest.
std::optional<StorageStoryCheckpoint> lastMap(const std::vector<StorageStoryCheckpoint>& checkpoints) {
    for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it)
        if (it->source == StorageStorySource::diskMap) return *it;
    return std::nullopt;
}

StorageSnapshot storageOf(const StorageVolume& volume) { return StorageSnapshot{volume.total, volume.available}; }

}  // namespace

StorageHistory::StorageHistory(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                               ModelSettings& settings, ModelNavigation& navigation, ModelActivity& activity,
                               std::shared_ptr<IdleStoryMapScheduler> idleStoryMaps)
    : m_env(environment),
      m_volume(volume),
      m_receipts(receipts),
      m_settings(settings),
      m_navigation(navigation),
      m_activity(activity),
      m_steps(environment.mainExecutor, environment.tasks),
      m_sampling(environment.mainExecutor, environment.samplingTasks),
      m_idleStoryMaps(std::move(idleStoryMaps)) {
    // A scheduler passed in is used as it is. Otherwise one is built on the system's idle
    // conditions, which are held in a member because the scheduler is handed the object itself and
    // not the shared pointer.
    if (!m_idleStoryMaps) {
        m_idleConditions = std::make_shared<SystemIdleConditions>();
        m_idleStoryMaps = std::make_shared<IdleStoryMapScheduler>(*m_env.clock, *m_idleConditions, m_env.mainExecutor);
    }
}

// The repeating refresh captures `this`, so it is cancelled before the members go.
StorageHistory::~StorageHistory() { m_capacitySamplingTask.cancel(); }

// --- Capacity readings -----------------------------------------------------------------

void StorageHistory::loadCapacityHistory(std::function<void()> then) {
    // The store and the date are captured here, so the work on the capacity queue touches no
    // member of this object; members are used again only in the second step.
    m_steps.runOn(
        *m_env.capacityQueue, [store = m_env.capacityHistoryStore, at = m_env.now()] { return store->load(at); },
        [this, then = std::move(then)](std::vector<CapacitySample> samples) {
            m_capacityHistory.set(std::move(samples));
            // Set before `then` runs, because recordCapacityReadings drops its readings while this
            // is false and `then` may already want to record one.
            m_capacityHistoryIsLoaded = true;
            then();
        });
}

// Takes one reading of each connected volume whose size is known, all stamped with the same date
// so that they count as one moment. The store answers with the list it kept, and that list, not
// the samples sent, becomes the published history.
void StorageHistory::recordCapacityReadings(Date at) {
    if (!m_capacityHistoryIsLoaded) return;
    std::vector<CapacitySample> samples;
    for (const StorageVolume& v : m_volume.availableVolumes().value())
        if (v.isConnected && v.total > 0) samples.push_back(CapacitySample{at, v.id, v.total, v.available});
    if (samples.empty()) return;
    // Makes results of earlier calls outdated: when two records are under way, only the list of
    // the later one is published, so an older list cannot replace a newer one.
    m_capacityRecordGeneration.advance();
    // On the capacity queue, after every store call issued before it.
    m_steps.runOn(
        m_capacityRecordGeneration, *m_env.capacityQueue,
        [store = m_env.capacityHistoryStore, samples = std::move(samples), at] { return store->record(samples, at); },
        [this](std::vector<CapacitySample> kept) { m_capacityHistory.set(std::move(kept)); });
}

void StorageHistory::startCapacitySampling() {
    // The first reading is the start-up load's; this one refreshes hourly.
    m_capacitySamplingTask =
        m_sampling.repeat(m_env.clock, kCapacitySamplingPeriod, false, [this] { m_volume.refreshVolumes(); });
}

void StorageHistory::clearCapacityHistory() {
    // Copied, because the selection may change before the queue answers; the notice must still
    // name the volume whose readings were cleared.
    const StorageVolume volume = m_volume.selectedVolume().value();
    m_capacityRecordGeneration.advance();
    m_steps.runOn(
        *m_env.capacityQueue,
        [store = m_env.capacityHistoryStore, id = volume.id, at = m_env.now()] { return store->clear(id, at); },
        [this, id = volume.id, name = volume.name,
         current = m_capacityRecordGeneration.mark()](std::vector<CapacitySample> kept) {
            m_capacityClearedVolumes.insert(id);
            if (current.isCurrent()) m_capacityHistory.set(std::move(kept));
            m_navigation.setNotice("Disk Runway readings for " + name +
                                   " were cleared. It starts learning again from today.");
        });
}

bool StorageHistory::capacityHistoryStartedOver() const {
    return m_capacityClearedVolumes.contains(m_volume.selectedVolume()->id);
}

// Counts the samples held for the selected volume, which equals a number of days only as far as
// the store keeps one sample a day.
int StorageHistory::capacityHistoryDayCount() const {
    const std::string& id = m_volume.selectedVolume()->id;
    return static_cast<int>(std::count_if(m_capacityHistory->begin(), m_capacityHistory->end(),
                                          [&](const CapacitySample& s) { return s.volumeID == id; }));
}

DiskRunway StorageHistory::diskRunway() const {
    const std::string& id = m_volume.selectedVolume()->id;
    std::vector<CapacitySample> samples;
    for (const CapacitySample& s : m_capacityHistory.value())
        if (s.volumeID == id) samples.push_back(s);
    // Checkpoints carry capacity figures too, so they serve as further samples: 3 readings and 2
    // checkpoints give a forecast from 5 points. They are appended after the readings, so the list
    // handed over is not in date order.
    for (const StorageStoryCheckpoint& c : storageStoryForSelectedVolume())
        samples.push_back(CapacitySample{c.capturedAt, c.volumeID, c.storage.total, c.storage.available});
    return DiskRunway::forecast(samples, m_env.now());
}

// --- The Storage Story -----------------------------------------------------------------

StorageStoryFolderArchive* StorageHistory::storyFolderArchive() const {
    // The pointer leads into the store and is valid only as long as the store is; callers must
    // expect null when there is no store.
    return m_env.storageStoryStore ? &m_env.storageStoryStore->folderArchive() : nullptr;
}

// Without a store there is nothing to load, and `then` is called with true before this method
// returns. With a store it is called later, once the result has been published, so callers must
// not depend on either timing.
void StorageHistory::loadStorageStory(std::function<void(bool loaded)> then) {
    if (!m_env.storageStoryStore) return then(true);
    struct Read {
        std::optional<std::vector<StorageStoryCheckpoint>> story;
        std::string failure;
    };
    // Exceptions are turned into text on the story queue, since they could not reach the caller
    // from there. The second step then needs only one test: a value in `story` means success, even
    // when the list is empty.
    m_steps.runOn(
        *m_env.storyQueue,
        [store = m_env.storageStoryStore] {
            Read read;
            try {
                read.story = store->load();
            } catch (const StorageStoryStoreError& error) {
                read.failure = error.errorDescription();
            } catch (const std::exception& error) {
                read.failure = localizedDescription(error);
            }
            return read;
        },
        [this, then = std::move(then)](Read read) {
            if (read.story) {
                m_storageStory.set(std::move(*read.story));
                m_storageStoryLoadError.set(std::nullopt);
                return then(true);
            }
            // A failed load empties the list, so checkpoints from an earlier load do not stand
            // beside the error.
            m_storageStory.set({});
            m_storageStoryLoadError.set(read.failure);
            m_navigation.setNotice(read.failure);
            then(false);
        });
}

// Hands `then` one of three results: the stored list, no list with the store's own error text, or
// neither. The last means either that there is no store or that the write failed with some other
// exception; a caller that must tell these apart has to check for the store first, as
// recordStoryCheckpoint does.
void StorageHistory::recordCheckpoint(StorageStoryCheckpoint checkpoint, Recorded then) {
    if (!m_env.storageStoryStore) return then(std::nullopt, std::nullopt);
    struct Stored {
        std::optional<std::vector<StorageStoryCheckpoint>> list;
        std::optional<std::string> storeError;
    };
    // Recorded on the store's queue, in the order issued.
    m_steps.runOn(
        *m_env.storyQueue,
        [store = m_env.storageStoryStore, checkpoint = std::move(checkpoint)] {
            Stored stored;
            try {
                stored.list = store->record(checkpoint);
            } catch (const StorageStoryStoreError& error) {
                stored.storeError = error.errorDescription();
            } catch (const std::exception&) {
                // Any other failure to write the list: the caller tells it without the store's text.
            }
            return stored;
        },
        [this, then = std::move(then)](Stored stored) {
            // Published before `then` is called, so a callback that reads the story already finds
            // the new checkpoint. The list is copied here because it is still handed on below.
            if (stored.list) m_storageStory.set(*stored.list);
            then(std::move(stored.list), std::move(stored.storeError));
        });
}

void StorageHistory::recordStoryCheckpoint(StorageStoryCheckpoint checkpoint) {
    if (!m_env.storageStoryStore) return;
    recordCheckpoint(std::move(checkpoint), [this](std::optional<std::vector<StorageStoryCheckpoint>> stored,
                                                   std::optional<std::string> storeError) {
        // A successful write removes an error left by an earlier failure. A store error replaces
        // that text, while any other failure leaves it as it was; both failures show the notice.
        if (stored) return clearStorageStoryLoadError();
        if (storeError) setStorageStoryLoadError(std::move(storeError));
        m_navigation.setNotice(kMapCheckpointNotSaved);
    });
}

// Returns copies in the order of the full list, an order that lastMap depends on when it takes the
// last match.
std::vector<StorageStoryCheckpoint> StorageHistory::storageStoryForSelectedVolume() const {
    std::vector<StorageStoryCheckpoint> mine;
    for (const StorageStoryCheckpoint& c : m_storageStory.value())
        if (c.volumeID == m_volume.selectedVolume()->id) mine.push_back(c);
    return mine;
}

StorageStoryAnalysis StorageHistory::storageStoryAnalysis() const {
    std::vector<StorageStoryCheckpoint> points = storageStoryForSelectedVolume();
    // With no checkpoint for the volume this stays in the distant past, so all of its readings
    // pass the test below. Otherwise only readings more than one sampling period after the newest
    // checkpoint are added; older ones give a negative difference and stay out.
    Date newest = Date::distantPast();
    for (const StorageStoryCheckpoint& c : points) newest = std::max(newest, c.capturedAt);
    // Readings close after a checkpoint would only repeat it.
    for (const CapacitySample& s : m_capacityHistory.value())
        if (s.volumeID == m_volume.selectedVolume()->id && s.capturedAt - newest > kCapacitySamplingPeriod)
            points.push_back(StorageStoryCheckpoint::capacityReading(s));
    return StorageStoryAnalysis(std::move(points));
}

void StorageHistory::clearStorageStory() {
    if (!m_env.storageStoryStore) return;
    const StorageVolume& selected = m_volume.selectedVolume().value();
    // The volume's id, its name and the scan are fixed at the call, but the list to keep is read
    // when the step runs, so it includes checkpoints published in between.
    m_steps.onMain([this, id = selected.id, name = selected.name, scan = m_volume.session().snapshot.value()] {
        std::vector<StorageStoryCheckpoint> kept;
        for (const StorageStoryCheckpoint& c : m_storageStory.value())
            if (c.volumeID != id) kept.push_back(c);
        // The current scan stays as the volume's new starting point when it can.
        std::optional<StorageStoryCheckpoint> baseline = StorageStoryCheckpoint::cleanupScan(scan, id);
        // No baseline comes back when the scan cannot serve as a checkpoint of this volume. Its
        // story then ends up empty, and the notice below is worded differently.
        if (baseline) kept.push_back(*baseline);
        struct Replaced {
            std::optional<std::vector<StorageStoryCheckpoint>> stored;
            std::string failure;
        };
        // replace is given the complete new list, which is why the checkpoints of the other
        // volumes had to be gathered into `kept`; without them their stories would be lost as
        // well.
        m_steps.runOn(
            *m_env.storyQueue,
            [store = m_env.storageStoryStore, kept = std::move(kept)]() mutable {
                Replaced replaced;
                try {
                    replaced.stored = store->replace(std::move(kept));
                } catch (const StorageStoryStoreError& error) {
                    replaced.failure = error.errorDescription();
                } catch (const std::exception& error) {
                    replaced.failure = localizedDescription(error);
                }
                return replaced;
            },
            [this, id, name, keptBaseline = baseline.has_value()](Replaced replaced) {
                // If another volume was selected meanwhile, the new list is still published, but
                // neither the notice nor the error appears, as both concern a volume no longer
                // shown.
                const bool stillSelected = m_volume.selectedVolume()->id == id;
                if (!replaced.stored) {
                    if (stillSelected) m_navigation.setErrorMessage(std::move(replaced.failure));
                    return;
                }
                m_storageStory.set(std::move(*replaced.stored));
                if (stillSelected)
                    m_navigation.setNotice(keptBaseline
                                               ? "Past Storage Story checkpoints for " + name +
                                                     " were cleared. Its current scan remains as a local baseline."
                                               : "Storage Story for " + name +
                                                     " was cleared. Other disks and cleanup receipts were not "
                                                     "changed.");
                m_storageStoryLoadError.set(std::nullopt);
            });
    });
}

// Finds the capacity figures closest in time to `near`, before or after it, among the volume's
// samples and checkpoints. A distance equal to the window still counts, and nothing within it
// gives nullopt. For example, a sample 10 seconds before and a checkpoint 10 seconds after give
// the sample, while a checkpoint 9 seconds away would replace it.
std::optional<StorageSnapshot> StorageHistory::storageReading(const std::string& volumeID, Date near) const {
    std::optional<StorageSnapshot> best;
    double bestDistance = 0;
    auto consider = [&](Date at, const StorageSnapshot& storage) {
        const double distance = std::abs(at - near);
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

// --- Story maps ------------------------------------------------------------------------------

void StorageHistory::startIdleStoryMaps() {
    if (m_idleStoryMaps->isStarted()) return;
    // The scheduler is shared and can outlive this object, so the callback asks the lifetime token
    // before it touches a member.
    m_idleStoryMaps->start([this, alive = m_steps.lifetime()] {
        if (!alive.ended()) mapStoryWhileIdleIfDue(m_env.now());
    });
}

// True means that a map was asked for, not that one was made: updateStorageStoryMap does its own
// checks and may still turn the volume down. The work yields to a running map, scan or cleanup.
bool StorageHistory::mapStoryWhileIdleIfDue(Date at) {
    if (!m_settings.preferences().mapsStoryWhenIdle) return false;
    const StorageVolume& selected = m_volume.selectedVolume().value();
    if (!selected.isConnected) return false;
    if (m_env.diskMapSession->isScanning().value()) return false;
    if (m_activity.isScanning().value() || !m_activity.cleanupIsIdle()) return false;
    // A volume that was never mapped gets its first map from a person.
    const std::optional<StorageStoryCheckpoint> last = lastMap(storageStoryForSelectedVolume());
    if (!last || !IdleStoryMapScheduler::isDue(*last, storageOf(selected), at)) return false;
    updateStorageStoryMap(DiskScanPace::background());
    return true;
}

// Both the idle and the stale path end here. The first check keeps a second walk from starting
// while the shared map session is busy. The finished map arrives later in recordStorageMap, which
// tests again whether its volume is the selected one.
void StorageHistory::updateStorageStoryMap(DiskScanPace pace) {
    if (m_env.diskMapSession->isScanning().value()) return;
    if (!m_volume.validateSelectedVolumeForRead()) return;
    const StorageVolume volume = m_volume.selectedVolume().value();
    // A fresh walk: the saved map of the volume is not reused.
    m_env.diskMapSession->refresh(volume, m_volume.session().snapshot->candidates, storageOf(volume), pace,
                                  [this, alive = m_steps.lifetime()](const DiskMapInventorySnapshot& map,
                                                                     const StorageSnapshot& storage) {
                                      if (!alive.ended()) recordStorageMap(map, storage);
                                  });
}

void StorageHistory::updateStorageStoryMapIfStale(Date at) {
    if (!m_volume.selectedVolume()->isConnected || m_env.diskMapSession->isScanning().value() ||
        m_activity.isScanning().value())
        return;
    const std::optional<StorageStoryCheckpoint> last = lastMap(storageStoryForSelectedVolume());
    if (!last) return;
    const std::vector<const CleanupRecord*> receipts = m_receipts.selectedVolumeReceipts();
    const bool changedSince = std::any_of(receipts.begin(), receipts.end(),
                                          [&](const CleanupRecord* r) { return r->completedAt > last->capturedAt; });
    // Either reason is enough: a cleanup completed after the last map, or a map older than the
    // reading window even when no cleanup followed it. A receipt completed at the very moment of
    // the map does not count as newer.
    if (changedSince || at - last->capturedAt > kStoryReadingWindow) updateStorageStoryMap(DiskScanPace::foreground());
}

void StorageHistory::recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
    const StorageVolume& selected = m_volume.selectedVolume().value();
    // The volume may have changed during the walk. The root must also be the mount path, since a
    // map of a folder inside the volume would pass for the whole disk in the Story.
    if (map.volumeID != selected.id || map.root.path != selected.mountPath) return;

    StorageSnapshot figures = storage;
    if (map.provenance == DiskMapSnapshotProvenance::cachedPreview) {
        // A saved map: neither its timing nor the figures it came with can be trusted.
        const Date start = map.scanStartedAt.value_or(Date::distantPast());
        // Both ends count: for a map made from 10:00 to 10:05, a change at 10:05 rejects it and
        // one at 10:06 does not. A map without a start date reaches back to the distant past, so a
        // recorded change at any time up to its capture rejects it.
        auto within = [&](const std::optional<Date>& date) {
            return date && *date >= start && *date <= map.capturedAt;
        };
        for (const CleanupRecord& r : m_receipts.history().value()) {
            if (!m_volume.recordBelongsToSelectedVolume(r)) continue;
            // A cleanup that moved nothing left the disk as it was, so its completion is ignored.
            // Restoring or permanently removing items changes the disk whenever it happens, so
            // those dates are tested without regard to the count.
            if ((r.movedItemCount >= 1 && within(r.completedAt)) || within(r.restoredAt) ||
                within(r.permanentlyRemovedAt))
                return;
        }
        // This date is not tied to a volume, so a Trash change during the walk rejects the map
        // whichever disk it concerned.
        if (within(m_settings.preferences().lastTrashChangeAt)) return;
        // Showing the same saved map again gives a distance of 0, so it is not recorded twice. A
        // different map captured too close to an existing one, before or after it, is left out
        // too.
        for (const StorageStoryCheckpoint& c : m_storageStory.value())
            if (c.source == StorageStorySource::diskMap && c.volumeID == map.volumeID &&
                std::abs(c.capturedAt - map.capturedAt) < kCachedMapSpacing)
                return;
        // The figures must come from near the time of capture; with no such reading the map yields
        // no checkpoint, because current free space would not match its older contents.
        const std::optional<StorageSnapshot> reading = storageReading(map.volumeID, map.capturedAt);
        if (!reading) return;
        figures = *reading;
    }
    std::optional<StorageStoryCheckpoint> checkpoint = StorageStoryCheckpoint::diskMap(map, figures);
    if (checkpoint) recordStoryCheckpoint(std::move(*checkpoint));
}

// --- The map session's and the page models' hooks -----------------------------------------

std::optional<Date> StorageHistory::lastDiskChange(const StorageVolume& volume,
                                                   const std::vector<CleanupRecord>& receipts,
                                                   std::optional<Date> lastTrashChangeAt) {
    std::optional<Date> latest = lastTrashChangeAt;
    auto consider = [&](Date date) {
        if (!latest || date > *latest) latest = date;
    };
    for (const CleanupRecord& r : receipts) {
        // A receipt without a volume id is counted for the startup volume, so it moves that
        // volume's date and leaves those of all others alone.
        const bool belongs = r.volumeID ? *r.volumeID == volume.id : volume.isStartup;
        if (!belongs) continue;
        if (r.movedItemCount >= 1) consider(r.completedAt);
        if (r.restoredAt) consider(*r.restoredAt);
        if (r.permanentlyRemovedAt) consider(*r.permanentlyRemovedAt);
    }
    return latest;
}

// Groups the moves by the volume they came from, because the session records one volume at a time.
// A move whose source path belongs to no known volume is left out.
void StorageHistory::recordDiskMoves(const std::vector<DiskMapMove>& moves) {
    std::map<std::string, std::vector<DiskMapMove>> byVolume;
    for (const DiskMapMove& move : moves)
        if (auto id = m_volume.volumeID(move.from)) byVolume[*id].push_back(move);
    for (const auto& [id, group] : byVolume) m_env.diskMapSession->record(group, id);
}

void StorageHistory::recordTrashMoves(const std::vector<TrashedItem>& items, CleanupOrigin origin) {
    std::map<std::string, std::vector<TrashedItem>> byVolume;
    for (const TrashedItem& item : items)
        if (auto id = m_volume.volumeID(item.originalPath)) byVolume[*id].push_back(item);
    for (auto& [id, group] : byVolume) {
        const auto& volumes = m_volume.availableVolumes().value();
        auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const StorageVolume& v) { return v.id == id; });
        if (volume == volumes.end()) continue;
        // The step may run after the volume list has been replaced, so it carries its own copy of
        // the volume instead of a reference into the list. Each volume gets its own step and so
        // its own call for a receipt.
        m_steps.onMain([this, group = std::move(group), origin, volume = *volume] {
            m_receipts.recordTrashedItems(group, origin, volume);
        });
    }
}

// Opens a change in the map session at once, one for each volume touched: three paths on two
// volumes open two. The caller must call the returned function when the work is over, whether it
// succeeded or not, or the changes stay open.
std::function<void()> StorageHistory::diskChangeStarting(const std::vector<std::string>& paths) {
    std::vector<std::string> ids;
    for (const std::string& path : paths) {
        auto id = m_volume.volumeID(path);
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    }
    std::vector<Uuid> changes;
    for (const std::string& id : ids) changes.push_back(m_env.diskMapSession->beginChange(id));
    // Captures the lifetime token instead of `this`; once this object has ended, calling the
    // function does nothing.
    return [alive = m_steps.lifetime(), session = m_env.diskMapSession, changes] {
        for (const Uuid& change : changes)
            if (!alive.ended()) session->endChange(change);
    };
}

// Lets a map's fresh capacity figures trigger a refresh of the volumes, but only when they differ
// enough from what is shown. The figures themselves are not stored here.
void StorageHistory::mapDidReadStorage(const StorageSnapshot& storage) {
    const StorageVolume& selected = m_volume.selectedVolume().value();
    if (!selected.isConnected) return;
    if (storage.total <= 0 || selected.total <= 0) return;
    auto distance = [](std::int64_t a, std::int64_t b) {
        // Subtracts the smaller from the larger in unsigned arithmetic, since a signed difference
        // of two extreme values could overflow.
        return a > b ? static_cast<std::uint64_t>(a) - b : static_cast<std::uint64_t>(b) - a;
    };
    // A total that is off by exactly the tolerance is still accepted, and free space that differs
    // by exactly one step is already enough for a refresh.
    if (distance(storage.total, selected.total) > static_cast<std::uint64_t>(kMapTotalTolerance)) return;
    if (distance(storage.available, selected.available) < static_cast<std::uint64_t>(kMapFreeSpaceStep)) return;
    const Date at = m_env.now();
    if (at.timeIntervalSince(m_lastMapStorageRefreshAt) < kMapRefreshSpacing) return;
    // Stamped before the refresh, so a reading that arrives during it is held back by the spacing.
    // Readings turned down above leave the stamp alone and do not delay the next useful one.
    m_lastMapStorageRefreshAt = at;
    m_volume.refreshVolumes();
}

}  // namespace dravik
