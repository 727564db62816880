#pragma once

// What the Partitioning page's sheets ask of the partitioning model.
//
// Threads: main thread only.

#include <functional>
#include <string>
#include <variant>

#include "exfatgrow/GrowError.h"
#include "partitioning/DiskLayout.h"
#include "partitioning/PartitionAction.h"
#include "partitioning/SizeLimits.h"
#include "platform/DiskTool.h"

namespace dravik {

class PartitionSheetPort {
public:
    virtual ~PartitionSheetPort() = default;
    virtual void perform(const PartitionAction& action) = 0;
    // `done` gets the limits or why there are none, on the main thread.
    virtual void resizeLimits(const DiskSegment& segment,
                              std::function<void(std::variant<SizeLimits, GrowError>)> done) = 0;
    // What the disk tool here can make; by default everything.
    virtual DiskToolSupport support() const { return DiskToolSupport::everything(); }
    // What the page calls `disk`; by default its name.
    virtual std::string diskLabel(const DiskLayout& disk) const { return disk.name; }
};

}  // namespace dravik
