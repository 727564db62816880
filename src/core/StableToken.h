#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The 64-bit FNV-1a hash of the UTF-8 bytes of `text`, in lower-case
// hexadecimal without leading zeros. Saved scans are named by the token of
// their volume's identifier, and the MCP server derives the same name in its
// own process, so this one function serves both.
std::string stableToken(std::string_view text);

}  // namespace dravik
