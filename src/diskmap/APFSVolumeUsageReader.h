#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskScanSystem.h"

namespace dravik {

// Measures the startup disk's other volumes (mounted in the layout's
// volumes folder) as one "Other APFS volumes" node. A layout without such a
// folder (Linux) has none.
class APFSVolumeUsageReader {
public:
    explicit APFSVolumeUsageReader(const DiskScanSystem& system) : m_system(system) {}

    // Empty, or exactly the group node with a child per measured volume.
    std::vector<DiskMapNode> siblingVolumeNodes() const;
    bool isVolumeRoot(const std::string& path) const;
    std::optional<std::int64_t> usedBytes(const std::string& path) const;

private:
    const DiskScanSystem& m_system;  // outlives the reader
};

}  // namespace dravik
