/*
 * Holds one shared set of names, built at the first call and handed out by reference afterwards.
 */
#include "partitioning/conversion/FormatConversion.h"

namespace dravik::FormatConversion {

const std::set<std::string>& systemFolders() {
    static const std::set<std::string> names{".Spotlight-V100", ".fseventsd", ".Trashes", ".TemporaryItems",
                                             ".DocumentRevisions-V100"};
    return names;
}

}  // namespace dravik::FormatConversion
