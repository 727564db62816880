#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

// How far a whole-disk scan has come, for its progress figures.
struct DiskMapScanFraction {
    // The weight of a branch of unknown or small expected size (64 MiB).
    static constexpr std::int64_t kMinimumBranchWeight = 67'108'864;

    // The share of the plan done, each branch weighted by its expected size
    // (at least 64 MiB); an unfinished branch counts at most 95 % of its
    // weight. Nothing without an expected size for at least half of the
    // branches.
    static std::optional<double> weightedFraction(const NativeDiskUsageScanner::ScanPlan& plan,
                                                  const std::map<std::string, DiskMapBranchProgress>& states,
                                                  const std::map<std::string, std::int64_t>& expectedSizes);
};

}  // namespace dravik
