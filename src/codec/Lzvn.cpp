#include "codec/Lzvn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace dravik::lzvn {
namespace {

// Opcode fields. A match opcode carries up to 3 literals (L) and a match of
// M bytes D back; the "LLMMM" forms exist only where their byte belongs to
// no other class, so their largest M shrinks as L grows.
constexpr std::size_t kMaxSmallDistance = 1535;    // three top bits 0-5 plus a byte
constexpr std::size_t kMaxMediumDistance = 16383;  // 14 bits
constexpr std::size_t kMaxDistance = 65535;        // 16 bits
constexpr std::size_t kMaxMediumMatch = 34;
constexpr std::size_t kMaxLongRun = 271;  // E0 n / F0 n: n + 16
constexpr std::size_t kMaxInlineLiterals = 3;
constexpr std::array<std::size_t, 4> kMaxShortMatch{10, 8, 6, 4};  // by L
constexpr std::size_t kEndSize = 8;
constexpr std::uint8_t kEndOpcode = 0x06;

constexpr int kHashBits = 14;
constexpr std::size_t kHashSlots = std::size_t{1} << kHashBits;

// ---- decoding ----

enum class Kind : std::uint8_t {
    smallDistance,
    mediumDistance,
    largeDistance,
    previousDistance,
    smallLiteral,
    largeLiteral,
    smallMatch,
    largeMatch,
    nop,
    end,
    invalid,
};

constexpr Kind classify(unsigned c) {
    if (c == 0xE0) return Kind::largeLiteral;
    if (c > 0xE0 && c <= 0xEF) return Kind::smallLiteral;
    if (c == 0xF0) return Kind::largeMatch;
    if (c > 0xF0) return Kind::smallMatch;
    if (c >= 0xA0 && c <= 0xBF) return Kind::mediumDistance;
    if ((c >= 0x70 && c <= 0x7F) || (c >= 0xD0 && c <= 0xDF)) return Kind::invalid;
    if (c == kEndOpcode) return Kind::end;
    if (c == 0x0E || c == 0x16) return Kind::nop;
    if ((c & 7) == 7) return Kind::largeDistance;
    if ((c & 7) == 6) return c < 0x40 ? Kind::invalid : Kind::previousDistance;  // needs L >= 1
    return Kind::smallDistance;
}

constexpr std::array<Kind, 256> kKinds = [] {
    std::array<Kind, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) kinds[c] = classify(c);
    return kinds;
}();

inline unsigned load16(const std::uint8_t* p) { return unsigned{p[0]} | (unsigned{p[1]} << 8); }

// Copies `m` bytes from `distance` back; overlapping copies repeat the
// pattern as a byte-by-byte copy would. `room` is how many bytes may be
// written from `op` on.
inline void copyMatch(std::uint8_t* op, std::size_t distance, std::size_t m, std::size_t room) {
    const std::uint8_t* from = op - distance;
    std::uint8_t* const stop = op + m;
    if (distance >= 16 && room >= m + 16) {
        do {
            std::memcpy(op, from, 16);
            op += 16;
            from += 16;
        } while (op < stop);
    } else if (distance >= 8 && room >= m + 8) {
        do {
            std::memcpy(op, from, 8);
            op += 8;
            from += 8;
        } while (op < stop);
    } else if (distance == 1) {
        std::memset(op, op[-1], m);
    } else {
        while (op < stop) *op++ = *from++;
    }
}

// ---- encoding ----

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint32_t hashOf(std::uint32_t fourBytes) { return (fourBytes * 2654435761u) >> (32 - kHashBits); }

