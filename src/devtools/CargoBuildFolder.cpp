#include "devtools/CargoBuildFolder.h"

#include "core/CacheDirectoryTag.h"
#include "core/PathRules.h"
#include "core/TextRules.h"
#include "platform/FileSystem.h"

namespace dravik {

bool CargoBuildFolder::isTargetFolder(const std::string& folder) {
    auto marker = statNoFollow(PathRules::appending(folder, ".rustc_info.json"));
    if (marker && marker->type == FileType::regular) return true;
    // Only ASCII letters can lower-case to "cargo", so an ASCII comparison is exact.
    auto tool = CacheDirectoryTag::tool(folder);
    return tool && tool->size() == 5 && findIgnoringASCIICase(*tool, "cargo") == 0;
}

}  // namespace dravik
