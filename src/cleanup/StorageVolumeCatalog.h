#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/ScanSnapshot.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// The volumes a person can scan and clean: the startup volume and the local,
// browsable volumes mounted under the volume roots. Stateless; every call
// reads the system through the provider.
class StorageVolumeCatalog {
public:
    // The de-duplicated, ordered list; always holds the startup volume.
    static std::vector<StorageVolume> mountedVolumes(const VolumeInfoProvider& provider = VolumeInfoProvider::system());

    // The mount points worth listing: "/" and the local, browsable mounts
    // under the volume roots, in the mount table's order.
    static std::vector<std::string> inspectableMountURLs(
        const VolumeInfoProvider& provider = VolumeInfoProvider::system());

    // One volume per id (the startup volume wins, then a connected one, then
    // the mount path first in the file manager's order), the startup volume
    // first, then by name and mount path in that order. The application model
    // puts its own list, which may keep a disconnected volume, through it too.
    static std::vector<StorageVolume> deduplicatedAndSorted(const std::vector<StorageVolume>& volumes);

    // The name a person reads for a volume, as Linux desktops name it: its
    // file-system label as one line of at most 64 characters (invalid UTF-8
    // shown as U+FFFD), else "Computer" for the startup volume, else its size
    // and device ("16 GB Volume (sdb1)"), else the mount folder's name.
    static std::string volumeName(const std::optional<std::string>& label, bool isStartup, std::int64_t total,
                                  const std::string& device, const std::string& mountPath);

    // The startup volume when the system tells nothing of it: named as an
    // unlabelled startup volume, with the figures and writability given.
    static StorageVolume fallbackStartupVolume(std::string id, const StorageSnapshot& figures, bool writable);

private:
    static std::string stableID(const std::string& mountPath, const VolumeResourceValues& values,
                                const VolumeInfoProvider& provider);
    static StorageVolume fallbackStartupVolume(const VolumeInfoProvider& provider);
};

}  // namespace dravik
