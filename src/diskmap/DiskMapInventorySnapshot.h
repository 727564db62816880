#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/DiskMapScanProgress.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskMapSnapshotProvenance.h"
#include "diskmap/OverviewStorageKind.h"
#include "diskmap/StorageDomain.h"
#include "platform/Date.h"

namespace dravik {

// One result of a whole-disk scan, handed from the scan task to the map
// session and its worker. Never stored; copied whole, never changed after.
struct DiskMapInventorySnapshot {
    static constexpr int kScannerRevision = 13;

    DiskMapNode root;
    bool isComplete = false;  // covers the whole volume with no read failure
    DiskMapAccessLevel accessLevel = DiskMapAccessLevel::unknown;
    std::string volumeID;
    Date capturedAt;
    std::uint64_t validatedEventID = 0;  // taken just before the scan started
    int scannerRevision = kScannerRevision;
    DiskMapSnapshotProvenance provenance = DiskMapSnapshotProvenance::livePartial;
    std::vector<StorageDomainTotal> domainTotals;  // finished final results only
    std::map<OverviewStorageKind, std::int64_t> overviewKindTotals;  // finished final results only
    int readFailureCount = 0;  // plus 1 when planning was incomplete
    std::optional<DiskMapScanProgress> progress;  // live partial snapshots only
    bool rootIsNormalized = true;  // false: descendants are flat, restore the hierarchy first
    bool isFinished = false;
    std::optional<Date> scanStartedAt;
};

}  // namespace dravik
