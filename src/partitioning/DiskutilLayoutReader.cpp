/*
 * Builds disk layouts out of the property lists that diskutil prints. disks() fetches the listing,
 * the APFS containers and the startup disk once, then hands them to disk(), which asks about each
 * device separately, turns partitions into segments, sorts them and fills the gaps between them.
 * An APFS partition is joined to its container, whose volumes then supply its mount point,
 * encryption and usage. A device whose details can't be read is left out, while a failed listing
 * reaches the caller.
 */
#include "partitioning/DiskutilLayoutReader.h"

#include <algorithm>
#include <system_error>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "exfatgrow/GrowError.h"
#include "health/DriveHealthReader.h"
#include "platform/VolumeSpace.h"

namespace dravik {
namespace {

// Values of the wrong type count as absent.
std::optional<std::string> text(const PlistValue& dictionary, std::string_view key) {
    const PlistValue* value = dictionary.find(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

bool flag(const PlistValue& dictionary, std::string_view key) {
    const PlistValue* value = dictionary.find(key);
    // A missing key and a value that is not a boolean both read as false.
    return value && value->boolean().value_or(false);
}

const PlistValue::Array& arrayOf(const PlistValue& dictionary, std::string_view key) {
    // Static, because the function returns a reference and the empty case needs an array that
    // outlives the call. In the other case the reference points into `dictionary`, which must
    // outlive its use.
    static const PlistValue::Array kNone;
    const PlistValue* value = dictionary.find(key);
    return value && value->array() ? *value->array() : kNone;
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

// The first container whose physical stores include `partition`.
const PlistValue* containerOn(const std::string& partition, const PlistValue::Array& containers) {
    // The result points into `containers`, so it is valid only as long as that array is left
    // alone.
    for (const PlistValue& container : containers)
        for (const PlistValue& store : arrayOf(container, "PhysicalStores"))
            if (text(store, "DeviceIdentifier") == partition) return &container;
    return nullptr;
}

}  // namespace

DriveHealth DiskutilLayoutReader::systemHealth(const std::string& disk, const PlistValue::Dictionary& info) {
    return DriveHealthReader::health(disk, info);
}

DiskutilLayoutReader::DiskutilLayoutReader(DiskUtility utility, HealthReading health)
    : m_utility(utility), m_health(std::move(health)) {}

std::optional<std::int64_t> DiskutilLayoutReader::int64(const PlistValue* value) {
    // Null is accepted so that the result of find() can be passed in directly; a missing key then
    // gives nothing.
    if (!value) return std::nullopt;
    if (auto integer = value->integer()) return integer;
    if (auto real = value->real()) {
        // [-2^63, 2^63): NaN fails both tests.
        if (*real >= -9223372036854775808.0 && *real < 9223372036854775808.0) return saturatingTruncate(*real);
    }
    return std::nullopt;
}

// Turns a failed run or a failed launch into nothing, so one unreadable device doesn't end the
// whole reading. Each call runs the disk tool again.
std::optional<PlistValue> DiskutilLayoutReader::info(const std::string& device) const {
    try {
        return PlistValue(m_utility.info(device));
    } catch (const GrowError&) {
        return std::nullopt;
    } catch (const std::system_error&) {  // diskutil could not be started
        return std::nullopt;
    }
}

std::optional<std::string> DiskutilLayoutReader::mountPoint(const std::string& device) const {
    const auto details = info(device);
    return details ? nonEmpty(text(*details, "MountPoint")) : std::nullopt;
}

std::vector<DiskLayout> DiskutilLayoutReader::disks() const {
    // Outside the try block on purpose: without the listing there is nothing to show, so its error
    // goes to the caller.
    const PlistValue listing(m_utility.list());
    PlistValue::Array containers;
    try {
        const PlistValue apfs(m_utility.plist({"apfs", "list", "-plist"}, ""));
        // Copied, since `apfs` ends with this block. If the run fails, the array stays empty and
        // APFS partitions are still listed, but without their volumes.
        containers = arrayOf(apfs, "Containers");
    } catch (const GrowError&) {
    } catch (const std::system_error&) {
    }
    const std::optional<std::string> startup = startupWholeDisk();
    std::vector<DiskLayout> layouts;
    for (const PlistValue& entry : arrayOf(listing, "AllDisksAndPartitions"))
        if (auto layout = disk(entry, containers, startup)) layouts.push_back(std::move(*layout));
    return layouts;
}

std::optional<DiskLayout> DiskutilLayoutReader::disk(const PlistValue& entry, const PlistValue::Array& containers,
                                                     const std::optional<std::string>& startup) const {
    const auto id = text(entry, "DeviceIdentifier");
    if (!id) return std::nullopt;
    const auto details = info(*id);
    if (!details) return std::nullopt;
    const std::string protocol = text(*details, "BusProtocol").value_or("");
    const bool isDiskImage = protocol == "Disk Image";
    // Images are exempt from this test, so one that is reported as virtual is still listed.
    if (!isDiskImage && text(*details, "VirtualOrPhysical") == "Virtual")
        return std::nullopt;  // a container disk that APFS synthesises

    DiskLayout layout;
    layout.id = *id;
    const PlistValue* size = details->find("TotalSize");
    // TotalSize is preferred and Size is the fallback; with neither the disk counts as 0 bytes,
    // which leaves no free space at its end.
    if (!size) size = details->find("Size");
    layout.size = int64(size).value_or(0);
    std::int64_t blockSize = int64(details->find("DeviceBlockSize")).value_or(512);
    if (blockSize <= 0) blockSize = 512;

    std::vector<DiskSegment> segments;
    const PlistValue::Array& partitions = arrayOf(entry, "Partitions");
    for (const PlistValue& partition : partitions)
        if (auto segment = this->segment(partition, containers)) segments.push_back(std::move(*segment));
    // A file system on the whole disk, with no partition map, is its one volume.
    if (partitions.empty() && text(*details, "FilesystemType"))
        segments.push_back(segment(*id, *details, 0, layout.size, containers));
    // withFreeSpace() walks the segments once from the start of the disk and needs them in offset
    // order. Being stable, the sort keeps the listing's order for equal offsets.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const DiskSegment& a, const DiskSegment& b) { return a.offset < b.offset; });

    layout.isGPT = text(*details, "Content") == "GUID_partition_scheme";
    layout.name = layoutName(*details, isDiskImage, layout.size);
    // Listed to be looked at, never changed; an image that doesn't say is read-only.
    const PlistValue* writable = details->find("WritableMedia");
    // A physical disk that doesn't say counts as writable, unlike an image.
    layout.isReadOnly = writable && writable->boolean() ? !*writable->boolean() : isDiskImage;
    layout.isInternal = flag(*details, "Internal");
    layout.containsStartup = startup && *startup == *id;
    // On a GPT disk 34 blocks are kept out of the free space at each end, for the partition
    // tables: 17408 bytes with 512-byte blocks. Other disks keep nothing back.
    layout.segments = withFreeSpace(segments, layout.size, layout.isGPT ? saturatingMultiply(34, blockSize) : 0);
    // The health reading is not called for an image, which has no drive of its own to report on.
    layout.health = isDiskImage ? DriveHealth::unreported() : m_health(*id, *details->dictionary());
    layout.isDiskImage = isDiskImage;
    layout.protocolName = protocol;
    return layout;
}

std::optional<DiskSegment> DiskutilLayoutReader::segment(const PlistValue& entry,
                                                         const PlistValue::Array& containers) const {
    const auto id = text(entry, "DeviceIdentifier");
    if (!id) return std::nullopt;
    const auto details = info(*id);
    if (!details) return std::nullopt;
    // The place comes from the partition's own details, not from the listing entry; without both
    // numbers the partition can't be put on the map and is dropped.
    const auto offset = int64(details->find("PartitionMapPartitionOffset"));
    const auto size = int64(details->find("Size"));
    // A negative place is as good as none.
    if (!offset || !size || *offset < 0 || *size < 0) return std::nullopt;
    return segment(*id, *details, *offset, *size, containers);
}

DiskSegment DiskutilLayoutReader::segment(const std::string& id, const PlistValue& details, std::int64_t offset,
                                          std::int64_t size, const PlistValue::Array& containers) const {
    DiskSegment segment;
    segment.id = id;
    segment.kind = DiskSegment::Kind::partition;
    segment.offset = offset;
    segment.size = size;
    const auto content = text(details, "Content");
    segment.format = partitionFormat(text(details, "FilesystemType"), content);
    // A system partition is named by its content type and its volume name is ignored;
    // displayName() then shows this name before it looks at the format.
    if (segment.format == PartitionFormat::system)
        segment.name = content == "Apple_APFS_Recovery" ? "Recovery" : "Startup support";
    else
        segment.name = text(details, "VolumeName").value_or("");
    segment.partitionUUID = text(details, "DiskUUID");
    segment.mountPoint = nonEmpty(text(details, "MountPoint"));
    segment.formatDetail = text(details, "FilesystemUserVisibleName");
    segment.isCaseSensitive = text(details, "FilesystemName").value_or("").find("Case-sensitive") != std::string::npos;
    segment.isEncrypted = flag(details, "Encryption");
    const PlistValue* writable = details.find("WritableMedia");
    // Compares an optional with false, so only an explicit false makes the partition read-only; a
    // missing key leaves it writable.
    segment.isReadOnly = writable && writable->boolean() == false;
    // In use as the file system counts it, as df does: what is kept back
    // for the administrator is free. Unmounted, what the disk tool read of
    // the file system's own records.
    if (segment.mountPoint) {
        // With 100 bytes in total and 30 free, 70 are in use. If the space can't be read or the
        // total is 0, the figure stays unknown instead of showing 0.
        if (const auto space = readVolumeSpace(*segment.mountPoint); space && space->totalBytes() >= 1)
            segment.used = saturatingSubtract(space->totalBytes(), space->freeBytes());
    } else {
        segment.used = int64(details.find("UsedBytes"));
    }

    const PlistValue* container =
        segment.format == PartitionFormat::apfs ? containerOn(id, containers) : nullptr;
    // From here the container's figures replace those read from the partition itself, which is
    // only the physical store of its volumes.
    if (container) {
        std::vector<const PlistValue*> volumes;
        // Entries that are not dictionaries are dropped once here, so the loops below see the same
        // volumes in the container's order.
        for (const PlistValue& volume : arrayOf(*container, "Volumes"))
            if (volume.dictionary()) volumes.push_back(&volume);
        // A volume without a name is skipped here but kept as "Untitled" in `volumes`, so the two
        // lists can't be matched by index.
        for (const PlistValue* volume : volumes)
            if (auto name = text(*volume, "Name")) segment.apfsVolumes.push_back(*name);
        for (const PlistValue* volume : volumes)
            if (auto read = this->volume(*volume)) segment.volumes.push_back(std::move(*read));
        segment.mountPoint.reset();
        for (const PlistValue* volume : volumes) {
            const auto volumeID = text(*volume, "DeviceIdentifier");
            if (!volumeID) continue;
            // The assignment is the test: the first mounted volume gives the partition its mount
            // point and ends the search. If none is mounted, the value stays empty.
            if ((segment.mountPoint = mountPoint(*volumeID))) break;
        }
        segment.holdsBackup = std::any_of(volumes.begin(), volumes.end(), [](const PlistValue* volume) {
            const auto& roles = arrayOf(*volume, "Roles");
            return std::find(roles.begin(), roles.end(), PlistValue("Backup")) != roles.end();
        });
        segment.isEncrypted = std::any_of(volumes.begin(), volumes.end(),
                                          [](const PlistValue* volume) { return flag(*volume, "FileVault"); });
        segment.apfsContainer = text(*container, "ContainerReference");
        segment.containerFree = int64(container->find("CapacityFree"));
        const auto ceiling = int64(container->find("CapacityCeiling"));
        // A ceiling of 500 with 120 free gives 380 in use, shared by all volumes of the container.
        // When either number is missing, the figure found earlier stays.
        if (ceiling && segment.containerFree) segment.used = saturatingSubtract(*ceiling, *segment.containerFree);
        segment.formatDetail = "APFS";
    }
    return segment;
}

std::optional<APFSVolume> DiskutilLayoutReader::volume(const PlistValue& entry) const {
    // The identifier is the one value a volume must have; the others fall back to a default or
    // stay empty.
    const auto id = text(entry, "DeviceIdentifier");
    if (!id) return std::nullopt;
    APFSVolume volume;
    volume.id = *id;
    volume.mountPoint = mountPoint(*id);
    volume.name = text(entry, "Name").value_or("Untitled");
    volume.used = int64(entry.find("CapacityInUse"));
    volume.isEncrypted = flag(entry, "FileVault");
    volume.isLocked = flag(entry, "Locked");
    for (const PlistValue& role : arrayOf(entry, "Roles"))
        if (role.string()) volume.roles.push_back(*role.string());
    volume.uuid = text(entry, "APFSVolumeUUID");
    return volume;
}

std::optional<std::string> DiskutilLayoutReader::startupWholeDisk() const {
    const auto root = info("/");
    if (!root) return std::nullopt;
    // A startup volume on APFS sits on a synthesised disk, which disks() leaves out, so the search
    // goes on to the physical store. If that store is disk0s2, its parent disk0 is the startup
    // disk.
    for (const PlistValue& store : arrayOf(*root, "APFSPhysicalStores")) {
        const auto device = text(store, "APFSPhysicalStore");
        if (!device) continue;
        if (const auto details = info(*device))
            if (auto parent = text(*details, "ParentWholeDisk")) return parent;
        // Only the first store with an identifier is asked; if it gives no parent, the root
        // volume's own parent disk is used below.
        break;
    }
    return text(*root, "ParentWholeDisk");
}

std::string DiskutilLayoutReader::layoutName(const PlistValue& details, bool isDiskImage, std::int64_t size) {
    // An image the disk tool names by its file goes by that name.
    if (isDiskImage) return nonEmpty(text(details, "DiskImageFileName")).value_or("Disk image");
    const std::string media(trimmingBlanks(text(details, "MediaName").value_or("")));
    const std::string name = diskName(*details.dictionary());
    // Tells a drive really called "Disk" from one for which diskName() fell back to that word;
    // only the second is named by its size.
    const bool named = !media.empty() || !text(details, "IORegistryEntryName").value_or("").empty();
    // Nothing names the drive: its size does, as a desktop says "32 GB disk".
    if (!named && name == "Disk" && size > 0) return SharedFormatters::shared().bytes(size) + " disk";
    return name;
}

std::string DiskutilLayoutReader::diskName(const PlistValue::Dictionary& info) {
    const PlistValue details(info);
    const std::string media(trimmingBlanks(text(details, "MediaName").value_or("")));
    // The generic "Disk Image" says nothing about the disk, so the registry name gets its turn.
    if (!media.empty() && media != "Disk Image") return media;
    std::string registry = text(details, "IORegistryEntryName").value_or("");
    // Removes each " Media", six characters with the space, so "Example Media" becomes "Example".
    // A name that is empty after this ends as "Disk".
    for (std::size_t at; (at = registry.find(" Media")) != std::string::npos;) registry.erase(at, 6);
    return registry.empty() ? "Disk" : registry;
}

std::vector<DiskSegment> DiskutilLayoutReader::withFreeSpace(const std::vector<DiskSegment>& segments,
                                                             std::int64_t diskSize, std::int64_t reserved) {
    std::vector<DiskSegment> result;
    // The most there can be: a gap before each segment, the segments themselves and one gap at the
    // end.
    result.reserve(segments.size() * 2 + 1);
    // The cursor is the end of the space accounted for so far, and starts behind the reserved
    // blocks so that they never show as free.
    std::int64_t cursor = reserved;
    for (const DiskSegment& segment : segments) {
        const std::int64_t gap = saturatingSubtract(segment.offset, cursor);
        if (gap >= kSmallestGap) result.push_back(DiskSegment::freeSpace(cursor, gap));
        result.push_back(segment);
        // The larger value is kept so that a segment lying inside an earlier one can't pull the
        // cursor back and make used space look free.
        cursor = std::max(cursor, saturatingAdd(segment.offset, segment.size));
    }
    // The reserve is taken off the end as well: a size of 1000 with 34 reserved and the cursor at
    // 900 leaves a tail of 66.
    const std::int64_t tail = saturatingSubtract(saturatingSubtract(diskSize, reserved), cursor);
    if (tail >= kSmallestGap) result.push_back(DiskSegment::freeSpace(cursor, tail));
    return result;
}

std::optional<VolumeLocation> DiskutilLayoutReader::location(const std::string& path) const {
    const auto details = info(path);
    if (!details) return std::nullopt;
    // For an APFS volume the answer names the physical store and its disk, because those are the
    // identifiers that the layouts from disks() carry. Only the first store is considered.
    const auto& stores = arrayOf(*details, "APFSPhysicalStores");
    if (!stores.empty()) {
        if (const auto store = text(stores.front(), "APFSPhysicalStore")) {
            if (const auto storeInfo = info(*store))
                if (auto parent = text(*storeInfo, "ParentWholeDisk")) return VolumeLocation{*parent, *store};
        }
    }
    // Reached for other file systems, and for APFS when the store gave no parent disk; the mounted
    // device then stands for the partition.
    const auto device = text(*details, "DeviceIdentifier");
    const auto parent = text(*details, "ParentWholeDisk");
    if (device && parent) return VolumeLocation{*parent, *device};
    return std::nullopt;
}

}  // namespace dravik
