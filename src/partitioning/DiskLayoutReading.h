#pragma once

// Where the disk layouts come from. The application reads them from
// diskutil (DiskutilLayoutReader); the model may be given another source.
//
// Threads: both calls block until their child processes end, so callers keep
// them off the main thread; any thread may call, also several at once.

#include <optional>
#include <string>
#include <vector>

#include "partitioning/DiskLayout.h"

namespace dravik {

class DiskLayoutReading {
public:
    virtual ~DiskLayoutReading() = default;

    // Every connected disk that can be shown, in the system's order. Throws
    // the GrowError of the disk listing (or the launch error of the tool).
    virtual std::vector<DiskLayout> disks() const = 0;
    // The whole disk and the partition that hold the volume mounted at
    // `path`; nothing when that cannot be told. Never throws for a failed run.
    virtual std::optional<VolumeLocation> location(const std::string& path) const = 0;
};

}  // namespace dravik
