#pragma once

#include <cstdint>
#include <span>

namespace dravik {

// The CRC-32 of IEEE 802.3 (reflected, initial value all ones, final
// complement), as UEFI uses it for partition tables. The CRC of no bytes is 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace dravik
