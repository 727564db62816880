/*
 * Hashes text byte by byte into a short hexadecimal name.
 */
#include "core/StableToken.h"

#include <cstdint>
#include <fmt/format.h>

namespace dravik {

std::string stableToken(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned, because sign extension of bytes from 0x80 up would change the hash.
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return fmt::format("{:x}", hash);
}

}  // namespace dravik
