/*
 * Finds a job's partitions by their unique identifiers, mounts their volumes the way a step needs
 * them, and guards against surprises on a resumed job. Most of it starts with locate, whose device
 * identifiers then lead through volumeDevice to the volume that diskutil mounts. The mount state
 * is asked for anew each time, so the methods can be repeated after an interruption.
 * existingTarget and requireOneVolume look at the disks as they are now, not as the job recorded
 * them.
 */
#include <system_error>

#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/PlistFields.h"

namespace dravik::FormatConversion {
namespace {

constexpr const char* kLostTrack = "The conversion lost track of a partition";
constexpr const char* kNotConnected = "The disk isn’t connected. Connect it to carry on";
constexpr const char* kCannotListAPFS = "The system couldn’t list the APFS volumes";

// A job that names no target format counts as one to exFAT.
PartitionFormat targetPartitionFormat(const ConversionJob& job) {
    switch (job.targetFormat.value_or(NewPartitionFormat::exfat)) {
        case NewPartitionFormat::exfat: return PartitionFormat::exfat;
        case NewPartitionFormat::apfs: return PartitionFormat::apfs;
        case NewPartitionFormat::hfs: return PartitionFormat::hfs;
        case NewPartitionFormat::fat32: return PartitionFormat::fat;
    }
    return PartitionFormat::exfat;
}

}  // namespace

Operations::Operations(ConversionServices services) : m_services(std::move(services)) {}

// Nothing is remembered between calls, because a device identifier can change when a disk is
// connected again while the partition's unique identifier stays. A match that lacks either device
// identifier is passed over, and the search ends as if the disk weren't connected.
Located Operations::locate(const std::optional<std::string>& uuid) const {
    if (!uuid) throw GrowError(kLostTrack);
    const PlistValue listing(m_services.diskUtility().list());
    for (const PlistValue& whole : plistArray(listing, "AllDisksAndPartitions")) {
        const auto disk = plistText(whole, "DeviceIdentifier");
        for (const PlistValue& partition : plistArray(whole, "Partitions")) {
            if (plistText(partition, "DiskUUID") != *uuid) continue;
            const auto device = plistText(partition, "DeviceIdentifier");
            if (device && disk) return Located{*device, *disk};
        }
    }
    throw GrowError(kNotConnected);
}

// An empty list and nothing differ: the first is a container without volumes, the second a
// partition that no listed container uses. requireOneVolume lets the first pass and refuses the
// second.
std::optional<std::vector<std::string>> Operations::listedAPFSVolumes(const std::string& partition) const {
    const PlistValue listing(m_services.diskUtility().plist({"apfs", "list", "-plist"}, kCannotListAPFS));
    for (const PlistValue& container : plistArray(listing, "Containers")) {
        for (const PlistValue& store : plistArray(container, "PhysicalStores")) {
            if (plistText(store, "DeviceIdentifier") != partition) continue;
            std::vector<std::string> volumes;
            for (const PlistValue& volume : plistArray(container, "Volumes"))
                if (auto device = plistText(volume, "DeviceIdentifier")) volumes.push_back(*device);
            return volumes;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Operations::apfsVolume(const std::string& partition) const {
    try {
        const auto volumes = listedAPFSVolumes(partition);
        if (!volumes || volumes->empty()) return std::nullopt;
        return volumes->front();
    } catch (const GrowError&) {
        return std::nullopt;
    } catch (const std::system_error&) {  // diskutil could not be started
        return std::nullopt;
    }
}

std::string Operations::volumeDevice(const std::string& partition) const {
    // A partition without an APFS container is its own volume, as with exFAT. A failed APFS
    // listing ends here too, so the caller then works on the partition itself.
    return apfsVolume(partition).value_or(partition);
}

std::string Operations::mount(const std::string& partition) const {
    const DiskUtility diskutil = m_services.diskUtility();
    const std::string device = volumeDevice(partition);
    if (auto point = plistMountPoint(PlistValue(diskutil.info(device)))) return *point;
    diskutil.run({"mount", device});
    // Asked again because the mount point is known from the info, not from the mount command.
    if (auto point = plistMountPoint(PlistValue(diskutil.info(device)))) return *point;
    throw GrowError("The system couldn’t open " + partition);
}

std::string Operations::mountSource(const std::string& partition, const std::string& name) const {
    const DiskUtility diskutil = m_services.diskUtility();
    const std::string device = volumeDevice(partition);
    const PlistValue info(diskutil.info(device));
    const auto point = plistMountPoint(info);
    // An encrypted source is used as it is mounted: never remounted read-only.
    if (plistFlag(info, "FileVault") || plistFlag(info, "Encryption")) return mount(partition);
    try {
        if (point) {
            // When the space can't be read, the volume counts as writable and is remounted, so a
            // mount not known to be read-only is never returned from here.
            const auto space = m_services.readVolumeSpace(*point);
            if (space && space->readOnly) return *point;
            // The volume has to be unmounted before it can be mounted again with the other access.
            // If an app holds it open this fails, which is why the message asks to quit apps.
            diskutil.run({"unmount", device});
        }
        diskutil.run({"mount", "readOnly", device});
    } catch (const GrowError& error) {
        throw GrowError("The system couldn’t make " + name + " read-only for the check. Quit apps using it, then carry on. " +
                        error.description());
    }
    if (auto mounted = plistMountPoint(PlistValue(diskutil.info(device)))) return *mounted;
    throw GrowError("The system couldn’t open " + name);
}

void Operations::remountWritable(const std::optional<std::string>& uuid) const {
    // Every failure ends it quietly: this runs after another failure, whose
    // text is the one the person sees.
    try {
        const Located located = locate(uuid);
        const DiskUtility diskutil = m_services.diskUtility();
        const std::string device = volumeDevice(located.partition);
        if (const auto point = plistMountPoint(PlistValue(diskutil.info(device)))) {
            const auto space = m_services.readVolumeSpace(*point);
            // Unlike mountSource, an unreadable state leaves the mount alone: there is no proof
            // that it is read-only, and unmounting could make things worse.
            if (!space || !space->readOnly) return;
            diskutil.run({"unmount", device});
        }
        try {
            diskutil.run({"mount", device});
        } catch (const GrowError&) {
        }
    } catch (const GrowError&) {
    } catch (const std::system_error&) {  // diskutil could not be started
    }
}

void Operations::requireOneVolume(const ConversionJob& job) const {
    if (job.sourceFormat != PartitionFormat::apfs) return;
    std::optional<Located> located;
    try {
        located = locate(job.sourceUUID);
    } catch (const GrowError&) {
        return;  // the step that follows finds the partition or reports it missing
    }
    // Outside the try on purpose: a listing that fails stops the step, since going on without
    // knowing the volumes could lose the files of an added one.
    const auto volumes = listedAPFSVolumes(located->partition);
    if (!volumes)
        throw GrowError("The system hasn’t listed " + job.originalName +
                        "’s volumes yet. Nothing was removed. Carry on in a moment");
    if (volumes->size() < 2) return;
    throw GrowError(job.originalName + " now holds " + std::to_string(volumes->size()) +
                    " volumes and Dravik copies only one. Nothing was removed. Move the added volume’s files off and "
                    "delete it, then carry on");
}

std::optional<std::string> Operations::existingTarget(const Located& near, const ConversionJob& job) const {
    // The recorded identifier wins while it is listed on any disk. Otherwise the search below is
    // limited to the disk of `near`.
    if (job.targetUUID) {
        try {
            locate(job.targetUUID);
            return job.targetUUID;
        } catch (const GrowError&) {
            // not listed: look for a "Converting" partition below
        }
    }
    const std::vector<DiskLayout> disks = m_services.layouts().disks();
    // Points into `disks`, which must outlive it.
    const DiskLayout* disk = nullptr;
    for (const DiskLayout& candidate : disks)
        if (candidate.id == near.disk) {
            disk = &candidate;
            break;
        }
    if (!disk || disk->segments.empty()) return std::nullopt;
    const auto source = disk->segment(near.partition);
    if (!source) return std::nullopt;
    const PartitionFormat format = targetPartitionFormat(job);
    const bool fromExFAT = job.sourceFormat == PartitionFormat::exfat;
    for (const DiskSegment& segment : disk->segments) {
        if (segment.kind == DiskSegment::Kind::free) continue;
        if (segment.format != format || segment.displayName() != "Converting") continue;
        // An exFAT source has its target in front, other sources have it behind. With a source at
        // 100, a segment at 20 of size 80 ends at 100 and fits the first case; a segment at 150
        // fits the second. Format and name alone could match a partition on the wrong side.
        const bool placed =
            fromExFAT ? source->offset >= segment.offset + segment.size : source->offset < segment.offset;
        if (placed) return segment.partitionUUID;
    }
    return std::nullopt;
}

}  // namespace dravik::FormatConversion
