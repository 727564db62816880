/*
 * Builds one disk map group from the volumes mounted beside the data volume, by listing the
 * volumes folder, keeping the volume roots with a known positive usage and adding up their sizes.
 */
#include "diskmap/APFSVolumeUsageReader.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/TextRules.h"

namespace dravik {

std::vector<DiskMapNode> APFSVolumeUsageReader::siblingVolumeNodes() const {
    const VolumeLayout& layout = m_system.layout;
    if (layout.volumesFolder.empty()) return {};
    const std::string folder = m_system.host.physicalPath(layout.volumesFolder);
    auto names = m_system.directories->listNames(folder, nullptr);
    // A folder that cannot be listed gives the same empty result as one with no other volumes.
    if (!names) return {};

    std::vector<DiskMapNode> volumes;
    for (const auto& name : *names) {
        if (name == layout.dataVolumeName || name.empty() || name.front() == '.') continue;
        const std::string path = folder + "/" + name;
        if (!isVolumeRoot(path)) continue;
        const auto used = usedBytes(path);
        if (!used || *used <= 0) continue;
        DiskMapNode node;
        // The name and id are built from repaired UTF-8, while the path keeps the name as listed
        // so that it still leads to the volume.
        node.name = repairedUTF8(name);
        node.id = "disk://hidden/volume/" + node.name;
        node.path = path;
        node.size = *used;
        volumes.push_back(std::move(node));
    }
    if (volumes.empty()) return {};
    // Largest first; volumes of equal size stay in listing order.
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const DiskMapNode& a, const DiskMapNode& b) { return a.size > b.size; });

    DiskMapNode group;
    group.id = "disk://hidden/other-volumes";
    group.name = "Other APFS volumes";
    group.path = group.id;
    for (const auto& volume : volumes) group.size = saturatingAdd(group.size, volume.size);
    // Moved after the sum above, which still reads the volumes.
    group.children = std::move(volumes);
    return {std::move(group)};
}

bool APFSVolumeUsageReader::isVolumeRoot(const std::string& path) const {
    return m_system.volumes->isVolumeRoot(path);
}

std::optional<std::int64_t> APFSVolumeUsageReader::usedBytes(const std::string& path) const {
    return m_system.volumes->usedBytes(path);
}

}  // namespace dravik
