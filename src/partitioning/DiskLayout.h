#pragma once

// How the system sees the partitions of a disk: one whole disk, its
// partitions and free gaps, the volumes of an APFS container and where a
// mounted volume lives. Plain values, copied freely between threads; equal
// when every field is.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "health/DriveHealth.h"
#include "partitioning/PartitionFormat.h"

namespace dravik {

// One volume of an APFS container.
struct APFSVolume {
    std::string id;  // its device identifier
    std::string name;  // "Untitled" when diskutil gives none
    std::optional<std::int64_t> used;
    std::optional<std::string> mountPoint;  // never empty
    bool isEncrypted = false;  // FileVault is on
    bool isLocked = false;
    std::vector<std::string> roles;  // such as "Backup" or "System"
    std::optional<std::string> uuid;  // how a volume is found again

    // Any role among Preboot, Recovery, VM, Update, Hardware, xART, System.
    bool isSystem() const;

    bool operator==(const APFSVolume&) const = default;
};

// One partition, or one gap of free space, of a disk.
struct DiskSegment {
    enum class Kind { partition, free };

    std::string id;  // the device identifier; "free-<offset>" for free space
    Kind kind = Kind::partition;
    std::int64_t offset = 0;  // bytes from the start of the disk
    std::int64_t size = 0;
    PartitionFormat format = PartitionFormat::other;
    std::string name;  // the volume name; "Recovery" or "Startup support" for a system partition
    std::optional<std::string> partitionUUID;  // how a partition is found again
    std::optional<std::string> mountPoint;  // never empty; an APFS container's first mounted volume's
    // Bytes in use: the mounted file system's own count, else what its
    // records on the disk say, when known.
    std::optional<std::int64_t> used;
    std::optional<std::string> formatDetail;  // diskutil's file-system name; "APFS" for a container
    bool isCaseSensitive = false;
    bool isEncrypted = false;  // for an APFS container: any of its volumes
    std::vector<std::string> apfsVolumes;  // an APFS container's volume names, in its order
    std::vector<APFSVolume> volumes;
    std::optional<std::string> apfsContainer;  // the container disk's identifier
    std::optional<std::int64_t> containerFree;
    bool holdsBackup = false;  // a volume has the role "Backup"
    bool isReadOnly = false;   // the partition's device may not be written

    // A gap: kind free, format other, no name, nothing else.
    static DiskSegment freeSpace(std::int64_t offset, std::int64_t size);

    // "Free space", the name, "System", "EFI", the first volume's name, or "Untitled".
    std::string displayName() const;
    // The line under the name: "Not in use", "System", the format's detail or name.
    std::string subtitle() const;
    // EFI and system partitions.
    bool isSystem() const;

    bool operator==(const DiskSegment&) const = default;
};

// One whole disk.
struct DiskLayout {
    std::string id;  // the device identifier, such as disk4
    std::string name;
    std::int64_t size = 0;
    bool isInternal = false;
    bool isDiskImage = false;  // an attached disk image
    bool isReadOnly = false;   // the medium or image may not be written: shown, never changed
    std::string protocolName;  // the bus protocol; empty when unknown
    bool isGPT = false;
    bool containsStartup = false;
    std::vector<DiskSegment> segments;  // partitions and gaps by offset
    DriveHealth health;

    // The first segment with this partition UUID; nothing for no UUID.
    std::optional<DiskSegment> segmentWithUUID(const std::optional<std::string>& uuid) const;
    // The first segment with this id; nothing for no id.
    std::optional<DiskSegment> segment(const std::optional<std::string>& id) const;
    // The partition a new one placed at `segment` would follow: from the
    // last segment back, the first partition ending at or before its offset.
    std::optional<DiskSegment> anchor(const DiskSegment& segment) const;

    bool operator==(const DiskLayout&) const = default;
};

// Where a mounted volume lives.
struct VolumeLocation {
    std::string disk;  // the whole disk
    std::string partition;  // for an APFS volume: its container's physical store

    bool operator==(const VolumeLocation&) const = default;
};

}  // namespace dravik
