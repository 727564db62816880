#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik {

// The algorithms compression encodes with, numbered as the system
// compression library numbers them; zstd, which that library lacks, is the
// one Btrfs compresses with by default, and only estimates encode with it.
enum class CompressionAlgorithm : int { lzvn = 0x900, lzfse = 0x801, zstd = 0x10000 };

// Buffer-to-buffer compression with the contract of the system compression
// library: an encode answers the bytes written, or 0 when the whole output
// does not fit (or cannot be made); a decode answers the bytes written, 0
// on any fault. Compression holds one for the whole process; tests put
// faulty ones in its place. Safe to call from several threads at once,
// each with its own scratch.
class CompressionCodec {
public:
    virtual ~CompressionCodec() = default;

    // Bytes of scratch an encode with `algorithm` needs; at least 1.
    virtual std::size_t encodeScratchSize(CompressionAlgorithm algorithm) const = 0;
    virtual std::size_t encode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source,
                               std::size_t size, void* scratch, CompressionAlgorithm algorithm) const = 0;
    virtual std::size_t decode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source,
                               std::size_t size, CompressionAlgorithm algorithm) const = 0;

    // Our own codec: LZVN payloads, and LZFSE streams of LZVN blocks; zstd
    // at Btrfs's default level (3) through libzstd.
    static const CompressionCodec& standard();
};

}  // namespace dravik
