#pragma once

#include <cstdint>
#include <vector>

#include "diskmap/StorageDomain.h"
#include "storage/StorageFolderChange.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

// The change of one storage domain between two checkpoints; identified by
// its domain.
struct StorageDomainDelta {
    StorageDomain domain = StorageDomain::other;
    std::int64_t bytes = 0;  // newer total minus older total

    StorageDomain id() const { return domain; }
    bool operator==(const StorageDomainDelta&) const = default;
};

// Two checkpoints of one volume side by side, and what changed between
// them. A plain value; the figures are computed on each call. Callers pair
// only checkpoints that the Story analysis judged comparable, and fill both
// folder trees (from the Story's archive) before asking for folder figures.
struct StorageStoryComparison {
    static constexpr std::int64_t kFolderChangeMinimum = 500'000'000;

    StorageStoryCheckpoint older;
    StorageStoryCheckpoint newer;
    // The pair may span a change of the scanner's counting rules (another
    // scanner revision); set by whoever builds the comparison.
    bool acrossCountingChanges = false;

    // Both are full-access maps of one volume with non-empty domain totals,
    // read by the same scanner revision (unless acrossCountingChanges),
    // whose maps cover about the same share of the used space.
    bool hasComparableDomains() const;
    // Newer minus older per domain (negative totals count 0), for the ten
    // domains other than `unmapped`, larger changes first, equal ones by raw
    // value; empty unless the domains are comparable.
    std::vector<StorageDomainDelta> domainDeltas() const;
    // StorageFolderChange::between the two folder trees with a minimum of
    // 500,000,000 bytes; empty when either tree is absent.
    std::vector<StorageFolderChange> folderChanges() const;
    // The change of used space minus the change of the mapped tree's root:
    // space outside the mapped folders that grew (positive) or shrank; 0 when
    // either tree is absent.
    std::int64_t unmappedChange() const;

    bool operator==(const StorageStoryComparison&) const = default;

private:
    // Both maps account for more than nothing of used space above nothing,
    // at shares no more than 0.05 apart.
    bool hasStableCoverage() const;
};

}  // namespace dravik
