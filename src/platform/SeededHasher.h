#pragma once

#include <cstdint>
#include <string_view>

namespace dravik {

// A 64-bit hasher seeded once per process from the kernel's random source:
// equal input hashes equal within one run and differently across runs, so
// its results must never be stored or compared between runs. Not
// cryptographic. One hasher per computation; not shared between threads.
class SeededHasher {
public:
    SeededHasher();

    void combine(std::uint64_t value);
    void combine(std::string_view text);  // its bytes and its length
    std::uint64_t finalize() const;

    // The process-wide seed; the same for every hasher of this run.
    static std::uint64_t processSeed();

private:
    std::uint64_t m_state;
    std::uint64_t m_count = 0;
};

}  // namespace dravik
