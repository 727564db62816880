#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MountTable.h"
#include "platform/VolumeSpace.h"

namespace dravik {

// What the system tells of one mounted volume. Every value may be absent;
// callers decide what an absent value means.
struct VolumeResourceValues {
    std::optional<std::string> name;  // the file-system label
    std::optional<std::int64_t> totalCapacity;
    std::optional<std::int64_t> availableCapacity;
    std::optional<std::int64_t> availableCapacityForImportantUsage;  // Linux has no such figure: always absent
    std::optional<bool> isInternal;
    std::optional<bool> isRemovable;
    std::optional<bool> isEjectable;
    // Reached through a cable (USB, Thunderbolt): not a disk image, a
    // virtual disk or one inside the computer.
    std::optional<bool> connectsByCable;
    std::optional<bool> isReadOnly;
    std::optional<bool> isLocal;
    std::optional<bool> isBrowsable;
    std::optional<std::string> uuid;
    std::optional<std::string> volumeIdentifier;  // text form of statvfs' f_fsid, when it is not zero

    bool operator==(const VolumeResourceValues&) const = default;
};

// The two values that identify the volume holding a path.
struct VolumeIdentityValues {
    std::optional<std::string> uuid;
    std::optional<std::string> volumeIdentifier;

    bool operator==(const VolumeIdentityValues&) const = default;
};

// Everything the volume catalog and volume identities read of the system,
// behind one small interface so that a fake can stand for it in tests.
// Implementations are safe to call from any thread.
class VolumeInfoProvider {
public:
    virtual ~VolumeInfoProvider() = default;

    // The mounted file systems in the kernel's order; nothing when unreadable.
    virtual std::optional<std::vector<MountEntry>> mountTable() const = 0;
    // The folders under which mounted volumes are offered to the person, each
    // ending with "/" ("/media/", "/run/media/", "/mnt/").
    virtual std::vector<std::string> volumeRoots() const = 0;
    // The values of the volume mounted exactly at `mountPath`; nothing when
    // they cannot be read.
    virtual std::optional<VolumeResourceValues> resourceValues(const std::string& mountPath) const = 0;
    // The identity values of the volume that holds `path`; both absent when
    // they cannot be read.
    virtual VolumeIdentityValues identityValues(const std::string& path) const = 0;
    // statvfs of the file system that holds `path`.
    virtual std::optional<VolumeSpace> space(const std::string& path) const = 0;
    // Whether this process may write into `path`.
    virtual bool isWritable(const std::string& path) const = 0;

    // The real system: /proc/self/mountinfo, statvfs, udev's by-uuid and
    // by-label links or libblkid, and /sys/dev/block.
    static const VolumeInfoProvider& system();
};

}  // namespace dravik
