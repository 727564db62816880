#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

std::string base64Encode(std::string_view bytes);
// Standard alphabet with padding; nothing for any other text.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace dravik
