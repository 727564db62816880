#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Where and how the two storage-map files of a volume (the finished-map
// cache and the scan checkpoint) are kept: one naming rule and one way of
// reading and writing them whole. Used by their two stores only.
namespace DiskMapFiles {

// Files beyond this size count as unreadable: no map comes near it, and a
// damaged or hostile file must not exhaust memory.
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// `directory`, or the application-support folder when none is given.
std::string folder(const std::optional<std::string>& directory);

// `prefix` + name + "-" + hash + ".json": the name is the identity's UTF-8
// bytes with every byte other than an ASCII letter, digit, "_" or "-"
// written "_", cut to 48, "volume" when empty; the hash is the 64-bit FNV-1a
// of the whole identity in lower-case hexadecimal without leading zeros.
std::string fileName(std::string_view prefix, std::string_view volumeID);

// The whole file, read with read(2); nothing when it is missing, unreadable,
// not a regular file or too large.
std::optional<std::string> readWhole(const std::string& path);

// Creates the file's folder with any missing parents, then replaces the file
// atomically (mode 0600); false on any failure, the old file left whole.
bool writeWhole(const std::string& path, std::string_view bytes);

}  // namespace DiskMapFiles
}  // namespace dravik
