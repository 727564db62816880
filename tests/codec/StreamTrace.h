/*
 * traceStream walks the stream one block header at a time and hands each "bvxn" payload to
 * tracePayload, which names every opcode with classOf, appends the decoded bytes to the shared
 * output and fills in the block's record. The first fault ends the walk: its text lands in
 * StreamTrace::fault, while the blocks and bytes gathered so far stay in the trace. A test
 * therefore has to check fault before it takes blocks and output for the whole stream.
 */
#pragma once

// A second, deliberately plain reader of LZVN-block streams that records
// every block and opcode, so tests can state what the encoder wrote (which
// opcode classes, which distances, how large the blocks) independently of
// the codec's own decoder.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace dravik::test {

enum class OpClass { smallLiteral, largeLiteral, smallMatch, largeMatch, smallDistance, mediumDistance,
                     largeDistance, previousDistance, nop, end };

struct TracedBlock {
    std::uint32_t rawSize = 0;
    std::set<OpClass> classes;
    // Stays 0 in a block that holds no match, since a distance of 0 is a fault.
    std::size_t largestDistance = 0;
};

struct StreamTrace {
    std::vector<TracedBlock> blocks;
    std::vector<std::uint8_t> output;
    std::string fault;  // empty when the stream is a well-formed run of LZVN blocks

    std::set<OpClass> classes() const {
        std::set<OpClass> all;
        for (const auto& block : blocks) all.insert(block.classes.begin(), block.classes.end());
        return all;
    }
};

namespace trace_detail {

// The first byte of an opcode, by the ranges of the opcode table.
inline std::optional<OpClass> classOf(std::uint8_t c) {
    if (c == 0x06) return OpClass::end;
    if (c == 0x0E || c == 0x16) return OpClass::nop;
    if (c == 0x1E || c == 0x26 || c == 0x2E || c == 0x36 || c == 0x3E) return std::nullopt;
    if ((c >= 0x70 && c <= 0x7F) || (c >= 0xD0 && c <= 0xDF)) return std::nullopt;
    if (c == 0xE0) return OpClass::largeLiteral;
    if (c >= 0xE1 && c <= 0xEF) return OpClass::smallLiteral;
    if (c == 0xF0) return OpClass::largeMatch;
    if (c >= 0xF1) return OpClass::smallMatch;
    if (c >= 0xA0 && c <= 0xBF) return OpClass::mediumDistance;
    // The low three bits decide only for what is left here. The exact bytes and ranges above must
    // be tested first, or 0xA6, whose low bits are 6, would pass for previousDistance instead of
    // mediumDistance.
    switch (c & 7) {
        case 7: return OpClass::largeDistance;
        case 6: return OpClass::previousDistance;
        default: return OpClass::smallDistance;
    }
}

// Little-endian: 00 00 01 00 reads as 65536. The caller checks that four bytes are there. The top
// byte is widened to unsigned first, so that 0x80 and above do not shift into an int's sign bit.
inline std::uint32_t u32(std::span<const std::uint8_t> s, std::size_t at) {
    return s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) | (std::uint32_t{s[at + 3]} << 24);
}

