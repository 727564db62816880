/*
 * Frees space on the source's disk and makes the target partition there, either behind the source
 * or in front of it. Both routes first look for a target left by an earlier run, and look again at
 * the end, because success is judged by the partition being listed and not by the tool returning.
 * Behind the source, one diskutil call shrinks and creates; in front, the resizing service moves
 * the source's start and diskutil then adds a partition in the gap. For an HFS source, the bitmap
 * probe supplies the total behind the progress fraction.
 */
#include <algorithm>
#include <system_error>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/HFSAllocationProbe.h"
#include "partitioning/conversion/PlistFields.h"

namespace dravik::FormatConversion {
namespace {

// How far the free space in front may fall short of the request, 64 MiB, and still count as
// already made.
constexpr std::int64_t kFrontSlack = 64 * 1'048'576;
constexpr double kMostFraction = 0.99;
constexpr const char* kNoFreeInFront = "The system made room but the free space didn’t show up in front";

ConversionProgress makingRoom(std::optional<double> fraction, std::string detail) {
    return ConversionProgress{ConversionStep::makeRoom, fraction, std::move(detail)};
}

}  // namespace

std::string Operations::makeRoom(const ConversionJob& job, DiskAuthorizer& authorizer,
                                 const std::shared_ptr<ConversionCancellation>& /*cancellation*/,
                                 const Progress& progress) const {
    // Makes a repeated call harmless: once the new section exists, the source isn't shrunk a
    // second time.
    if (auto target = existingTarget(locate(job.sourceUUID), job)) return *target;
    std::optional<std::uint64_t> total;
    // Counted before the resize starts, since diskutil's moving changes the bitmap. Other formats
    // leave the total empty, and so show no fraction.
    if (job.sourceFormat == PartitionFormat::hfs) total = bytesToMove(locate(job.sourceUUID), job.shrinkTo, authorizer);

    const Located located = locate(job.sourceUUID);
    const std::string size = std::to_string(job.shrinkTo) + "B";
    // Both forms shrink the source to `size` and fill what is left with an exFAT partition, the
    // final 0 meaning all the remaining space. resizeVolume also wants the number of new
    // partitions, the 1, ahead of the format, name and size.
    const std::vector<std::string> arguments =
        job.sourceFormat == PartitionFormat::apfs
            ? std::vector<std::string>{"apfs", "resizeContainer", located.partition, size, "ExFAT", "Converting", "0"}
            : std::vector<std::string>{"resizeVolume", located.partition, size, "1", "ExFAT", "Converting", "0"};
    const auto fraction = [total](DiskutilStage stage, std::optional<std::uint64_t> written) {
        return roomFraction(stage, written, total);
    };
    runDiskutil(arguments, located.disk, fraction,
                [&progress](const std::string& detail, std::optional<double> done) {
                    progress(makingRoom(done, detail));
                },
                m_services.runOptions());
    if (auto target = existingTarget(locate(job.sourceUUID), job)) return *target;
    throw GrowError("The system made room but the new exFAT section didn’t show up");
}

std::optional<double> Operations::roomFraction(DiskutilStage stage, std::optional<std::uint64_t> written,
                                              std::optional<std::uint64_t> total) {
    // Only the moving stage has a byte count to compare with the total; the zero test also keeps
    // the division defined.
    if (stage != DiskutilStage::moving || !written || !total || *total == 0) return std::nullopt;
    // The total is an estimate taken earlier, so the bar stops short of full until diskutil is
    // done: 995 of 1000 bytes would be 0.995 and shows as 0.99.
    return std::min(static_cast<double>(*written) / static_cast<double>(*total), kMostFraction);
}

std::string Operations::makeRoomInFront(const ConversionJob& job, DiskAuthorizer& authorizer,
                                        const std::string& snapshots, const Progress& progress) const {
    if (auto target = existingTarget(locate(job.sourceUUID), job)) return *target;
    const NewPartitionFormat format = job.targetFormat.value_or(NewPartitionFormat::exfat);
    const std::string shownName(displayName(format));

    const auto free = freeBefore(job.sourceUUID);
    // For a shrinkTo of 10,240 MiB, a gap of 10,176 MiB or more skips the move. Without this,
    // carrying on after a stop would shrink the front again.
    if (free && free->size >= saturatingSubtract(job.shrinkTo, kFrontSlack)) {
        // Freed before a stop: only the table may need putting right.
        repairPartitionTable(job.sourceUUID, authorizer);
    } else {
        const Located located = locate(job.sourceUUID);
        const std::string snapshot = PartitioningPaths::snapshotURL(located.disk, snapshots, m_services.clock());
        m_services.resizing().shrinkFront(
            located.partition, static_cast<std::uint64_t>(std::max<std::int64_t>(job.shrinkTo, 0)), snapshot,
            [&authorizer](const std::string& device) { return authorizer.open(device); },
            [&progress](std::uint64_t done, std::uint64_t total) {
                SharedFormatters& formatters = SharedFormatters::shared();
                // The formatter is given signed numbers, so larger counts are held at INT64_MAX
                // instead of turning negative.
                const auto clamp = [](std::uint64_t bytes) {
                    return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
                };
                // A total of 0 is divided as 1, which avoids a division by zero.
                progress(makingRoom(static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(total, 1)),
                                    "Moving files out of the front · " + formatters.bytes(clamp(done)) + " of " +
                                        formatters.bytes(clamp(total))));
            },
            [](const std::string&) {});
    }

