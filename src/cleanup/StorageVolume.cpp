/*
 * Builds the texts that present a volume in the menu, and the hash that lets volumes be keys in
 * unordered containers.
 */
#include "cleanup/StorageVolume.h"

#include "core/Hashing.h"
#include "core/PathRules.h"

namespace dravik {

std::string StorageVolume::menuLabel(bool hasDuplicateName) const {
    std::string label = name + " — ";
    // A disconnected volume shows "Not connected" in place of its kind; a connected one with a
    // shared name might read "Backup — External · Backup1".
    label += isConnected ? std::string(kindWord()) : "Not connected";
    if (hasDuplicateName) label += " · " + mountFolderName();
    return label;
}

std::string_view StorageVolume::kindWord() const {
    if (isStartup) return "Startup";
    return isInternal ? "Internal" : "External";
}

std::string StorageVolume::mountFolderName() const {
    std::string folder(PathRules::lastComponent(mountPath));
    return folder.empty() ? mountPath : folder;
}

}  // namespace dravik

// Covers each field that the defaulted `==` compares, so equal volumes hash alike; a flag enters
// as 1 or 2 according to its value.
std::size_t std::hash<dravik::StorageVolume>::operator()(const dravik::StorageVolume& v) const noexcept {
    std::size_t seed = 0;
    dravik::hashCombine(seed, std::hash<std::string>()(v.id));
    dravik::hashCombine(seed, std::hash<std::string>()(v.name));
    dravik::hashCombine(seed, std::hash<std::string>()(v.mountPath));
    dravik::hashCombine(seed, std::hash<std::int64_t>()(v.total));
    dravik::hashCombine(seed, std::hash<std::int64_t>()(v.available));
    const bool flags[] = {v.isStartup, v.isInternal, v.isRemovable, v.isEjectable, v.isWritable, v.isConnected,
                          v.connectsByCable};
    for (bool flag : flags) dravik::hashCombine(seed, flag ? 1 : 2);
    return seed;
}
