#pragma once

// LZVN: a byte-oriented LZ77 format. A payload is a run of opcodes, each
// optionally carrying literals and then copying a match from earlier
// output, closed by an 8-byte end opcode. A payload stands alone: no match
// reaches before its own output.
//
// The buffer forms allocate nothing, so a caller compressing many chunks
// keeps one output buffer and one scratch area and reuses them. The vector
// forms are thin wrappers over them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/CodecError.h"

namespace dravik::lzvn {

// Bytes of working memory encode() needs, aligned for std::uint32_t.
std::size_t scratchSize();

// A capacity that always holds encode()'s output for `n` input bytes.
std::size_t maxEncodedSize(std::size_t n);

// Encodes src[0, n) as one payload ending with the end opcode. Returns the
// bytes written to dst, or 0 when they do not fit in `capacity`. `scratch`
// holds scratchSize() bytes; what it holds on entry does not matter.
std::size_t encode(const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t capacity,
                   void* scratch);

// Decodes one payload, which must end exactly with the end opcode, into
// dst. Returns the bytes written; an opcode that would write past
// `capacity` is `outputOverflow`. Bytes of dst beyond the returned size may
// have been written.
CodecResult<std::size_t> decode(const std::uint8_t* src, std::size_t n, std::uint8_t* dst,
                                std::size_t capacity);

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> bytes);

// The payload must decode to exactly `expectedSize` bytes (fewer is
// `outputSizeMismatch`, more `outputOverflow`). The caller bounds
// `expectedSize`: it is allocated up front.
CodecResult<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> payload, std::size_t expectedSize);

}  // namespace dravik::lzvn
