#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik {

// Fills the buffer from the kernel's random source; never fails (falls back
// to a seeded generator only if the kernel refuses, which Linux does not).
void fillRandom(void* buffer, std::size_t size);
std::uint64_t randomUInt64();

}  // namespace dravik
