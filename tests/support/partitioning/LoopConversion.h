#pragma once

// The conversion's operations over a loop disk: the loop disk's diskutil,
// the layout reader over it, the real resizer speaking to it, statvfs and
// the Mac formats allowed; and the check and job of a conversion to exFAT
// as the partitioning model makes them. Header-only.
//
// Threads: one thread at a time.

#include <string>

#include "LoopMacDiskTool.h"
#include "health/DriveHealth.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/DiskutilPartitionActions.h"
#include "partitioning/conversion/FormatConversion.h"
#include "platform/VolumeSpace.h"

namespace dravik::test {

struct LoopConversion {
    LoopMacDiskTool tool;
    DiskutilLayoutReader reader{DiskUtility(tool), [](const std::string&, const PlistValue::Dictionary&) {
                                    return DriveHealth::unreported();
                                }};
    ExFATResizing resizing{tool};
    FormatConversion::Operations operations{ConversionServices(
        tool, reader, resizing, [](const std::string& path) { return readVolumeSpace(path); }, Clock::system(),
        "/sys", ConversionSupport::everything())};

    // Volumes are mounted in <media>/person.
    LoopConversion(const LoopDisk& disk, const std::string& media) : tool(disk, media) {}

    struct Plan {
        DiskLayout disk;  // as read before the check
        DiskSegment source;
        ConversionCheck check;
        ConversionJob job;  // as the model saves it before the first run
    };
    // The check of converting `partition` to exFAT with its resize limits,
    // and the job made from it. `scratch` is a folder for the limits' run.
    Plan plan(const std::string& partition, const std::string& scratch) {
        Plan plan;
        plan.disk = reader.disks().at(0);
        plan.source = plan.disk.segment(partition).value();
        const SizeLimits limits =
            DiskutilPartitionActions(nullptr, scratch, DiskUtility(tool)).resizeLimits(plan.source);
        ConversionCancellation checking;
        plan.check = FormatConversion::check(operations, plan.source, plan.disk, NewPartitionFormat::exfat, limits,
                                             checking);
        plan.job.id = Uuid::random();
        plan.job.sourceUUID = plan.source.partitionUUID.value();
        plan.job.sourceFormat = plan.source.format;
        plan.job.originalName = plan.source.displayName();
        plan.job.shrinkTo = plan.check.shrinkTo;
        plan.job.totalBytes = plan.check.totalBytes;
        plan.job.targetFormat = NewPartitionFormat::exfat;
        plan.job.startedAt = Clock::system().now();
        return plan;
    }
};

}  // namespace dravik::test
