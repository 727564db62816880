/*
 * Estimates what a file would take on Btrfs by encoding some of its 128 KiB chunks with zstd,
 * whichever algorithm the property would name. compressedAllocation() reads each sampled chunk
 * into one buffer, encodes it into another and passes both sizes to storedChunk(); extrapolated()
 * then scales the sums to the file. The buffers are allocated once and reused for each chunk, so
 * one sampler can't serve two calls at once.
 */
#include "compression/BtrfsCompression.h"

#include <algorithm>
#include <cmath>

#include "compression/CompressionFolderMeasurer.h"
#include "core/Saturating.h"

namespace dravik {
namespace {

// Rounds up to whole sectors: 4096 stays 4096 and 4097 becomes 8192.
std::int64_t sectors(std::int64_t bytes) {
    constexpr std::int64_t unit = BtrfsSampler::kSector;
    return saturatingMultiply(bytes / unit + (bytes % unit != 0 ? 1 : 0), unit);
}

}  // namespace

StoredCompression storedCompressionFor(CompressionAlgorithm algorithm) {
    switch (algorithm) {
        case CompressionAlgorithm::lzvn:
        case CompressionAlgorithm::zstd: return StoredCompression::zstd;
        case CompressionAlgorithm::lzfse: return StoredCompression::zlib;
    }
    return StoredCompression::zstd;
}

BtrfsSampler::BtrfsSampler(const CompressionCodec& codec)
    : m_codec(codec),
      m_source(new std::uint8_t[kChunkSize]),
      m_destination(new std::uint8_t[kChunkSize]),
      m_scratch(new std::uint8_t[std::max<std::size_t>(codec.encodeScratchSize(CompressionAlgorithm::zstd), 1)]) {}

std::int64_t BtrfsSampler::storedChunk(std::int64_t raw, std::int64_t encoded) {
    const std::int64_t plain = sectors(raw);
    if (encoded <= 0) return plain;
    const std::int64_t packed = sectors(encoded);
    // A full 131072-byte chunk takes 32 sectors. Encoded to 126976 bytes it takes 31 and counts as
    // compressed; one byte more needs 32, so it counts as plain.
    return packed + kSector <= plain ? packed : plain;
}

std::int64_t BtrfsSampler::extrapolated(std::int64_t size, std::int64_t sampledRaw, std::int64_t sampledStored) {
    if (size <= 0 || sampledRaw <= 0) return 0;
    // Samples that cover the whole file already give its sum, so no ratio is applied.
    if (sampledRaw >= size) return sampledStored;
    const double ratio = static_cast<double>(sampledStored) / static_cast<double>(sampledRaw);
    return sectors(saturatingTruncate(std::ceil(static_cast<double>(size) * ratio)));
}

std::optional<std::int64_t> BtrfsSampler::compressedAllocation(CompressedFileStore::File& file, std::int64_t size) {
    std::int64_t raw = 0;
    std::int64_t stored = 0;
    int error = 0;
    for (const std::int64_t chunk : CompressionEstimator::sampledChunks(size, kChunkSize, kWholeFileLimit)) {
        const std::int64_t offset = chunk * kChunkSize;
        const auto n = static_cast<std::size_t>(std::min(kChunkSize, size - offset));
        const long got = file.read(m_source.get(), n, offset, &error);
        if (got < 0 || static_cast<std::size_t>(got) != n) return std::nullopt;
        const std::size_t encoded = m_codec.encode(m_destination.get(), static_cast<std::size_t>(kChunkSize),
                                                   m_source.get(), n, m_scratch.get(), CompressionAlgorithm::zstd);
        raw += static_cast<std::int64_t>(n);
        stored = saturatingAdd(stored, storedChunk(static_cast<std::int64_t>(n), static_cast<std::int64_t>(encoded)));
    }
    return extrapolated(size, raw, stored);
}

}  // namespace dravik
