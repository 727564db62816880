/*
 * Returns an item's metrics, reusing an earlier result while its stamp still matches and it is
 * within `cacheLifetime`. Lookups try the job's own new entries and then the shared cache; new
 * results go only into the former.
 */
#include "core/ScanJobMeasurements.h"

#include "core/FileInspection.h"
#include "core/PathRules.h"

namespace dravik {

const ScanMetricsCacheEntry* ScanJobMeasurements::freshEntry(const std::string& key, const FileSystemQuickStamp& stamp,
                                                             const ScanJobContext& context) const {
    const ScanMetricsCacheEntry* found = nullptr;
    // An entry of this job takes precedence even when it is stale: the shared cache is not tried
    // after it.
    if (auto it = newCacheEntries.find(key); it != newCacheEntries.end())
        found = &it->second;
    else if (cache)
        if (auto cached = cache->find(key); cached != cache->end()) found = &cached->second;
    if (!found || found->stamp != stamp || context.now() - found->cachedAt > cacheLifetime) return nullptr;
    return found;
}

FileMetrics ScanJobMeasurements::cachedMetrics(const std::string& path, const ScanJobContext& context) {
    // Stamped before measuring, so if a change during the measuring alters the stamp, the stored
    // one no longer matches and the next lookup measures again.
    const FileSystemQuickStamp stamp = FileInspection::quickStamp(path);
    const std::string key = PathRules::standardize(path);
    if (const ScanMetricsCacheEntry* entry = freshEntry(key, stamp, context)) {
        ++cacheHits;
        return entry->metrics;
    }
    FileMetrics measured = FileInspection::metrics(key, FileInspection::PackageContents::measured, std::nullopt, context.stop);
    // A failed or cancelled measurement throws before this point and leaves no partial entry.
    newCacheEntries[key] = ScanMetricsCacheEntry{stamp, measured, context.now(), std::nullopt};
    return measured;
}

}  // namespace dravik
