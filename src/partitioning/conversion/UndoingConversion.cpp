/*
 * Puts a disk back as it was before a conversion by deleting the target made so far and letting
 * the source take its space again. Everything that can refuse the job comes first, so nothing is
 * deleted unless the source can still be located. The target must go before the source is resized,
 * because the resize fills the space that the deletion frees.
 */
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/ConversionDriver.h"

namespace dravik::FormatConversion {
namespace {

constexpr const char* kAlreadyGone = "The old section is already gone, so this can only finish";

// Located, or nothing when the partition isn't listed.
std::optional<Located> find(const Operations& operations, const std::optional<std::string>& uuid) {
    try {
        return operations.locate(uuid);
    } catch (const GrowError&) {
        // Every GrowError from the lookup ends up as nothing, so callers can't tell its reasons
        // apart.
        return std::nullopt;
    }
}

// The source's segment and whether free space lies directly before it.
bool freeInFront(const Operations& operations, const std::string& uuid, std::string& partition) {
    for (const DiskLayout& disk : operations.services().layouts().disks())
        for (std::size_t i = 0; i < disk.segments.size(); ++i)
            if (disk.segments[i].partitionUUID == uuid) {
                partition = disk.segments[i].id;
                // With segments [free, source] the match is at 1 and gives true; with [source,
                // free] it is at 0, which has nothing before it, and gives false.
                return i > 0 && disk.segments[i - 1].kind == DiskSegment::Kind::free;
            }
    return false;
}

}  // namespace

void undo(const Operations& operations, const ConversionJob& job, DiskAuthorizer& authorizer,
          const std::string& snapshots) {
    if (!job.isUndoable()) throw GrowError(kAlreadyGone);
    if (!find(operations, job.sourceUUID)) {
        // Source missing but target found means only finishing is possible; both missing is taken
        // as a disconnected disk.
        if (!find(operations, job.targetUUID)) throw GrowError("The disk isn’t connected. Connect it to put it back");
        throw GrowError(std::string(kAlreadyGone) + ". Carry on instead");
    }
    operations.remountWritable(job.sourceUUID);

    const DiskUtility diskutil = operations.services().diskUtility();
    // A target made just before a stop may not be in the job yet.
    const auto made = operations.existingTarget(operations.locate(job.sourceUUID), job);
    // With no target located, the deletion is skipped and the source is still resized.
    if (const auto target = find(operations, made)) {
        if (job.targetFormat == NewPartitionFormat::apfs)
            diskutil.run({"apfs", "deleteContainer", target->partition});
        else
            diskutil.run({"eraseVolume", "free", "none", target->partition});
    }

    // Located afresh, since deleting the target changed the disk's layout.
    const Located source = operations.locate(job.sourceUUID);
    switch (job.sourceFormat) {
        // Size 0 makes the container fill the space available.
        case PartitionFormat::apfs: diskutil.run({"apfs", "resizeContainer", source.partition, "0"}); return;
        case PartitionFormat::exfat: {
            std::string partition;
            if (freeInFront(operations, job.sourceUUID, partition)) {
                operations.services().resizing().grow(
                    partition, PartitioningPaths::snapshotURL(job.sourceUUID, snapshots, operations.services().clock()),
                    [&authorizer](const std::string& device) { return authorizer.open(device); },
                    [](const MoveStartPlan&) { return true; }, [](const std::string&) {});
            } else {
                operations.repairPartitionTable(job.sourceUUID, authorizer);
            }
            return;
        }
        default: diskutil.run({"resizeVolume", source.partition, "R"}); return;
    }
}

}  // namespace dravik::FormatConversion
