#include "devtools/HeldFileScan.h"

#include "platform/FileSystem.h"

namespace dravik::HeldFileScan {

std::set<std::uint64_t> devices(const std::string& mountPath, bool isStartup) {
    std::set<std::uint64_t> result;
    if (auto status = statFollow(mountPath)) result.insert(status->device);
    // The data half of a split startup volume; absent on most systems.
    if (isStartup) {
        if (auto status = statFollow("/System/Volumes/Data")) result.insert(status->device);
    }
    return result;
}

}  // namespace dravik::HeldFileScan
