#pragma once

#include <optional>
#include <string>

#include "diskmap/DiskMapScanEnvironment.h"
#include "diskmap/DiskMapSnapshotStream.h"
#include "diskmap/DiskScanPace.h"
#include "platform/Date.h"

namespace dravik {

// Runs one whole-disk scan of a volume and publishes it as a stream of
// snapshots: at most one preview of the saved map or checkpoint, then
// partial maps while the volume is read, then one final map — none when the
// consumer stopped first. Keeps the volume's checkpoint file current while
// the scan runs and writes its cache file after a complete scan without
// read failures. Reports no errors: unreadable files count as absent,
// failed writes are ignored, unreadable folders are counted in the map.
class WholeDiskScanner {
public:
    // Starts the scan at once, on a thread of its own at the pace's priority
    // with `pace` bound as the current pace. `reuseFreshMapFor` seconds: a
    // saved map younger than that (started after `notBefore`, read at the
    // same access level) is the whole answer; 0 or less never ends early.
    static DiskMapSnapshotStream snapshots(const std::string& rootPath, int maxDepth,
                                           DiskMapScanEnvironment environment, double reuseFreshMapFor,
                                           std::optional<Date> notBefore, DiskScanPace pace);
};

}  // namespace dravik
