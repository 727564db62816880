#pragma once

#include "compression/CompressionCodec.h"

namespace dravik::CompressionEstimator {

// Whether `algorithm` encodes a 64 KiB test text into fewer bytes than it
// has and decodes it back byte for byte, with `codec`.
bool roundTrips(const CompressionCodec& codec, CompressionAlgorithm algorithm);

// LZVN when it round-trips with `codec`, otherwise LZFSE (untested).
CompressionAlgorithm algorithmFor(const CompressionCodec& codec);

// The algorithm of every encode in this process: algorithmFor the standard
// codec, decided on first use (thread-safe) and kept.
CompressionAlgorithm algorithm();

}  // namespace dravik::CompressionEstimator
