#pragma once

#include <map>
#include <string>
#include <vector>

#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// The review of moving the disk images of an engine whose app is gone to
// the Trash. Made by the service; a plain value.
struct LeftoverDiskRemoval {
    Uuid id;
    ContainerEngine engine;
    std::vector<ContainerDiskLocation> disks;      // the files to move, in order
    std::map<std::string, std::string> identities;  // disk path -> "<device>:<inode>" at review time
    Date date;                                      // when the review was made

    const Uuid& identifier() const { return id; }
    bool operator==(const LeftoverDiskRemoval&) const = default;
};

// What moving a reviewed set of leftover disk images did.
struct LeftoverDiskOutcome {
    std::vector<ContainerDiskLocation> moved;          // reached the Trash, confirmed
    std::vector<std::string> issues;                   // one sentence per disk kept or not confirmed
    std::map<std::string, std::string> trashedPaths;   // moved disk's path -> its path in the Trash

    bool operator==(const LeftoverDiskOutcome&) const = default;
};

}  // namespace dravik
