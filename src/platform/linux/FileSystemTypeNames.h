#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// The name of a statfs f_type magic number, or "0x" and its hex digits.
std::string fileSystemTypeName(std::uint64_t magic);

}  // namespace dravik
