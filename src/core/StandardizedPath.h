#pragma once

#include <string>
#include <string_view>

#include "core/PathRules.h"

namespace dravik {

// The map session's name for PathRules::standardize, the one lexical rule.
inline std::string standardizedPath(std::string_view path) { return PathRules::standardize(path); }

}  // namespace dravik
