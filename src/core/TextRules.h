#pragma once

#include <string>
#include <string_view>

namespace dravik {

bool isValidUTF8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string repairedUTF8(std::string_view bytes);
std::size_t findIgnoringASCIICase(std::string_view haystack, std::string_view needle);

// The text without white space and line breaks (Unicode White_Space) at
// either end.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

// The string with its first character upper-cased and the rest unchanged.
std::string capitalizedFirst(std::string_view text);

}  // namespace dravik
