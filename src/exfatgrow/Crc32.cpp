/*
 * Computes the checksum a byte at a time through a 256-entry table that all calls share.
 */
#include "exfatgrow/Crc32.h"

#include <array>

namespace dravik {
namespace {

using Table = std::array<std::uint32_t, 256>;

Table makeTable() {
    Table table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t value = i;
        // Works out what eight single-bit steps do to each byte value, so that crc32() can replace
        // them by one lookup.
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const Table table = makeTable();  // built once, on first use
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

}  // namespace dravik
