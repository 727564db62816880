/*
 * Sums the allocated bytes under each folder of a fixed table and makes a map node of each sum
 * above zero. One directory reader serves all the folders, but every measurement has its own
 * stack, entry count and set of linked files, so the limit applies to each folder separately.
 */
#include "diskmap/VolumeMetadataUsageReader.h"

#include <utility>

#include "core/Saturating.h"
#include "devtools/TreeSize.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

std::vector<DiskMapNode> VolumeMetadataUsageReader::nodes(const std::string& rootPath,
                                                          std::optional<std::uint64_t> rootDeviceID) const {
    NativeBulkDirectoryReader reader(*m_system.directories);
    std::vector<DiskMapNode> result;
    for (const auto& folder : folders) {
        const std::string path = NativeDiskUsageScanner::childPath(rootPath, folder.folderName);
        const std::int64_t bytes = allocatedSize(path, reader, rootDeviceID);
        if (bytes <= 0) continue;
        DiskMapNode node;
        node.id = std::string(folder.nodeID);
        node.name = std::string(folder.nodeName);
        node.path = node.id;
        node.size = bytes;
        result.push_back(std::move(node));
    }
    return result;
}

std::int64_t VolumeMetadataUsageReader::allocatedSize(const std::string& folder, NativeBulkDirectoryReader& reader,
                                                      std::optional<std::uint64_t> rootDeviceID) {
    std::vector<std::string> stack{folder};
    std::int64_t seen = 0;
    std::int64_t total = 0;
    TreeSize::IdentitySet linkedFiles;
    bool stop = false;
    while (!stack.empty() && !stop) {
        // Moved out as a string of its own, because the callback pushes onto the stack while still
        // reading this path.
        const std::string path = std::move(stack.back());
        stack.pop_back();
        // An unreadable folder only lowers the total.
        reader.enumerateEntries(path, [&](const NativeDirectoryEntry& entry) {
            // Counted before the device check, so skipped entries use up the limit too.
            ++seen;
            if (rootDeviceID && entry.deviceID != *rootDeviceID) return true;
            if (entry.objectType == DirectoryObjectType::regular) {
                if (TreeSize::countsAtFirstName(linkedFiles, {entry.deviceID, entry.fileID}, entry.linkCount))
                    total = saturatingAdd(total, entry.allocatedSize > 0 ? entry.allocatedSize : 0);
            } else if (entry.objectType == DirectoryObjectType::directory && entry.mountStatus == 0) {
                stack.push_back(NativeDiskUsageScanner::childPath(path, entry.fileName()));
            }
            // The test follows the adding: the 250000th entry is still included, then the walk
            // ends and the sum so far is returned like a complete one.
            if (seen > kEntryLimit) {
                stop = true;
                return false;
            }
            return true;
        });
        if (seen > kEntryLimit) stop = true;
    }
    return total;
}

}  // namespace dravik
