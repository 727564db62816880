/*
 * Picks the process's algorithm by trial: a repeated sentence is encoded with LZVN and decoded
 * again, and LZFSE is taken when the result is not the input. The answer is kept in a
 * function-local static, on which CompressionEnvironment falls back when it names no algorithm.
 * Its worker count falls back in the same way when it is 0.
 */
#include "compression/CompressionAlgorithm.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "compression/CompressionEnvironment.h"
#include "compression/CompressionWork.h"

namespace dravik {
namespace CompressionEstimator {

bool roundTrips(const CompressionCodec& codec, CompressionAlgorithm algorithm) {
    constexpr std::size_t kSize = 65536;
    constexpr std::string_view kSentence = "Dravik estimates compression. ";
    std::vector<std::uint8_t> input(kSize);
    for (std::size_t i = 0; i < kSize; ++i) input[i] = static_cast<std::uint8_t>(kSentence[i % kSentence.size()]);

    // Encoded without a scratch buffer of our own: the codec's contract
    // then has it find its own working memory, so give it what it asks for.
    std::vector<std::uint8_t> scratch(std::max<std::size_t>(codec.encodeScratchSize(algorithm), 1));
    std::vector<std::uint8_t> encoded(kSize);
    const std::size_t encodedSize =
        codec.encode(encoded.data(), encoded.size(), input.data(), input.size(), scratch.data(), algorithm);
    // An encode of exactly 65536 bytes fails as well, since the text did not shrink.
    if (encodedSize == 0 || encodedSize >= kSize) return false;

    std::vector<std::uint8_t> decoded(kSize);
    const std::size_t decodedSize = codec.decode(decoded.data(), decoded.size(), encoded.data(), encodedSize, algorithm);
    return decodedSize == kSize && std::memcmp(decoded.data(), input.data(), kSize) == 0;
}

CompressionAlgorithm algorithmFor(const CompressionCodec& codec) {
    return roundTrips(codec, CompressionAlgorithm::lzvn) ? CompressionAlgorithm::lzvn : CompressionAlgorithm::lzfse;
}

CompressionAlgorithm algorithm() {
    static const CompressionAlgorithm chosen = algorithmFor(CompressionCodec::standard());
    return chosen;
}

}  // namespace CompressionEstimator

// The fallback is the trial of the standard codec, even when this environment's codec is a
// different one.
CompressionAlgorithm CompressionEnvironment::chosenAlgorithm() const {
    return algorithm ? *algorithm : CompressionEstimator::algorithm();
}

std::size_t CompressionEnvironment::workerCount() const { return workers != 0 ? workers : compressionWorkerCount(); }

}  // namespace dravik
