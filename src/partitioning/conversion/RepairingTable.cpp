#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/conversion/FormatConversion.h"

namespace dravik::FormatConversion {

void Operations::repairPartitionTable(const std::optional<std::string>& uuid, DiskAuthorizer& authorizer) const {
    // Stand-in until the mount blocker lands with the exFAT resizer's shrink.
    (void)uuid;
    (void)authorizer;
    throw GrowError("Repairing the partition table isn’t available yet");
}

}  // namespace dravik::FormatConversion
