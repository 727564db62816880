// The storage map's and the page models' callbacks, and the capacity
// readings they lead to.

#include <algorithm>
#include <map>

#include "model/TessikModel.h"
#include "model/VolumePaths.h"

namespace dravik {

// Returns the latest of the given Trash change and the dates in this volume's receipts, or nothing
// when there is neither. The receipts may come in any order.
std::optional<Date> TessikModel::lastDiskChange(const StorageVolume& volume,
                                                const std::vector<CleanupRecord>& receipts,
                                                std::optional<Date> lastTrashChangeAt) {
    std::optional<Date> latest = lastTrashChangeAt;
    auto consider = [&](Date date) {
        if (!latest || date > *latest) latest = date;
    };
    for (const CleanupRecord& r : receipts) {
        // A receipt without a volume ID is counted for the startup volume and for no other.
        const bool belongs = r.volumeID ? *r.volumeID == volume.id : volume.isStartup;
        if (!belongs) continue;
        // A cleanup that moved nothing did not change the disk, so its completion date is skipped.
        // Its restore and removal dates are still considered.
        if (r.movedItemCount >= 1) consider(r.completedAt);
        if (r.restoredAt) consider(*r.restoredAt);
        if (r.permanentlyRemovedAt) consider(*r.permanentlyRemovedAt);
    }
    return latest;
}

// Groups the moves by the volume of their source path, so the session gets one call per volume.
// Moves whose source belongs to no known volume are left out.
void TessikModel::recordDiskMoves(const std::vector<DiskMapMove>& moves) {
    std::map<std::string, std::vector<DiskMapMove>> byVolume;
    for (const DiskMapMove& move : moves)
        if (auto id = volumeID(move.from)) byVolume[*id].push_back(move);
    for (const auto& [id, group] : byVolume) m_diskMapSession->record(group, id);
}

void TessikModel::recordTrashMoves(const std::vector<TrashedItem>& items, CleanupOrigin origin) {
    std::map<std::string, std::vector<TrashedItem>> byVolume;
    for (const TrashedItem& item : items)
        if (auto id = volumeID(item.originalPath)) byVolume[*id].push_back(item);
    for (auto& [id, group] : byVolume) {
        const auto& volumes = m_availableVolumes.value();
        auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const StorageVolume& v) { return v.id == id; });
        // The volume may no longer be listed; its items are then skipped while the other groups go
        // on.
        if (volume == volumes.end()) continue;
        onMain([group = std::move(group), origin, volume = *volume](TessikModel& model) {
            model.recordTrashedItems(group, origin, volume);
        });
    }
}

// Opens one change per distinct volume and returns the function that ends them, which the caller
// must run when its work is over. Three paths on two volumes give two changes.
std::function<void()> TessikModel::diskChangeStarting(const std::vector<std::string>& paths) {
    std::vector<std::string> ids;
    for (const std::string& path : paths) {
        auto id = volumeID(path);
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    }
    std::vector<Uuid> changes;
    for (const std::string& id : ids) changes.push_back(m_diskMapSession->beginChange(id));
    return [weak = weak_from_this(), changes] {
        for (const Uuid& change : changes)
            if (auto model = weak.lock()) model->m_diskMapSession->endChange(change);
    };
}

void TessikModel::mapDidReadStorage(const StorageSnapshot& storage) {
    const StorageVolume& selected = m_selectedVolume.value();
    if (!selected.isConnected) return;
    // Totals of zero or less carry no usable reading and would make the comparison below
    // meaningless.
    if (storage.total <= 0 || selected.total <= 0) return;
    // Subtracts as unsigned after finding the larger value, so the result cannot overflow: 5 and
    // -3 give 8.
    auto distance = [](std::int64_t a, std::int64_t b) { return a > b ? static_cast<std::uint64_t>(a) - b
                                                                      : static_cast<std::uint64_t>(b) - a; };
    if (distance(storage.total, selected.total) > static_cast<std::uint64_t>(kMapTotalTolerance)) return;
    // A total that differs too much is not taken as this volume, and a small shift in free space
    // is not worth a refresh. A shift of exactly kMapFreeSpaceStep is enough.
    if (distance(storage.available, selected.available) < static_cast<std::uint64_t>(kMapFreeSpaceStep)) return;
    const Date at = now();
    if (at.timeIntervalSince(m_lastMapStorageRefreshAt) < kMapRefreshSpacing) return;
    // Set before the refresh, so that further map readings are held back from now on.
    m_lastMapStorageRefreshAt = at;
    refreshVolumes();
}

void TessikModel::recordCapacityReadings(Date at) {
    if (!m_capacityHistoryIsLoaded) return;
    std::vector<CapacitySample> samples;
    for (const StorageVolume& v : m_availableVolumes.value())
        if (v.isConnected && v.total > 0) samples.push_back(CapacitySample{at, v.id, v.total, v.available});
    // Leaves before the generation is raised, so an earlier call still under way can publish its
    // result.
    if (samples.empty()) return;
    // Shared with clearCapacityHistory. If calls 4 and 5 are both queued, the store runs both, but
    // the list from 4 is not shown because the counter already stands at 5.
    const std::uint64_t generation = ++m_capacityRecordGeneration;
    // On the capacity queue, after every store call issued before it.
    m_capacityQueue->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_capacityHistoryStore,
                           samples = std::move(samples), at, generation] {
        std::vector<CapacitySample> kept = store->record(samples, at);
        executor->post([weak, kept = std::move(kept), generation]() mutable {
            auto model = weak.lock();
            if (model && model->m_capacityRecordGeneration == generation) model->m_capacityHistory.set(std::move(kept));
        });
    });
}

}  // namespace dravik
