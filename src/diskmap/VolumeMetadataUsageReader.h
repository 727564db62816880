#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskScanSystem.h"
#include "diskmap/NativeBulkDirectoryReader.h"

namespace dravik {

// Measures the hidden metadata folders at the root of a volume that is not
// the startup volume: its search index and its document version history.
class VolumeMetadataUsageReader {
public:
    struct Folder {
        std::string_view folderName;
        std::string_view nodeName;
        std::string_view nodeID;
    };
    static constexpr std::array<Folder, 2> folders{{
        {".Spotlight-V100", "Spotlight index", "disk://hidden/spotlight"},
        {".DocumentRevisions-V100", "Version history", "disk://hidden/versions"},
    }};
    // A measurement stops once more entries than this were seen.
    static constexpr std::int64_t kEntryLimit = 249999;

    explicit VolumeMetadataUsageReader(const DiskScanSystem& system) : m_system(system) {}

    // A node for each folder that holds data, in table order.
    std::vector<DiskMapNode> nodes(const std::string& rootPath, std::optional<std::uint64_t> rootDeviceID) const;
    // Allocated bytes under `folder`: files on the root's device only, a
    // hard-linked file once, at most kEntryLimit + 1 entries looked at.
    static std::int64_t allocatedSize(const std::string& folder, NativeBulkDirectoryReader& reader,
                                      std::optional<std::uint64_t> rootDeviceID);

private:
    const DiskScanSystem& m_system;  // outlives the reader
};

}  // namespace dravik
