#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

// Progress figures of a running scan, carried by live snapshots.
struct DiskMapScanProgress {
    // The weight of a branch of unknown or small expected size (64 MiB).
    static constexpr std::int64_t kMinimumBranchWeight = 67'108'864;

    int finishedFolders = 0;  // planned branches whose attempt finished
    int totalFolders = 0;     // branches in the plan
    std::int64_t bytesFound = 0;
    std::optional<double> fraction;  // 0...1; nothing when no estimate is possible
    int pass = 1;                    // 2 during the full rescan after shared files changed

    bool operator==(const DiskMapScanProgress&) const = default;

    // The share of the plan done, each branch weighted by its expected size
    // (at least 64 MiB); an unfinished branch counts at most 95 % of its
    // weight. Nothing without an expected size for at least half of the
    // branches.
    static std::optional<double> weightedFraction(const NativeDiskUsageScanner::ScanPlan& plan,
                                                  const std::map<std::string, DiskMapBranchProgress>& states,
                                                  const std::map<std::string, std::int64_t>& expectedSizes);
};

}  // namespace dravik
