#pragma once

// The conversion's operations over a simulated disk in a temporary folder:
// the simulated diskutil, the layout reader over it, the fake resizer and
// the volume facts of the model. Header-only.

#include "SimulatedDiskTool.h"
#include "TempTree.h"
#include "exfatgrow/DiskUtility.h"
#include "health/DriveHealth.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/conversion/FormatConversion.h"
#include "platform/Clock.h"

namespace dravik::test {

struct SimulatedConversion {
    TempTree tree;
    SimulatedDiskTool tool{tree.path("disks")};
    DiskutilLayoutReader reader{DiskUtility(tool, Clock::system()),
                                [](const std::string&, const PlistValue::Dictionary&) {
                                    return DriveHealth::unreported();
                                }};
    SimulatedExFATResizing resizing{tool};
    FormatConversion::Operations operations{ConversionServices(tool, reader, resizing, tool.volumeSpaceReading(),
                                                               Clock::system(), tree.makeDir("sys"),
                                                               ConversionSupport::everything())};
};

}  // namespace dravik::test
