/*
 * Wraps data in a stream of tagged blocks and unwraps it again, leaving the compression itself to
 * the LZVN coder. Encoding cuts the input into pieces, writes each behind its own header and
 * closes with the end magic. Decoding moves one cursor from block to block and appends to a single
 * vector; the first fault ends the call and discards what was decoded. Before that, declaredSize
 * walks the same headers just to size the reservation, so decode repeats the checks for itself.
 */
#include "codec/Lzfse.h"

#include <algorithm>
#include <cstring>

#include "codec/Lzvn.h"

namespace dravik::lzfse {
namespace {

constexpr std::size_t kMagicSize = 4;
constexpr char kEndMagic[] = "bvx$";
constexpr char kLzvnMagic[] = "bvxn";
constexpr char kStoredMagic[] = "bvx-";
constexpr char kEntropyV1Magic[] = "bvx1";
constexpr char kEntropyV2Magic[] = "bvx2";
constexpr std::size_t kLzvnHeaderSize = 12;  // magic, n_raw, n_payload
constexpr std::size_t kStoredHeaderSize = 8;  // magic, n_raw
// No LZVN opcode makes more than 271 bytes from 2, so a block that declares
// more cannot be honest; refusing it early keeps a small hostile file from
// making us allocate gigabytes.
constexpr std::size_t kMaxExpansion = 136;

// The array of five is four characters and the terminator, which is not compared. Callers first
// make sure that four bytes are left.
bool isMagic(const std::uint8_t* p, const char (&magic)[5]) { return std::memcmp(p, magic, kMagicSize) == 0; }

std::uint32_t readU32(const std::uint8_t* p) {
    // Widening each byte before the shift keeps a top byte of 0x80 or more from being shifted into
    // the sign bit of an int.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void writeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The raw bytes the block headers declare up to the end block or the first
// header that does not hold, so the output is allocated once. Only sizes a
// payload can honestly make are counted.
std::size_t declaredSize(const std::uint8_t* ip, const std::uint8_t* end) {
    std::size_t total = 0;
    for (;;) {
        const auto left = static_cast<std::size_t>(end - ip);
        if (left >= kLzvnHeaderSize && isMagic(ip, kLzvnMagic)) {
            const std::size_t raw = readU32(ip + 4);
            const std::size_t payload = readU32(ip + 8);
            // The subtraction cannot wrap, as at least 12 bytes are left here. Dividing `raw`
            // avoids a product that could overflow; rounding down makes the limit slightly loose,
            // so a 10-byte payload may declare up to 1,495 bytes.
            if (payload > left - kLzvnHeaderSize || raw / kMaxExpansion > payload) return total;
            total += raw;
            // Each pass moves at least one header forward, so the walk ends even when blocks
            // declare zero bytes.
            ip += kLzvnHeaderSize + payload;
        } else if (left >= kStoredHeaderSize && isMagic(ip, kStoredMagic)) {
            const std::size_t raw = readU32(ip + 4);
            if (raw > left - kStoredHeaderSize) return total;
            total += raw;
            ip += kStoredHeaderSize + raw;
        } else {
            return total;
        }
    }
}

}  // namespace

CodecResult<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return CodecError::emptyInput;
    // Rounds up: 65,537 bytes make 2 blocks, the second holding a single byte.
    const std::size_t blocks = (bytes.size() + kBlockSize - 1) / kBlockSize;
    const std::size_t blockCapacity = kLzvnHeaderSize + lzvn::maxEncodedSize(kBlockSize);
    // Reserves the worst case for every block, 12 + 69,656 = 69,668 bytes, plus the end magic. The
    // loop holds pointers into this buffer, so it must not be resized until the last block is
    // written.
    std::vector<std::uint8_t> out(blocks * blockCapacity + kMagicSize);
    std::vector<std::uint32_t> scratch(lzvn::scratchSize() / sizeof(std::uint32_t));

