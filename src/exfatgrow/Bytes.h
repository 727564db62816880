#pragma once

// Bytes of on-disk structures and their little-endian fields. The fields are
// read and written byte by byte, never through the host's own order. An
// offset that does not leave room for the field is a programming error
// (callers check lengths first) and throws std::out_of_range.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace dravik {

using Bytes = std::vector<std::uint8_t>;

namespace detail {
inline void checkField(std::size_t size, std::size_t offset, std::size_t width) {
    if (offset > size || size - offset < width) throw std::out_of_range("byte field outside its buffer");
}

template <class T>
T readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    checkField(bytes.size(), offset, sizeof(T));
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8) | bytes[offset + i];
    return value;
}

template <class T>
void writeLittleEndian(std::span<std::uint8_t> bytes, T value, std::size_t offset) {
    checkField(bytes.size(), offset, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace detail

inline std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return detail::readLittleEndian<std::uint16_t>(bytes, offset);
}
inline std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return detail::readLittleEndian<std::uint32_t>(bytes, offset);
}
inline std::uint64_t u64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return detail::readLittleEndian<std::uint64_t>(bytes, offset);
}
inline void put16(std::span<std::uint8_t> bytes, std::uint16_t value, std::size_t offset) {
    detail::writeLittleEndian(bytes, value, offset);
}
inline void put32(std::span<std::uint8_t> bytes, std::uint32_t value, std::size_t offset) {
    detail::writeLittleEndian(bytes, value, offset);
}
inline void put64(std::span<std::uint8_t> bytes, std::uint64_t value, std::size_t offset) {
    detail::writeLittleEndian(bytes, value, offset);
}

}  // namespace dravik
