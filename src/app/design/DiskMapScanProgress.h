#pragma once

#include <cstdint>
#include <optional>

namespace dravik {

// Progress of a running whole-disk scan, as the mapping progress label
// reads it. The whole-disk scanner owns this record; until that area
// exists it is declared here with the fields the label reads, and it moves
// to the scanner's area when the scanner is built.
struct DiskMapScanProgress {
    int finishedFolders = 0;
    // Folders known so far.
    int totalFolders = 0;
    std::int64_t bytesFound = 0;
    // From 0 to 1; absent while no estimate exists.
    std::optional<double> fraction;
    // Pass 2 recounts shared files.
    int pass = 1;
    bool operator==(const DiskMapScanProgress&) const = default;
};

}  // namespace dravik
