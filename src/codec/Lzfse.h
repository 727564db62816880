#pragma once

// The LZFSE container: a run of blocks, each opening with four magic
// bytes, closed by an end block. Sizes in block headers are u32
// little-endian.
//   "bvx$"                            the end; nothing may follow
//   "bvxn" n_raw n_payload payload    an LZVN payload of n_payload bytes that
//                                     decodes to n_raw bytes
//   "bvx-" n_raw bytes                stored bytes
//   "bvx1", "bvx2"                    entropy-coded blocks
//
// The writer emits only LZVN blocks of at most 65,536 raw bytes, each
// encoded alone, so the result is a valid stream for any reader. The reader
// takes LZVN, stored and end blocks; entropy-coded blocks are refused as
// `unsupportedBlock`, since on this platform only our writer makes the
// streams we read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/CodecError.h"

namespace dravik::lzfse {

// The most raw bytes the writer puts in one block.
inline constexpr std::size_t kBlockSize = 65536;

// Empty input is refused with `emptyInput`.
CodecResult<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> bytes);

// Decodes a whole stream. More than `maxOutput` decoded bytes is
// `outputTooLarge`, found from the block headers before anything is
// allocated for them.
CodecResult<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream, std::size_t maxOutput);

}  // namespace dravik::lzfse
