#pragma once

// Disk layouts read from diskutil's property lists: the disk listing, the
// APFS listing and one info per disk, partition and volume. Nothing is kept
// between calls; every call asks diskutil afresh.
//
// Threads: as DiskLayoutReading. The reader holds only references to the
// runner's tool and clock and a copy of the health function, which must be
// safe to call from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exfatgrow/DiskUtility.h"
#include "health/DriveHealth.h"
#include "partitioning/DiskLayoutReading.h"
#include "platform/Plist.h"

namespace dravik {

class DiskutilLayoutReader final : public DiskLayoutReading {
public:
    // A whole disk's health from its identifier and its info dictionary.
    using HealthReading = std::function<DriveHealth(const std::string& disk, const PlistValue::Dictionary& info)>;

    // The drive's health as the system's drives report it.
    static DriveHealth systemHealth(const std::string& disk, const PlistValue::Dictionary& info);

    explicit DiskutilLayoutReader(DiskUtility utility = DiskUtility(), HealthReading health = systemHealth);

    std::vector<DiskLayout> disks() const override;
    std::optional<VolumeLocation> location(const std::string& path) const override;

    // The name shown for a whole disk, from its info: the media name, else
    // the registry name without " Media", else "Disk". Drive health names
    // its disks with it too.
    static std::string diskName(const PlistValue::Dictionary& info);
    // The name a listed disk goes by: a disk image by its file's name where
    // the tool gives one ("DiskImageFileName", the Linux stand-in's), else
    // "Disk image"; a drive by diskName(), or by its size when nothing names it.
    static std::string layoutName(const PlistValue& details, bool isDiskImage, std::int64_t size);

    // `segments` (by offset) with the free gaps of 16 MiB or more inserted,
    // keeping `reserved` bytes free at both ends of the disk.
    static std::vector<DiskSegment> withFreeSpace(const std::vector<DiskSegment>& segments, std::int64_t diskSize,
                                                  std::int64_t reserved);

    // A property-list number as a 64-bit integer: integers as they are, reals
    // in range truncated toward zero; anything else (text, NaN, a real out of
    // range, an integer above INT64_MAX) is nothing.
    static std::optional<std::int64_t> int64(const PlistValue* value);

    static constexpr std::int64_t kSmallestGap = 16 * 1024 * 1024;

private:
    std::optional<DiskLayout> disk(const PlistValue& entry, const PlistValue::Array& containers,
                                   const std::optional<std::string>& startup) const;
    std::optional<DiskSegment> segment(const PlistValue& entry, const PlistValue::Array& containers) const;
    // The volume that `id`'s info describes, placed at `offset`.
    DiskSegment segment(const std::string& id, const PlistValue& details, std::int64_t offset, std::int64_t size,
                        const PlistValue::Array& containers) const;
    std::optional<APFSVolume> volume(const PlistValue& entry) const;
    std::optional<std::string> startupWholeDisk() const;
    // The info of `device`; nothing when diskutil fails or cannot start.
    std::optional<PlistValue> info(const std::string& device) const;
    std::optional<std::string> mountPoint(const std::string& device) const;

    DiskUtility m_utility;
    HealthReading m_health;
};

}  // namespace dravik
