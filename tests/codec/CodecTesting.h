#pragma once

// Byte builders for hand-made streams and the round through 7zz.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TempTree.h"
#include "UdifImage.h"

namespace dravik::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// LZVN opcodes carrying `n` literal bytes 'a', 'b', … (no end opcode).
inline Bytes literalRun(std::size_t n) {
    Bytes letters(n);
    for (std::size_t i = 0; i < n; ++i) letters[i] = static_cast<std::uint8_t>('a' + i % 26);
    return lzvnLiteralRun(letters);
}

inline Bytes endOpcode() { return {0x06, 0, 0, 0, 0, 0, 0, 0}; }

inline Bytes lzvnBlock(const Bytes& payload, std::uint32_t raw) {
    return bytesOf("bvxn") + u32(raw) + u32(static_cast<std::uint32_t>(payload.size())) + payload;
}

inline Bytes endBlock() { return bytesOf("bvx$"); }

// What 7zz prints for `stream` wrapped in a disk image, or nothing when it
// refuses it. A `decodedSize` off whole sectors is padded with zeros
// (UdifImage).
inline std::optional<std::string> sevenZipOutput(const Bytes& stream, std::uint64_t decodedSize) {
    TempTree tree;
    const std::string image = tree.path("stream.dmg");
    UdifImage(stream, decodedSize).writeTo(image);
    return extractWith7zz(image);
}

}  // namespace dravik::test
