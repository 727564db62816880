/*
 * Ends a conversion by deleting the source partition, growing the target into the freed space and
 * giving it its final name. The removal needs a verified copy and a fingerprint that still matches
 * the source, and saves its intent in the job before touching the disk, so that a later run can
 * tell a half-done removal from an untouched source. Growing has one function for free space
 * behind the target and another for free space in front. Partitions are found again by their
 * unique identifiers before they are acted on.
 */
#include <system_error>

#include "core/TextRules.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/ConversionDriver.h"

namespace dravik::FormatConversion {
namespace {

constexpr const char* kNotChecked = "The copy hasn’t been checked, so the old section stays";
constexpr std::size_t kExFATNameUnits = 11;

// The first disk listing a partition with this unique identifier, and that
// partition's place in its segments.
struct Placed {
    DiskLayout disk;
    std::size_t index = 0;
    const DiskSegment& segment() const { return disk.segments[index]; }
};

// The result owns a copy of the layout, so segment() stays valid after the loop; index + 1 and
// index - 1 then give the neighbours on the disk.
std::optional<Placed> place(const Operations& operations, const std::string& uuid) {
    for (const DiskLayout& disk : operations.services().layouts().disks())
        for (std::size_t i = 0; i < disk.segments.size(); ++i)
            if (disk.segments[i].partitionUUID == uuid) return Placed{disk, i};
    return std::nullopt;
}

// Unmounting and renaming work on a volume, while an APFS partition holds a container; without an
// APFS volume the partition itself is used.
std::string volumeDevice(const Operations& operations, const std::string& partition) {
    return operations.apfsVolume(partition).value_or(partition);
}

// Both commands leave free space behind, which the grow functions look for.
std::vector<std::string> removal(PartitionFormat format, const std::string& partition) {
    if (format == PartitionFormat::apfs) return {"apfs", "deleteContainer", partition};
    return {"eraseVolume", "free", "none", partition};
}

}  // namespace

void removeOld(const Operations& operations, ConversionJob& job, const std::optional<SourceFingerprint>& verified,
               ConversionCancellation& cancellation, const SaveJob& save, const ReportProgress& progress) {
    if (job.finished != ConversionStep::verify) throw GrowError(kNotChecked);
    try {
        // Called for its throw: the source must not go while the target can't be found.
        operations.locate(job.targetUUID);
    } catch (const GrowError&) {
        throw GrowError(kNotChecked);
    }

    std::optional<Located> source;
    try {
        source = operations.locate(job.sourceUUID);
    } catch (const GrowError&) {
        // Gone already: the removal had begun before a stop.
    }
    // A half-removed container has no volume left to mount or fingerprint, so the comparison is
    // skipped for it.
    if (source && !isHalfRemoved(operations, job, *source)) {
        operations.requireOneVolume(job);
        if (!verified) throw GrowError(kNotChecked);
        if (progress) progress({ConversionStep::removeOld, std::nullopt, "Making sure nothing changed since the check"});
        const std::string point = operations.mountSource(source->partition, job.originalName);
        // The files are read again just before removal, because the source could have been written
        // to since the check.
        if (fingerprint(point, cancellation) != *verified) {
            // Set back to the step before copying and saved before the throw, so the next run
            // copies and checks again instead of returning here with an old result.
            job.finished = ConversionStep::makeRoom;
            save(job);
            throw GrowError("Files on " + job.originalName +
                            " changed after the check. Nothing was removed. Carry on to copy them again");
        }
        try {
            // Done before the intent is saved: if an app holds the volume, the job still counts as
            // not yet removing and nothing is lost.
            operations.services().diskUtility().run({"unmount", volumeDevice(operations, source->partition)});
        } catch (const GrowError& error) {
            throw GrowError("Something is using " + job.originalName +
                            ", so it wasn’t removed. Quit apps using it, then carry on. " + error.description());
        }
    }

    // The last point where a cancel leaves the source whole.
    cancellation.throwIfCancelled();
    // Saved before diskutil starts. Were it saved afterwards, a stop during the removal would
    // leave an empty container that isHalfRemoved doesn't recognise. An unset flag counts as
    // false.
    if (job.removingOld != true) {
        job.removingOld = true;
        save(job);
    }
    Located located;
    try {
        located = operations.locate(job.sourceUUID);
    } catch (const GrowError&) {
        return;  // no longer listed: removed before a stop
    }
    operations.requireOneVolume(job);
    // Held until the function returns, so it covers the whole diskutil call.
    const auto change = cancellation.beginDiskChange();
    operations.services().diskUtility().run(removal(job.sourceFormat, located.partition));
}

// True only for an APFS source whose removal was already recorded and whose container lists no
// volumes. Every doubt, including a failed listing, gives false, which sends removeOld through the
// full comparison.
bool isHalfRemoved(const Operations& operations, const ConversionJob& job, const Located& located) {
    if (job.removingOld != true || job.sourceFormat != PartitionFormat::apfs) return false;
    try {
        const auto volumes = operations.listedAPFSVolumes(located.partition);
        return volumes && volumes->empty();
    } catch (const GrowError&) {
        return false;
    } catch (const std::system_error&) {  // diskutil could not be started
        return false;
    }
}

void growForward(const Operations& operations, const ConversionJob& job) {
    operations.locate(job.targetUUID);
    const auto placed = place(operations, *job.targetUUID);
    // Nothing to do when the target is the last segment or is followed by another partition, so a
    // repeated call after growing changes nothing.
    if (!placed || placed->index + 1 >= placed->disk.segments.size()) return;
    if (placed->disk.segments[placed->index + 1].kind != DiskSegment::Kind::free) return;
    const std::string& target = placed->segment().id;
    // Both size words mean all the space available: 0 for an APFS container, R for a volume.
    if (job.targetFormat == NewPartitionFormat::apfs)
        operations.services().diskUtility().run({"apfs", "resizeContainer", target, "0"});
    else
        operations.services().diskUtility().run({"resizeVolume", target, "R"});
}

// Takes in free space directly in front of the target, which means moving its start. That is more
// than diskutil's resize does, so the resizing service handles it with a snapshot file named after
// the target.
void grow(const Operations& operations, const ConversionJob& job, DiskAuthorizer& authorizer,
          const std::string& snapshots) {
    operations.locate(job.targetUUID);
    const auto placed = place(operations, *job.targetUUID);
    if (placed && placed->index > 0 && placed->disk.segments[placed->index - 1].kind == DiskSegment::Kind::free) {
        operations.services().resizing().grow(
            placed->segment().id,
            PartitioningPaths::snapshotURL(*job.targetUUID, snapshots, operations.services().clock()),
            [&authorizer](const std::string& device) { return authorizer.open(device); },
            [](const MoveStartPlan&) { return true; }, [](const std::string&) {});
        return;
    }
    // Grown before a stop, or nothing to take: only a table cut off midway
    // needs putting right.
    operations.repairPartitionTable(job.targetUUID, authorizer);
}

// A name chosen for the job is used as it is. Otherwise the old name is kept, cut for exFAT:
// "Holiday Photos" has 14 units and becomes "Holiday Pho". A job without a target format counts as
// exFAT.
std::string finalName(const ConversionJob& job) {
    if (job.newName) return *job.newName;
    const auto format = job.targetFormat.value_or(NewPartitionFormat::exfat);
    // An exFAT label holds 11 UTF-16 units: a longer cut could never be set.
    if (format == NewPartitionFormat::exfat) return prefixWithinUTF16(job.originalName, kExFATNameUnits);
    return job.originalName;
}

void finish(const Operations& operations, const ConversionJob& job) {
    const Located located = operations.locate(job.targetUUID);
    const std::string name = finalName(job);
    std::string device = located.partition;
    // The name belongs to the volume inside the container, so the container is mounted and its
    // volume looked up before the rename.
    if (job.targetFormat == NewPartitionFormat::apfs) {
        operations.mount(located.partition);
        device = volumeDevice(operations, located.partition);
    }
    operations.services().diskUtility().run({"rename", device, name});
}

}  // namespace dravik::FormatConversion