    progress(makingRoom(std::nullopt, "Making the " + shownName + " section"));
    // Read afresh, because the gap found above is out of date once the front has moved.
    const auto freed = freeBefore(job.sourceUUID);
    if (!freed) throw GrowError(kNoFreeInFront);
    std::optional<std::string> anchor;
    for (const DiskLayout& disk : m_services.layouts().disks()) {
        if (!disk.segmentWithUUID(job.sourceUUID)) continue;
        // diskutil adds a partition after an existing one, so the gap needs a neighbour before it.
        // Searching from the back finds the nearest: if a partition starts at 20,480 with
        // 209,715,200 bytes, it ends at 209,735,680 and is the anchor for a gap starting there.
        for (auto at = disk.segments.rbegin(); at != disk.segments.rend(); ++at) {
            if (at->kind == DiskSegment::Kind::free) continue;
            if (at->offset + at->size <= freed->offset) {
                anchor = at->id;
                break;
            }
        }
        // The gap lies on the source's disk, so no other disk may provide the anchor.
        break;
    }
    if (!anchor) throw GrowError(kNoFreeInFront);
    m_services.diskUtility().run(
        {"addPartition", *anchor, std::string(diskutilPersonality(format)), "Converting", "0"});
    if (auto target = existingTarget(locate(job.sourceUUID), job)) return *target;
    throw GrowError("The system made room but the new " + shownName + " section didn’t show up");
}

std::optional<std::uint64_t> Operations::bytesToMove(const Located& from, std::int64_t shrinkTo,
                                                     DiskAuthorizer& authorizer) const {
    // Only a progress total: every failure gives nothing.
    try {
        const auto offset = plistInteger(PlistValue(m_services.diskUtility().info(from.partition)),
                                         "PartitionMapPartitionOffset");
        // Both numbers are cast to unsigned below, where a negative one would become a huge
        // offset.
        if (!offset || *offset < 0 || shrinkTo < 0) return std::nullopt;
        // Closed on every path by its destructor.
        const std::unique_ptr<BlockStore> store = authorizer.openReadOnly(rawDevicePath(from.disk));
        const auto probe = HFSAllocationProbe::open(*store, static_cast<std::uint64_t>(*offset));
        if (!probe) return std::nullopt;
        // Used blocks from shrinkTo onwards lie outside the smaller volume and have to move.
        const auto blocks = probe->blocksInUse(static_cast<std::uint64_t>(shrinkTo));
        if (!blocks) return std::nullopt;
        // Cannot overflow, as both factors come from 32-bit header fields. For example, 300 blocks
        // of 4096 bytes make 1,228,800.
        return *blocks * probe->blockSize();
    } catch (const GrowError&) {
        return std::nullopt;
    } catch (const std::system_error&) {  // diskutil could not be started
        return std::nullopt;
    }
}

}  // namespace dravik::FormatConversion
