#pragma once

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
};

}  // namespace dravik
