#pragma once

#include <cstdint>
#include <optional>

namespace dravik {

// Progress figures of a running whole-disk scan, carried by its live
// snapshots and read by the mapping progress label.
struct DiskMapScanProgress {
    int finishedFolders = 0;  // planned branches whose attempt finished
    int totalFolders = 0;     // branches in the plan
    std::int64_t bytesFound = 0;
    std::optional<double> fraction;  // 0...1; nothing when no estimate is possible
    int pass = 1;                    // 2 during the full rescan after shared files changed

    bool operator==(const DiskMapScanProgress&) const = default;
};

}  // namespace dravik
