/*
 * Judges access by trying to read, not by asking for a permission: the root itself on other
 * volumes, a few folders in the home on the startup volume.
 */
#include "diskmap/DiskMapAccessProbe.h"

#include <vector>

#include "core/PathRules.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "platform/FileSystem.h"

namespace dravik {

DiskMapAccessLevel DiskMapAccessProbe::current(const std::string& rootPath) const {
    // Both sides of the comparison are standardized, so two spellings of the startup root still
    // match.
    const std::string root = PathRules::standardize(rootPath);
    NativeBulkDirectoryReader reader(*m_system.directories);
    if (root != PathRules::standardize(m_system.host.startupRoot())) {
        return reader.enumerateEntries(root, [](const NativeDirectoryEntry&) { return true; })
                   ? DiskMapAccessLevel::full
                   : DiskMapAccessLevel::limited;
    }
    const std::string library = PathRules::standardize(m_system.host.home) + "/Library";
    std::vector<std::string> present;
    for (const char* name : {"Mail", "Messages", "Safari"}) {
        const std::string path = library + "/" + name;
        // A folder that is absent proves nothing about access and is left out: with only Safari
        // there and readable, the answer is full.
        if (statFollow(path)) present.push_back(path);
    }
    if (present.empty()) return DiskMapAccessLevel::unknown;
    for (const auto& path : present)
        if (!reader.readAllEntries(path)) return DiskMapAccessLevel::limited;
    return DiskMapAccessLevel::full;
}

}  // namespace dravik
