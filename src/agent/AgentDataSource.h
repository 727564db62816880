#pragma once

// What the agent queries may see of the system: the application-support
// folder whose saved files they read, and four live readings. Tests build
// their own with a fixed folder, fixed volumes and a fixed clock.
//
// Threads: a value; the functions only read and may run on any thread.

#include <functional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"

namespace dravik {

struct AgentDataSource {
    std::string baseURL;  // the application-support folder
    std::function<std::vector<StorageVolume>()> volumes;
    // Total and available bytes of the volume mounted at the path now.
    std::function<StorageSnapshot(const std::string& mountPath)> liveStorage;
    // The stable identity of the volume mounted at the path.
    std::function<std::string(const std::string& path)> volumeIdentity;
    std::function<Date()> now;

    // The real system: the application-support folder, the mounted volumes
    // (deduplicated and sorted), statfs, the volume identity, the clock.
    static AgentDataSource live();
};

}  // namespace dravik