// How many bytes at `b` repeat those at `a` (a < b), stopping at `end`.
inline std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* end) {
    const std::uint8_t* const start = b;
    while (end - b >= 8) {
        std::uint64_t diff = load64(a) ^ load64(b);
        if (diff != 0) {
            int bits = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return static_cast<std::size_t>(b - start) + static_cast<std::size_t>(bits / 8);
        }
        a += 8;
        b += 8;
    }
    while (b < end && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<std::size_t>(b - start);
}

// Bytes of opcode headers for a run of `count` literals or repeated bytes:
// E0/F0 n for up to 271 at a time, one byte for fewer than 16.
inline std::size_t runHeaders(std::size_t count) {
    const std::size_t rest = count % kMaxLongRun;
    return count / kMaxLongRun * 2 + (rest >= 16 ? 2 : rest > 0 ? 1 : 0);
}

// How a match opcode is chosen: the previous distance is free to name, a
// small distance costs one byte, a medium one two with room for a longer
// match, a large one two.
struct MatchOpcode {
    enum Form { repeat, previous, small, medium, large } form;
    std::size_t first;  // match bytes the opcode itself covers; repeats carry the rest
    std::size_t size;   // opcode bytes before its literals
};

inline MatchOpcode matchOpcode(std::size_t l, std::size_t m, std::size_t distance, std::size_t previous) {
    if (distance == previous) {
        if (l == 0) return {MatchOpcode::repeat, 0, 0};
        return {MatchOpcode::previous, std::min(m, kMaxShortMatch[l]), 1};
    }
    if (distance <= kMaxSmallDistance) return {MatchOpcode::small, std::min(m, kMaxShortMatch[l]), 2};
    if (distance <= kMaxMediumDistance) return {MatchOpcode::medium, std::min(m, kMaxMediumMatch), 3};
    return {MatchOpcode::large, std::min(m, kMaxShortMatch[l]), 3};
}

// Writes opcodes into [op, limit); the caller reserves the end opcode's
// room beyond limit and checks the room for each sequence first.
class Writer {
public:
    Writer(std::uint8_t* op, std::uint8_t* limit) : m_op(op), m_limit(limit) {}

    std::uint8_t* position() const { return m_op; }

    // Whether `literals` then a match fit; a match of 0 bytes is none. Most
    // calls are settled by a bound; only near the limit is the exact size
    // worked out, so that output that fits is never refused.
    bool hasRoomFor(std::size_t literals, std::size_t m, std::size_t distance, std::size_t previous) const {
        const auto room = static_cast<std::size_t>(m_limit - m_op);
        if (room >= literals + 2 * (literals / kMaxLongRun + 1) + 3 + 2 * (m / kMaxLongRun + 1)) return true;
        std::size_t need = 0;
        std::size_t inline_ = literals;
        if (m == 0 || literals > kMaxInlineLiterals) {
            need += literals + runHeaders(literals);
            inline_ = 0;
        }
        if (m > 0) {
            const MatchOpcode op = matchOpcode(inline_, m, distance, previous);
            need += op.size + inline_ + runHeaders(m - op.first);
        }
        return room >= need;
    }

    void literals(const std::uint8_t* from, std::size_t count) {
        while (count > 0) {
            std::size_t run = std::min(count, kMaxLongRun);
            if (run >= 16) {
                *m_op++ = 0xE0;
                *m_op++ = static_cast<std::uint8_t>(run - 16);
            } else {
                *m_op++ = static_cast<std::uint8_t>(0xE0 | run);
            }
            std::memcpy(m_op, from, run);
            m_op += run;
            from += run;
            count -= run;
        }
    }

    // A match of `m` bytes `distance` back, preceded by at most three
    // literals folded into its opcode.
    void match(const std::uint8_t* literals, std::size_t l, std::size_t m, std::size_t distance,
               std::size_t previous) {
        assert(l <= kMaxInlineLiterals && m >= 3 && distance >= 1 && distance <= kMaxDistance);
        const unsigned lb = static_cast<unsigned>(l);
        const MatchOpcode op = matchOpcode(l, m, distance, previous);
        const std::size_t mm = op.first - 3;
        switch (op.form) {
            case MatchOpcode::repeat:
                break;
            case MatchOpcode::previous:
                *m_op++ = static_cast<std::uint8_t>((lb << 6) | (mm << 3) | 6);
                break;
            case MatchOpcode::small:
                *m_op++ = static_cast<std::uint8_t>((lb << 6) | (mm << 3) | (distance >> 8));
                *m_op++ = static_cast<std::uint8_t>(distance);
                break;
            case MatchOpcode::medium: {
                const std::size_t w = (distance << 2) | (mm & 3);
                *m_op++ = static_cast<std::uint8_t>(0xA0 | (lb << 3) | (mm >> 2));
                *m_op++ = static_cast<std::uint8_t>(w);
                *m_op++ = static_cast<std::uint8_t>(w >> 8);
                break;
            }
            case MatchOpcode::large:
                *m_op++ = static_cast<std::uint8_t>((lb << 6) | (mm << 3) | 7);
                *m_op++ = static_cast<std::uint8_t>(distance);
                *m_op++ = static_cast<std::uint8_t>(distance >> 8);
                break;
        }
        for (std::size_t i = 0; i < l; ++i) *m_op++ = literals[i];
        repeat(m - op.first);
    }

    void end() {
        *m_op++ = kEndOpcode;
        std::memset(m_op, 0, kEndSize - 1);
        m_op += kEndSize - 1;
    }

private:
    // More of the match at the previous distance.
    void repeat(std::size_t m) {
        while (m > 0) {
            std::size_t run = std::min(m, kMaxLongRun);
            if (run >= 16) {
                *m_op++ = 0xF0;
                *m_op++ = static_cast<std::uint8_t>(run - 16);
            } else {
                *m_op++ = static_cast<std::uint8_t>(0xF0 | run);
            }
            m -= run;
        }
    }

    std::uint8_t* m_op;
    std::uint8_t* m_limit;
};

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// Finds the match at `ip` and records `ip` in the table. The previous
// distance is tried first: it is the cheapest to write, and 3 bytes pay.
inline Match findMatch(const std::uint8_t* src, const std::uint8_t* ip, const std::uint8_t* end,
                       std::uint32_t* table, std::size_t previous) {
    const std::uint32_t here = load32(ip);
    const std::uint32_t h = hashOf(here);
    // Positions are kept modulo 2^32; a stale or wrapped slot only costs a
    // byte comparison.
    const std::uint32_t position = static_cast<std::uint32_t>(ip - src);
    const std::size_t distance = static_cast<std::uint32_t>(position - table[h]);
    table[h] = position;
    const std::size_t behind = static_cast<std::size_t>(ip - src);

    Match best;
    constexpr std::uint32_t kFirstThree = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
    if (previous != 0 && previous <= behind && ((load32(ip - previous) ^ here) & kFirstThree) == 0) {
        best = {3 + matchLength(ip - previous + 3, ip + 3, end), previous};
    }
    if (distance != 0 && distance <= kMaxDistance && distance <= behind && distance != previous &&
        load32(ip - distance) == here) {
        std::size_t length = 4 + matchLength(ip - distance + 4, ip + 4, end);
        if (length > best.length + 1) best = {length, distance};
    }
    return best;
}

}  // namespace

