#pragma once

// Calls on an open descriptor that more than one part of the platform layer
// makes: inode attributes as BSD file flags, the POSIX access ACL as text,
// and "user." extended attributes. Each returns 0 or an errno.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Reads a value whose size may change between asking and reading: asks,
// reads, and asks again when it grew meanwhile (ERANGE).
template <class Get>
std::optional<std::string> readGrowing(Get get, int* error) {
    for (;;) {
        const auto size = get(nullptr, 0);
        if (size < 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        if (size == 0) return value;
        const auto n = get(value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return value;
        }
        if (errno != ERANGE) {
            if (error) *error = errno;
            return std::nullopt;
        }
    }
}

// The "user." names of a NUL-separated list, without their prefix.
std::vector<std::string> userAttributeNames(std::string_view list);

// The BSD flags that map onto inode attributes (immutable, append-only,
// no-dump); any other asked for is ENOTSUP.
std::uint32_t mappedFileFlags();

// Sets the mapped flags of an open file to `flags`. A file system without
// inode attributes carries none: asking it for none succeeds.
int setInodeFlags(int fd, std::uint32_t flags);

// The access ACL as text; nothing when it holds only the mode's three
// entries or the file system keeps no ACLs.
int readAccessControl(int fd, std::optional<std::string>& text);
int writeAccessControl(int fd, const std::string& text);

}  // namespace dravik
