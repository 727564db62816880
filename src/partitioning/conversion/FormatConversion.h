#pragma once

#include <set>
#include <string>

namespace dravik::FormatConversion {

// Top-level names of a volume's system folders, which no check, copy or
// comparison visits; below the top they are ordinary names.
const std::set<std::string>& systemFolders();

}  // namespace dravik::FormatConversion
