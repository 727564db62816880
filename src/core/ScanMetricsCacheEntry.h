#pragma once

#include <optional>

#include "core/CargoBuildFolderAnalysis.h"
#include "core/FileMetrics.h"
#include "core/FileSystemQuickStamp.h"
#include "platform/Date.h"

namespace dravik {

// One measurement the scanner keeps between scans (in memory only): reused
// while the item's stamp is unchanged and the entry is young enough.
struct ScanMetricsCacheEntry {
    FileSystemQuickStamp stamp;
    FileMetrics metrics;
    Date cachedAt;
    // For a Cargo build folder: its analysis into old build copies, reused
    // by the same rule as the measurement (a rescan would walk it all again).
    std::optional<CargoBuildFolderAnalysis> oldBuildCopies;
};

}  // namespace dravik
