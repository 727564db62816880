/*
 * Shrinks the old partition of a conversion towards its smallest sensible size, and finds free
 * space directly in front of a partition. shrinkOld gets the limits from diskutil, adds margins,
 * and resizes, asking for less shrinking when the container is busy. If too little would be gained
 * it returns without an error and leaves the size alone. freeBefore only reads the disk layouts,
 * and freeSpace compares its answer with a least size.
 */
#include <algorithm>

#include "core/Saturating.h"
#include "core/ScanSnapshot.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/conversion/FormatConversion.h"

namespace dravik::FormatConversion {
namespace {

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kGiB = 1'073'741'824;
constexpr std::int64_t kSmallestGain = 2 * kGiB;
constexpr std::int64_t kRoomBeforeTarget = 64 * kMiB;
constexpr int kRetries = 3;
constexpr const char* kNoLimits = "The system couldn’t work out how far the old section can shrink";

// Rounds up so that the result can't fall below the floor it came from: 1,048,577 bytes become
// 2,097,152, while an exact multiple stays as it is.
std::int64_t roundUpToMiB(std::int64_t bytes) {
    const std::int64_t rest = bytes % kMiB;
    return rest == 0 ? bytes : saturatingAdd(bytes, kMiB - rest);
}

// The two branches meet at the threshold, since 200 GiB / 200 is 1 GiB, so the margin doesn't jump
// there; 400 GiB gets 2 GiB.
std::int64_t marginOverMinimum(std::int64_t minimum) { return minimum < 200 * kGiB ? kGiB : minimum / 200; }
std::int64_t marginOverData(std::int64_t data) { return data < 50 * kGiB ? kGiB : data / 50; }

}  // namespace

void Operations::shrinkOld(const ConversionJob& job, int /*round*/, const Report& report) const {
    const bool apfs = job.sourceFormat == PartitionFormat::apfs;
    const Located located = locate(job.sourceUUID);
    const PlistValue limits(m_services.diskUtility().plist(
        apfs ? std::vector<std::string>{"apfs", "resizeContainer", located.partition, "limits", "-plist"}
             : std::vector<std::string>{"resizeVolume", located.partition, "limits", "-plist"},
        kNoLimits));
    const auto minimum = DiskutilLayoutReader::int64(limits.find("MinimumSizeNoGuard"));
    const auto current = DiskutilLayoutReader::int64(limits.find("CurrentSize"));
    if (!minimum || !current) return;

    const StorageSnapshot storage = m_services.storage(mount(located.partition));
    const std::int64_t data = saturatingSubtract(storage.total, storage.available);
    // The larger floor wins. With a minimum of 100 GiB and 120 GiB of data, the floors are 101 and
    // 122.4 GiB, so the size is 122.4 GiB rounded up to a whole MiB.
    std::int64_t size = roundUpToMiB(std::max(saturatingAdd(*minimum, marginOverMinimum(*minimum)),
                                              saturatingAdd(data, marginOverData(data))));
    if (saturatingAdd(size, kSmallestGain) >= *current) return;

    for (int retries = 0;;) {
        // Looked up by UUID before each try, so that a retry uses the partition's present device
        // name.
        const Located now = locate(job.sourceUUID);
        const std::string bytes = std::to_string(size) + "B";
        try {
            runDiskutil(apfs ? std::vector<std::string>{"apfs", "resizeContainer", now.partition, bytes}
                             : std::vector<std::string>{"resizeVolume", now.partition, bytes},
                        now.disk, [](DiskutilStage, std::optional<std::uint64_t>) { return std::nullopt; },
                        [&report](const std::string& detail, std::optional<double>) { report(detail, std::nullopt); },
                        m_services.runOptions());
            return;
        } catch (const GrowError& error) {
            // diskutil's "-69787": the container is busy; a smaller step may pass.
            if (error.description().find("-69787") == std::string::npos || retries >= kRetries) throw;
            // Moves halfway back to the current size. From 100 GiB with 200 GiB current, the
            // retries ask for 150, 175 and 187.5 GiB; a fourth failure is thrown.
            size = roundUpToMiB(saturatingAdd(size, saturatingSubtract(*current, size) / 2));
            ++retries;
            if (saturatingAdd(size, kSmallestGain) >= *current) return;
        }
    }
}

// Empty when there is no UUID, no disk has the partition, it is the first segment, or the segment
// just before it isn't free. Free space further away doesn't count.
std::optional<DiskSegment> Operations::freeBefore(const std::optional<std::string>& uuid) const {
    if (!uuid) return std::nullopt;
    for (const DiskLayout& disk : m_services.layouts().disks()) {
        const auto at = std::find_if(disk.segments.begin(), disk.segments.end(),
                                     [&uuid](const DiskSegment& segment) { return segment.partitionUUID == uuid; });
        if (at == disk.segments.end()) continue;
        if (at == disk.segments.begin()) return std::nullopt;
        const DiskSegment& before = *(at - 1);
        if (before.kind != DiskSegment::Kind::free) return std::nullopt;
        return before;
    }
    return std::nullopt;
}

bool Operations::freeSpace(const std::optional<std::string>& beforePartition) const {
    const auto free = freeBefore(beforePartition);
    return free && free->size >= kRoomBeforeTarget;
}

}  // namespace dravik::FormatConversion
