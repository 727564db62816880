/*
 * Joins folder and file names into plain paths, one under the platform's folder and one under a
 * folder the caller names.
 */
#include "partitioning/PartitioningPaths.h"

#include "core/Saturating.h"
#include "platform/Paths.h"

namespace dravik::PartitioningPaths {

std::string conversionURL() { return Paths::applicationSupportDirectory() + "/Partitioning/conversion.json"; }

// Two calls with the same name and folder within one second give the same path.
std::string snapshotURL(const std::string& name, const std::string& folder, Clock& clock) {
    const std::int64_t seconds = saturatingTruncate(clock.now().timeIntervalSince1970());
    return folder + "/partition-table-" + name + "-" + std::to_string(seconds) + ".json";
}

}  // namespace dravik::PartitioningPaths
