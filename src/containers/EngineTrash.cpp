/*
 * Moves an item to the Trash after comparing its device with that of the home folder. When the two
 * differ, the mount table supplies the item's mount point, which is passed on as the volume root.
 */
#include "containers/EngineTrash.h"

#include "core/PathRules.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/TrashService.h"

namespace dravik {

std::optional<std::string> mountPointHolding(const std::string& path) {
    const auto item = statNoFollow(path);
    const auto mounts = MountTable::current();
    if (!item || !mounts) return std::nullopt;
    // The deepest mount point above the path; one of the item's own device
    // wins over a deeper one of another (a bind or stacked mount).
    const MountEntry* best = nullptr;
    bool bestSameDevice = false;
    for (const auto& entry : *mounts) {
        if (!PathRules::isSameOrDescendant(path, entry.mountPoint)) continue;
        const bool sameDevice = entry.device == item->device;
        // Every candidate contains the path, so a longer mount point is a deeper one. With equal
        // lengths the later entry wins.
        const bool deeper = !best || entry.mountPoint.size() >= best->mountPoint.size();
        // For an item on device 5, an entry "/" on device 5 is kept even when "/data" on device 7
        // follows.
        if ((sameDevice && !bestSameDevice) || (sameDevice == bestSameDevice && deeper)) {
            best = &entry;
            bestSameDevice = sameDevice;
        }
    }
    if (!best) return std::nullopt;
    return best->mountPoint;
}

std::optional<std::string> moveToPersonsTrash(const std::string& path, const std::string& home) {
    const std::string item = PathRules::standardize(path);
    std::optional<std::string> volumeRoot;
    const auto status = statNoFollow(item);
    const auto homeStatus = statFollow(home);
    // If either status cannot be read, the root stays empty and the move is still attempted.
    if (status && homeStatus && status->device != homeStatus->device) volumeRoot = mountPointHolding(item);
    return TrashService::system().trashItem(item, volumeRoot);
}

}  // namespace dravik