// Decodes one payload into `out`; the block starts at `start`.
inline std::string tracePayload(std::span<const std::uint8_t> p, std::vector<std::uint8_t>& out, std::size_t start,
                                TracedBlock& block) {
    std::size_t i = 0;
    // Lives across opcodes, because smallMatch, largeMatch and previousDistance reuse the last
    // distance set. It starts at 0 in each payload, so a match that comes before any distance is
    // reported below.
    std::size_t distance = 0;
    auto need = [&](std::size_t n) { return i + n <= p.size(); };
    while (need(1)) {
        const std::uint8_t c = p[i];
        const auto cls = classOf(c);
        if (!cls) return "invalid opcode byte " + std::to_string(c) + " at " + std::to_string(i);
        block.classes.insert(*cls);
        std::size_t l = 0, m = 0, size = 1;
        switch (*cls) {
            case OpClass::end:
                if (i + 8 != p.size()) return "the end opcode is not the payload's last 8 bytes";
                for (std::size_t k = 1; k < 8; ++k)
                    if (p[i + k] != 0) return "end opcode with nonzero bytes";
                return {};
            case OpClass::nop: break;
            case OpClass::smallLiteral: l = c & 15; break;
            case OpClass::largeLiteral:
                if (!need(2)) return "cut opcode";
                l = p[i + 1] + 16u;
                size = 2;
                break;
            case OpClass::smallMatch: m = c & 15; break;
            case OpClass::largeMatch:
                if (!need(2)) return "cut opcode";
                m = p[i + 1] + 16u;
                size = 2;
                break;
            case OpClass::smallDistance:
                if (!need(2)) return "cut opcode";
                // The bytes 0x51 0x2C give 1 literal, a match of 2 + 3 = 5 and a distance of 256 +
                // 44 = 300.
                l = c >> 6, m = ((c >> 3) & 7) + 3u, distance = ((c & 7u) << 8) | p[i + 1];
                size = 2;
                break;
            case OpClass::mediumDistance: {
                if (!need(3)) return "cut opcode";
                const unsigned w = p[i + 1] | (p[i + 2] << 8);
                // The match length is split over both parts: 0xA9 0x05 0x01 gives w = 261, so 1
                // literal, a match of (4 | 1) + 3 = 8 and a distance of 261 >> 2 = 65.
                l = (c >> 3) & 3, m = (((c & 7u) << 2) | (w & 3)) + 3, distance = w >> 2;
                size = 3;
                break;
            }
            case OpClass::largeDistance:
                if (!need(3)) return "cut opcode";
                l = c >> 6, m = ((c >> 3) & 7) + 3u, distance = p[i + 1] | (p[i + 2] << 8);
                size = 3;
                break;
            case OpClass::previousDistance: l = c >> 6, m = ((c >> 3) & 7) + 3u; break;
        }
        i += size;
        if (!need(l)) return "cut literals";
        out.insert(out.end(), p.begin() + static_cast<std::ptrdiff_t>(i), p.begin() + static_cast<std::ptrdiff_t>(i + l));
        i += l;
        if (m > 0) {
            // The literals of this same opcode are already in `out`, so a match may reach them. A
            // distance equal to the bytes made since `start` points at the block's first byte and
            // is still allowed.
            if (distance == 0 || distance > out.size() - start)
                return "distance " + std::to_string(distance) + " reaches before the block";
            block.largestDistance = std::max(block.largestDistance, distance);
            // Byte by byte, since a match may overlap what it writes: distance 1 and length 5
            // repeat the last byte five times.
            for (std::size_t k = 0; k < m; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    return "no end opcode";
}

}  // namespace trace_detail

inline StreamTrace traceStream(std::span<const std::uint8_t> s) {
    using namespace trace_detail;
    StreamTrace trace;
    std::size_t at = 0;
    for (;;) {
        if (at + 4 > s.size()) return trace.fault = "no end block", trace;
        const std::string magic(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (magic == "bvx$") {
            if (at + 4 != s.size()) trace.fault = "bytes after the end block";
            return trace;
        }
        if (magic != "bvxn" || at + 12 > s.size()) return trace.fault = "not an LZVN block: " + magic, trace;
        TracedBlock block;
        block.rawSize = u32(s, at + 4);
        const std::uint32_t payload = u32(s, at + 8);
        if (at + 12 + payload > s.size()) return trace.fault = "cut payload", trace;
        const std::size_t start = trace.output.size();
        trace.fault = tracePayload(s.subspan(at + 12, payload), trace.output, start, block);
        if (trace.fault.empty() && trace.output.size() - start != block.rawSize) trace.fault = "block size differs";
        // Recorded even when the payload was faulty, so the last entry is then the block that
        // failed.
        trace.blocks.push_back(block);
        if (!trace.fault.empty()) return trace;
        at += 12 + payload;
    }
}

}  // namespace dravik::test