    std::size_t written = 0;
    for (std::size_t start = 0; start < bytes.size(); start += kBlockSize) {
        const std::size_t raw = std::min(kBlockSize, bytes.size() - start);
        std::uint8_t* header = out.data() + written;
        std::uint8_t* payload = header + kLzvnHeaderSize;
        // The payload is written before its header because the header records the encoded size,
        // known only afterwards.
        const std::size_t size = lzvn::encode(bytes.data() + start, raw, payload,
                                              out.size() - written - kLzvnHeaderSize, scratch.data());
        std::memcpy(header, kLzvnMagic, kMagicSize);
        writeU32(header + 4, static_cast<std::uint32_t>(raw));
        writeU32(header + 8, static_cast<std::uint32_t>(size));
        written += kLzvnHeaderSize + size;
    }
    std::memcpy(out.data() + written, kEndMagic, kMagicSize);
    // Cuts off the worst-case room that the blocks did not use.
    out.resize(written + kMagicSize);
    return out;
}

CodecResult<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream, std::size_t maxOutput) {
    std::vector<std::uint8_t> out;
    const std::uint8_t* ip = stream.data();
    const std::uint8_t* const end = ip + stream.size();
    // Only a reservation: a low count costs reallocations, not correctness. The cap keeps declared
    // sizes from reserving more than the caller accepts.
    out.reserve(std::min(declaredSize(ip, end), maxOutput));

    for (;;) {
        const auto left = static_cast<std::size_t>(end - ip);
        // Running out exactly between blocks means the end block is absent, while one to three
        // leftover bytes are a cut-off magic.
        if (left == 0) return CodecError::missingEnd;
        if (left < kMagicSize) return CodecError::truncated;

        if (isMagic(ip, kEndMagic)) {
            if (left != kMagicSize) return CodecError::trailingBytes;
            return out;
        }
        if (isMagic(ip, kLzvnMagic)) {
            if (left < kLzvnHeaderSize) return CodecError::truncated;
            const std::size_t raw = readU32(ip + 4);
            const std::size_t payload = readU32(ip + 8);
            // This check precedes every growth of `out`, so its size never passes maxOutput and
            // the subtraction cannot wrap. With a maximum of 100 and 60 bytes decoded, a block
            // declaring 41 is refused.
            if (raw > maxOutput - out.size()) return CodecError::outputTooLarge;
            if (payload > left - kLzvnHeaderSize) return CodecError::truncated;
            // Has to run before the resize, which would otherwise allocate whatever the header
            // declares.
            if (raw / kMaxExpansion > payload) return CodecError::outputSizeMismatch;
            const std::size_t before = out.size();
            out.resize(before + raw);
            // The decoder sees only this block's window of `out`, so a match cannot reach back
            // into an earlier block. A payload making more than `raw` bytes fails inside the
            // decoder; one making fewer is caught by the comparison below.
            auto size = lzvn::decode(ip + kLzvnHeaderSize, payload, out.data() + before, raw);
            if (!size) return size.error();
            if (size.value() != raw) return CodecError::outputSizeMismatch;
            ip += kLzvnHeaderSize + payload;
            continue;
        }
        if (isMagic(ip, kStoredMagic)) {
            if (left < kStoredHeaderSize) return CodecError::truncated;
            const std::size_t raw = readU32(ip + 4);
            if (raw > maxOutput - out.size()) return CodecError::outputTooLarge;
            // The insert below reads `raw` bytes straight from the stream, so they must all be
            // present.
            if (raw > left - kStoredHeaderSize) return CodecError::truncated;
            out.insert(out.end(), ip + kStoredHeaderSize, ip + kStoredHeaderSize + raw);
            ip += kStoredHeaderSize + raw;
            continue;
        }
        // Known but undecodable blocks get their own error, apart from bytes that match no magic.
        if (isMagic(ip, kEntropyV1Magic) || isMagic(ip, kEntropyV2Magic)) return CodecError::unsupportedBlock;
        return CodecError::unknownMagic;
    }
}

}  // namespace dravik::lzfse
