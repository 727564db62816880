/*
 * Turns a storage map or a cleanup scan into a checkpoint, or into nothing when the source is not
 * fit to record. Both factories check their input before building anything, and the storage check
 * guarantees that used space lies between 0 and the total. For a map the order matters: domain and
 * area totals are gathered first, the mapped bytes are measured from the raw domain totals, and
 * only then are the totals reconciled with the used space.
 */
#include <algorithm>

#include "core/Saturating.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "storage/OverviewStorageInventoryRules.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryDomainSummarizer.h"

namespace dravik {
namespace {

// A full volume with 0 bytes available passes; a zero total, or more free than total space, does
// not.
bool isUsable(const StorageSnapshot& storage) {
    return storage.total > 0 && storage.available >= 0 && storage.available <= storage.total;
}

// Trees smaller than this are left out of a map's folder digest.
constexpr std::int64_t kDigestMinimum = 50'000'000;

}  // namespace

std::optional<StorageStoryCheckpoint> StorageStoryCheckpoint::diskMap(const DiskMapInventorySnapshot& map,
                                                                      const StorageSnapshot& storage,
                                                                      const StorageAreaContext& context) {
    if (!map.isFinished || map.provenance == DiskMapSnapshotProvenance::livePartial || !isUsable(storage))
        return std::nullopt;
    // Plain subtraction is enough, as isUsable() has ruled out overflow and a negative result.
    const std::int64_t used = storage.total - storage.available;
    // A preview read back from disk may carry no totals; a final result
    // carries what its scan summed, even when that is nothing.
    const bool preview = map.provenance == DiskMapSnapshotProvenance::cachedPreview;

    // Copied because the snapshot is const and a preview may need the totals replaced.
    std::vector<StorageDomainTotal> domainTotals = map.domainTotals;
    if (preview && domainTotals.empty())
        domainTotals = StorageStoryDomainSummarizer::totals(map.root.children, context);

    std::map<OverviewStorageKind, std::int64_t> kindTotals = map.overviewKindTotals;
    if (preview && kindTotals.empty()) {
        // accumulate() also fills owner and location totals; a checkpoint has no field for them,
        // so they are dropped.
        OverviewOwnerTotals owners;
        OverviewLocationTotals locations;
        accumulate(map.root, kindTotals, owners, locations, context);
    }

    // Taken before reconciliation fills the rest of the used space.
    std::int64_t mapped = 0;
    // Negative entries count as 0: totals of 300, -50 and 200 make 500. With 450 bytes used, the
    // cap after the loop lowers that to 450, which keeps the mapped share in hasStableCoverage()
    // at 1 or less.
    for (const StorageDomainTotal& total : domainTotals)
        mapped = saturatingAdd(mapped, std::max<std::int64_t>(total.bytes, 0));
    mapped = std::min(mapped, used);

    std::optional<std::map<std::string, std::int64_t>> overviewKinds;
    // Without area totals the field stays absent, which is distinct from an empty map.
    if (!kindTotals.empty()) overviewKinds = StorageStoryDomainSummarizer::reconciledKindTotals(kindTotals, used);

    return StorageStoryCheckpoint({
        .id = mapID(map.volumeID, map.validatedEventID, map.scannerRevision, map.accessLevel, map.capturedAt),
        .capturedAt = map.capturedAt,
        .volumeID = map.volumeID,
        .source = StorageStorySource::diskMap,
        .storage = storage,
        .accessLevel = map.accessLevel,
        .scannerRevision = map.scannerRevision,
        .mappedBytes = mapped,
        .domains = StorageStoryDomainSummarizer::reconciledTotals(domainTotals, used),
        .overviewKinds = std::move(overviewKinds),
        .folders = StorageFolderSize::digest(map.root, kDigestMinimum),
    });
}

std::optional<StorageStoryCheckpoint> StorageStoryCheckpoint::cleanupScan(const ScanSnapshot& scan,
                                                                          const std::string& volumeID) {
    if ((scan.status != ScanStatus::ready && scan.status != ScanStatus::partial) || !isUsable(scan.storage))
        return std::nullopt;
    // The scan lists what it skipped, so the included set starts with every category and loses
    // those. Erasing a category twice does no harm.
    std::set<ScanCategory> included(kAllScanCategories.begin(), kAllScanCategories.end());
    for (ScanCategory skipped : scan.skippedCategories) included.erase(skipped);
    // Domains, folders and the other map fields stay empty, and the source keeps this checkpoint
    // out of the map selections of StorageStoryAnalysis; it can still serve as a capacity point.
    return StorageStoryCheckpoint({
        .id = scanID(scan.id),
        .capturedAt = scan.completedAt,
        .volumeID = volumeID,
        .source = StorageStorySource::cleanupScan,
        .storage = scan.storage,
        .scanStatus = scan.status,
        .includedCategories = std::move(included),
        .reviewableBytes = scan.reviewableSize(),
        .safeBytes = scan.safeSize(),
    });
}

}  // namespace dravik
