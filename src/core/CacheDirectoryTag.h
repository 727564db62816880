#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Reader of Cache Directory Tagging files ("CACHEDIR.TAG"). Never writes one.
namespace CacheDirectoryTag {

inline constexpr std::string_view fileName = "CACHEDIR.TAG";
inline constexpr std::string_view signature = "Signature: 8a477f597d28d172789f06886806bc55";
inline constexpr std::size_t maxBytes = 4096;

// The tag's text when `folder` carries a valid tag: a regular file (not a
// link, not a FIFO) of at most 4,096 bytes, UTF-8, beginning with the signature.
std::optional<std::string> tagContents(const std::string& folder);

// The tool named after "created by " (case ignored) in a valid tag, cut at
// whitespace, "." or "," and to 24 characters; its own case kept.
std::optional<std::string> tool(const std::string& folder);

}  // namespace CacheDirectoryTag
}  // namespace dravik