std::size_t scratchSize() { return kHashSlots * sizeof(std::uint32_t); }

std::size_t maxEncodedSize(std::size_t n) {
    // A literal run costs at most 2 bytes per 271; a match never costs more
    // than it covers less one, so a sequence grows by at most one byte per
    // 20 input bytes.
    return n + n / 16 + 16 + kEndSize;
}

std::size_t encode(const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t capacity,
                   void* scratch) {
    assert(reinterpret_cast<std::uintptr_t>(scratch) % alignof(std::uint32_t) == 0);
    if (capacity < kEndSize) return 0;
    auto* table = static_cast<std::uint32_t*>(scratch);
    std::memset(table, 0, scratchSize());

    Writer out(dst, dst + capacity - kEndSize);
    const std::uint8_t* const end = src + n;
    const std::uint8_t* anchor = src;  // first byte not yet written
    const std::uint8_t* ip = src;
    std::size_t previous = 0;

    if (n >= 4) {
        const std::uint8_t* const lastHashed = end - 4;  // a 4-byte load from here stays inside
        while (ip <= lastHashed) {
            Match match = findMatch(src, ip, end, table, previous);
            if (match.length == 0) {
                // Step faster through data that does not repeat.
                const std::size_t step = 1 + (static_cast<std::size_t>(ip - anchor) >> 7);
                if (step > static_cast<std::size_t>(lastHashed - ip)) break;
                ip += step;
                continue;
            }
            // One step of lazy matching: a longer match one byte on wins.
            if (ip + 1 <= lastHashed) {
                Match next = findMatch(src, ip + 1, end, table, previous);
                if (next.length > match.length) {
                    ++ip;
                    match = next;
                }
            }
            // Take literals back into the match where they repeat too.
            while (ip > anchor && static_cast<std::size_t>(ip - src) > match.distance &&
                   ip[-1] == ip[-1 - static_cast<std::ptrdiff_t>(match.distance)]) {
                --ip;
                ++match.length;
            }

            std::size_t literals = static_cast<std::size_t>(ip - anchor);
            if (!out.hasRoomFor(literals, match.length, match.distance, previous)) return 0;
            if (literals > kMaxInlineLiterals) {
                out.literals(anchor, literals);
                anchor = ip;
                literals = 0;
            }
            out.match(anchor, literals, match.length, match.distance, previous);
            previous = match.distance;
            ip += match.length;
            anchor = ip;
            if (ip - 2 >= src && ip - 2 <= lastHashed)
                table[hashOf(load32(ip - 2))] = static_cast<std::uint32_t>(ip - 2 - src);
        }
    }
    const std::size_t literals = static_cast<std::size_t>(end - anchor);
    if (!out.hasRoomFor(literals, 0, 0, previous)) return 0;
    out.literals(anchor, literals);
    out.end();
    return static_cast<std::size_t>(out.position() - dst);
}

