/*
 * Folds values into one 64-bit state that starts from the process seed; finalize only reads that
 * state, so more may be combined after it.
 */
#include "platform/SeededHasher.h"

#include <cstring>

#include "platform/Random.h"

namespace dravik {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

// The finaliser of SplitMix64: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

std::uint64_t SeededHasher::processSeed() {
    static const std::uint64_t seed = randomUInt64();
    return seed;
}

SeededHasher::SeededHasher() : m_state(mix(processSeed())) {}

void SeededHasher::combine(std::uint64_t value) {
    // The count rises with each value and shifts it before mixing, so equal values at different
    // positions enter differently.
    m_state = mix(m_state ^ mix(value + kMultiplier * ++m_count));
}

void SeededHasher::combine(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        combine(word);
    }
    // The tail is padded with zeros, so "a" and "a" plus a NUL byte give the same word; the length
    // combined last tells them apart.
    std::uint64_t tail = 0;
    if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
    combine(tail);
    combine(static_cast<std::uint64_t>(text.size()));
}

std::uint64_t SeededHasher::finalize() const { return mix(m_state ^ m_count); }

}  // namespace dravik
