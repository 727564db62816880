#include "cleanup/StorageVolume.h"

#include "core/Hashing.h"
#include "core/PathRules.h"

namespace dravik {

std::string StorageVolume::menuLabel(bool hasDuplicateName) const {
    std::string label = name + " — ";
    if (!isConnected)
        label += "Not connected";
    else if (isStartup)
        label += "Startup";
    else if (isInternal)
        label += "Internal";
    else
        label += "External";
    if (hasDuplicateName) {
        std::string folder(PathRules::lastComponent(mountPath));
        label += " · " + (folder.empty() ? mountPath : folder);
    }
    return label;
}

}  // namespace dravik

std::size_t std::hash<dravik::StorageVolume>::operator()(const dravik::StorageVolume& v) const noexcept {
    std::size_t seed = 0;
    dravik::hashCombine(seed, std::hash<std::string>()(v.id));
    dravik::hashCombine(seed, std::hash<std::string>()(v.name));
    dravik::hashCombine(seed, std::hash<std::string>()(v.mountPath));
    dravik::hashCombine(seed, std::hash<std::int64_t>()(v.total));
    dravik::hashCombine(seed, std::hash<std::int64_t>()(v.available));
    const bool flags[] = {v.isStartup, v.isInternal, v.isRemovable, v.isEjectable, v.isWritable, v.isConnected};
    for (bool flag : flags) dravik::hashCombine(seed, flag ? 1 : 2);
    return seed;
}
