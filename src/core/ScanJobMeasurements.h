#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/FileMetrics.h"
#include "core/FileSystemQuickStamp.h"
#include "core/ScanCategoryOutcome.h"
#include "core/ScanJobContext.h"

namespace dravik {

// The measurements of one category job: the scanner's cache, read only and
// shared by every job of the scan, and what this job measured itself. A
// value owned by its job; the job groups that measure write to it, on the
// job's thread only.
struct ScanJobMeasurements {
    static constexpr double defaultCacheLifetime = 300;

    std::shared_ptr<const ScanMetricsCache> cache;  // the scanner's, pruned; read only
    double cacheLifetime = defaultCacheLifetime;
    ScanMetricsCache newCacheEntries;
    std::int64_t cacheHits = 0;

    // Measures through the cache: reused while the item's stamp is unchanged
    // and the entry is at most `cacheLifetime` old. Throws what measuring throws.
    FileMetrics cachedMetrics(const std::string& path, const ScanJobContext& context);

    // The entry for `key` in newCacheEntries, else in cache, when its stamp
    // equals `stamp` and it is at most `cacheLifetime` old.
    const ScanMetricsCacheEntry* freshEntry(const std::string& key, const FileSystemQuickStamp& stamp,
                                            const ScanJobContext& context) const;
};

}  // namespace dravik
