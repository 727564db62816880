/*
 * Decides whether a folder is Cargo's by its marker file first, and reads the cache tag only when
 * no regular marker file is there.
 */
#include "core/CargoTargetFolder.h"

#include "core/CacheDirectoryTag.h"
#include "core/TextRules.h"
#include "platform/FileSystem.h"

namespace dravik {

bool isCargoTargetFolder(const std::string& folder) {
    auto marker = statNoFollow(folder + "/" + std::string(kCargoMarkerFile));
    if (marker && marker->type == FileType::regular) return true;
    auto tool = CacheDirectoryTag::tool(folder);
    return tool && lowercased(*tool) == "cargo";
}

}  // namespace dravik
