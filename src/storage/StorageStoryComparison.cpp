/*
 * Decides whether two checkpoints can be compared by domain and works out what changed between
 * them. domainDeltas() relies on hasComparableDomains(), which in turn asks hasStableCoverage().
 * The folder methods skip those checks and need only both folder trees, so the caller must have
 * picked a fitting pair. Differences are newer minus older, so growth is positive, and they
 * saturate instead of overflowing.
 */
#include "storage/StorageStoryComparison.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Saturating.h"
#include "core/json/EnumTraits.h"

namespace dravik {
namespace {

// A difference between two shares of used space, so 0.05 means five percentage points.
constexpr double kCoverageTolerance = 0.05;

// Each domain's bytes, negative entries counted 0 and repeats added up.
std::array<std::int64_t, json::EnumTraits<StorageDomain>::cases.size()> sumsByDomain(
    const std::vector<StorageDomainTotal>& totals) {
    // The enumerator's numeric value is the slot index, so the domains must be numbered from 0
    // without gaps.
    std::array<std::int64_t, json::EnumTraits<StorageDomain>::cases.size()> sums{};
    for (const auto& total : totals) {
        auto& sum = sums[static_cast<std::size_t>(total.domain)];
        sum = saturatingAdd(sum, std::max<std::int64_t>(total.bytes, 0));
    }
    return sums;
}

}  // namespace

bool StorageStoryComparison::hasStableCoverage() const {
    if (!older.mappedBytes || !newer.mappedBytes || *older.mappedBytes <= 0 || *newer.mappedBytes <= 0) return false;
    const std::int64_t olderUsed = older.usedBytes();
    const std::int64_t newerUsed = newer.usedBytes();
    // Keeps the divisions below from dividing by zero.
    if (olderUsed <= 0 || newerUsed <= 0) return false;
    const double olderShare = static_cast<double>(*older.mappedBytes) / static_cast<double>(olderUsed);
    const double newerShare = static_cast<double>(*newer.mappedBytes) / static_cast<double>(newerUsed);
    // Shares of 0.80 and 0.77 pass, 0.80 and 0.70 do not. When one map covered much less of the
    // used space, domains would seem to shrink or grow merely because less or more was seen.
    return std::abs(newerShare - olderShare) <= kCoverageTolerance;
}

bool StorageStoryComparison::hasComparableDomains() const {
    if (older.source != StorageStorySource::diskMap || newer.source != StorageStorySource::diskMap) return false;
    if (older.volumeID != newer.volumeID) return false;
    // An absent access level fails too, and so do two maps that share the same lesser level.
    if (older.accessLevel != DiskMapAccessLevel::full || newer.accessLevel != DiskMapAccessLevel::full) return false;
    if (older.scannerRevision != newer.scannerRevision && !acrossCountingChanges) return false;
    if (!hasStableCoverage()) return false;
    return !older.domains.empty() && !newer.domains.empty();
}

std::vector<StorageDomainDelta> StorageStoryComparison::domainDeltas() const {
    if (!hasComparableDomains()) return {};
    const auto olderSums = sumsByDomain(older.domains);
    const auto newerSums = sumsByDomain(newer.domains);
    std::vector<StorageDomainDelta> deltas;
    for (const StorageDomain domain : json::allCases<StorageDomain>()) {
        // Left out, so the deltas need not add up to the whole change of used space.
        if (domain == StorageDomain::unmapped) continue;
        const auto index = static_cast<std::size_t>(domain);
        deltas.push_back({domain, saturatingSubtract(newerSums[index], olderSums[index])});
    }
    // Sorts by size of change whatever its direction: +2, -7 and +4 become -7, +4, +2. The raw
    // value settles ties.
    std::stable_sort(deltas.begin(), deltas.end(), [](const StorageDomainDelta& a, const StorageDomainDelta& b) {
        const std::int64_t ma = saturatingMagnitude(a.bytes);
        const std::int64_t mb = saturatingMagnitude(b.bytes);
        if (ma != mb) return ma > mb;
        return rawValue(a.domain) < rawValue(b.domain);
    });
    return deltas;
}

std::vector<StorageFolderChange> StorageStoryComparison::folderChanges() const {
    // Asks for trees held in memory; a checkpoint that has only `foldersSaved` set gives no
    // changes until its tree is put back.
    if (!older.folders || !newer.folders) return {};
    return StorageFolderChange::between(*older.folders, *newer.folders, kFolderChangeMinimum);
}

std::int64_t StorageStoryComparison::unmappedChange() const {
    // Returns 0 here as well, so a caller cannot tell a missing tree from no change.
    if (!older.folders || !newer.folders) return 0;
    const std::int64_t usedChange =
        saturatingSubtract(std::max<std::int64_t>(newer.usedBytes(), 0), std::max<std::int64_t>(older.usedBytes(), 0));
    // If used space grows from 100 to 110 GB and the trees from 80 to 87 GB, 3 GB of growth lie
    // outside the mapped folders.
    const std::int64_t mappedChange = saturatingSubtract(newer.folders->bytes, older.folders->bytes);
    return saturatingSubtract(usedChange, mappedChange);
}

}  // namespace dravik
