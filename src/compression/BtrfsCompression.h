#pragma once

// Compression on Btrfs: the file system compresses what is written into a
// file that carries its compression property, 128 KiB at a time, keeping a
// piece plain when compressing it saves less than one 4 KiB sector, and
// every program reads the file back unchanged. A rewrite there writes plain
// bytes into a working copy given the property; an estimate samples the
// way the file system compresses.
//
// The algorithms chosen for the compressed form map onto the property:
//
// | chosen for the compressed form    | Btrfs property                     |
// |-----------------------------------|------------------------------------|
// | LZVN (the default)                | "zstd" (level 3, Btrfs's default)  |
// | LZFSE (where LZVN fails its test) | "zlib"                             |
// | (no rule picks the fastest)       | "lzo", never set                   |
//
// Threads: a BtrfsSampler belongs to one worker thread; the rest is pure.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compression/CompressionCodec.h"
#include "platform/CompressedFileStore.h"

namespace dravik {

StoredCompression storedCompressionFor(CompressionAlgorithm algorithm);

class BtrfsSampler {
public:
    static constexpr std::int64_t kChunkSize = 131072;        // what Btrfs compresses at a time
    static constexpr std::int64_t kWholeFileLimit = 1048576;  // sampled whole up to this size (8 chunks)
    static constexpr std::int64_t kSector = 4096;

    // `codec` must outlive the sampler; it encodes with zstd.
    explicit BtrfsSampler(const CompressionCodec& codec);
    BtrfsSampler(const BtrfsSampler&) = delete;
    BtrfsSampler& operator=(const BtrfsSampler&) = delete;

    // The bytes a file of `size` bytes is estimated to take once Btrfs
    // compressed it, from its sampled chunks read through `file`; nothing
    // when a chunk cannot be read whole. Over a folder of typical tools it
    // comes within a tenth of what Btrfs then saves: it samples at most
    // eight chunks, and Btrfs gives up on a file whose first data does not
    // shrink, which no sample sees.
    std::optional<std::int64_t> compressedAllocation(CompressedFileStore::File& file, std::int64_t size);

    // The sectors one chunk of `raw` bytes takes when it encodes to
    // `encoded` bytes (0: it did not fit): compressed when that saves a
    // sector, else plain.
    static std::int64_t storedChunk(std::int64_t raw, std::int64_t encoded);
    // The estimate for the whole file from its samples, in whole sectors.
    static std::int64_t extrapolated(std::int64_t size, std::int64_t sampledRaw, std::int64_t sampledStored);

private:
    const CompressionCodec& m_codec;
    std::unique_ptr<std::uint8_t[]> m_source;
    std::unique_ptr<std::uint8_t[]> m_destination;
    std::unique_ptr<std::uint8_t[]> m_scratch;
};

}  // namespace dravik