CodecResult<std::size_t> decode(const std::uint8_t* src, std::size_t n, std::uint8_t* dst,
                                std::size_t capacity) {
    const std::uint8_t* ip = src;
    const std::uint8_t* const iend = src + n;
    std::uint8_t* op = dst;
    std::uint8_t* const oend = dst + capacity;
    std::size_t distance = 0;  // 0: none given yet

    for (;;) {
        if (ip == iend) return CodecError::truncated;
        const unsigned c = *ip;
        const auto available = static_cast<std::size_t>(iend - ip);
        std::size_t l = 0;
        std::size_t m = 0;
        switch (kKinds[c]) {
            case Kind::smallDistance:
                if (available < 2) return CodecError::truncated;
                l = c >> 6;
                m = ((c >> 3) & 7) + 3;
                distance = ((c & 7) << 8) | ip[1];
                ip += 2;
                if (distance == 0) return CodecError::badDistance;
                break;
            case Kind::mediumDistance: {
                if (available < 3) return CodecError::truncated;
                const unsigned w = load16(ip + 1);
                l = (c >> 3) & 3;
                m = (((c & 7) << 2) | (w & 3)) + 3;
                distance = w >> 2;
                ip += 3;
                if (distance == 0) return CodecError::badDistance;
                break;
            }
            case Kind::largeDistance:
                if (available < 3) return CodecError::truncated;
                l = c >> 6;
                m = ((c >> 3) & 7) + 3;
                distance = load16(ip + 1);
                ip += 3;
                if (distance == 0) return CodecError::badDistance;
                break;
            case Kind::previousDistance:
                l = c >> 6;
                m = ((c >> 3) & 7) + 3;
                ip += 1;
                if (distance == 0) return CodecError::noPreviousDistance;
                break;
            case Kind::smallLiteral:
            case Kind::largeLiteral: {
                std::size_t header = 1;
                if (c == 0xE0) {
                    if (available < 2) return CodecError::truncated;
                    l = std::size_t{ip[1]} + 16;
                    header = 2;
                } else {
                    l = c & 15;
                }
                if (available - header < l) return CodecError::truncated;
                const auto room = static_cast<std::size_t>(oend - op);
                if (room < l) return CodecError::outputOverflow;
                if (l < 16 && available - header >= 16 && room >= 16) {
                    std::memcpy(op, ip + header, 16);  // one fixed-size copy
                } else {
                    std::memcpy(op, ip + header, l);
                }
                ip += header + l;
                op += l;
                continue;
            }
            case Kind::smallMatch:
                m = c & 15;
                ip += 1;
                if (distance == 0) return CodecError::noPreviousDistance;
                break;
            case Kind::largeMatch:
                if (available < 2) return CodecError::truncated;
                m = std::size_t{ip[1]} + 16;
                ip += 2;
                if (distance == 0) return CodecError::noPreviousDistance;
                break;
            case Kind::nop:
                ip += 1;
                continue;
            case Kind::end:
                if (available < kEndSize) return CodecError::truncated;
                for (std::size_t i = 1; i < kEndSize; ++i)
                    if (ip[i] != 0) return CodecError::invalidOpcode;
                if (available != kEndSize) return CodecError::payloadNotConsumed;
                return static_cast<std::size_t>(op - dst);
            case Kind::invalid:
                return CodecError::invalidOpcode;
        }

        // Literals carried by a match opcode, then the match.
        if (l > 0) {
            if (static_cast<std::size_t>(iend - ip) < l) return CodecError::truncated;
            if (static_cast<std::size_t>(oend - op) < l) return CodecError::outputOverflow;
            if (static_cast<std::size_t>(iend - ip) >= 4 && static_cast<std::size_t>(oend - op) >= 4) {
                std::memcpy(op, ip, 4);  // l <= 3: one fixed-size copy
            } else {
                std::memcpy(op, ip, l);
            }
            ip += l;
            op += l;
        }
        if (distance > static_cast<std::size_t>(op - dst)) return CodecError::badDistance;
        const auto room = static_cast<std::size_t>(oend - op);
        if (room < m) return CodecError::outputOverflow;
        copyMatch(op, distance, m, room);
        op += m;
    }
}

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> scratch(scratchSize() / sizeof(std::uint32_t));
    std::vector<std::uint8_t> out(maxEncodedSize(bytes.size()));
    const std::size_t size = encode(bytes.data(), bytes.size(), out.data(), out.size(), scratch.data());
    assert(size != 0);
    out.resize(size);
    return out;
}

CodecResult<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> payload, std::size_t expectedSize) {
    std::vector<std::uint8_t> out(expectedSize);
    auto size = decode(payload.data(), payload.size(), out.data(), out.size());
    if (!size) return size.error();
    if (size.value() != expectedSize) return CodecError::outputSizeMismatch;
    return out;
}

}  // namespace dravik::lzvn
