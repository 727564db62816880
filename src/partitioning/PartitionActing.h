#pragma once

// How the partitioning model carries out partition actions, so that a test
// may stand in for diskutil.
//
// Threads: both calls block their caller for as long as the change runs;
// keep them off the main thread.

#include <cstdint>

#include "partitioning/DiskLayout.h"
#include "partitioning/PartitionAction.h"
#include "partitioning/SizeLimits.h"
#include "platform/DiskTool.h"

namespace dravik {

class PartitionActing {
public:
    virtual ~PartitionActing() = default;
    // Carries out an action already resolved against a fresh reading;
    // returns once the change is done, throws when it failed.
    virtual void perform(const PartitionAction& action) = 0;
    // The sizes the segment's partition can be given.
    virtual SizeLimits resizeLimits(const DiskSegment& segment) = 0;
    // What the actions can change on this machine; by default everything.
    virtual DiskToolSupport support() const { return DiskToolSupport::everything(); }
};

}  // namespace dravik
