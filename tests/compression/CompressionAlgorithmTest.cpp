/*
 * Checks how the compression algorithm is chosen: LZVN when a trial round trip through the codec
 * gives the data back, LZFSE otherwise. FaultyCodec passes calls on to the standard codec and
 * spoils one result, so that each kind of failure can be forced. Two of its faults act in encode
 * and two in decode.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "compression/CompressionAlgorithm.h"

namespace dravik {
namespace {

using CompressionEstimator::algorithmFor;
using CompressionEstimator::roundTrips;

// The standard codec with one fault put into the LZVN round trip.
class FaultyCodec final : public CompressionCodec {
public:
    enum class Fault { flipsADecodedByte, encodesNothing, encodesWithoutShrinking, decodesShort };
    explicit FaultyCodec(Fault fault) : m_fault(fault) {}

    std::size_t encodeScratchSize(CompressionAlgorithm algorithm) const override {
        return standard().encodeScratchSize(algorithm);
    }
    // The fault applies to whichever algorithm is asked for, so the LZFSE answer expected below
    // cannot rest on an LZFSE trial passing.
    std::size_t encode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source, std::size_t size,
                       void* scratch, CompressionAlgorithm algorithm) const override {
        if (m_fault == Fault::encodesNothing) return 0;
        if (m_fault == Fault::encodesWithoutShrinking) {
            // A plain copy needs the full size, so a smaller buffer answers 0 instead of being
            // overrun.
            if (size > capacity) return 0;
            std::memcpy(destination, source, size);
            return size;
        }
        return standard().encode(destination, capacity, source, size, scratch, algorithm);
    }
    std::size_t decode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source, std::size_t size,
                       CompressionAlgorithm algorithm) const override {
        const std::size_t decoded = standard().decode(destination, capacity, source, size, algorithm);
        // The length stays right, so only comparing contents finds this: of 100 decoded bytes,
        // byte 50 has its lowest bit changed.
        if (m_fault == Fault::flipsADecodedByte && decoded > 0) destination[decoded / 2] ^= 0x01;
        // Leaving 0 alone keeps the unsigned count from wrapping round.
        if (m_fault == Fault::decodesShort && decoded > 0) return decoded - 1;
        return decoded;
    }

private:
    Fault m_fault;
};

TEST(CompressionAlgorithm, TheStandardCodecRoundTripsLzvn) {
    EXPECT_TRUE(roundTrips(CompressionCodec::standard(), CompressionAlgorithm::lzvn));
    EXPECT_EQ(algorithmFor(CompressionCodec::standard()), CompressionAlgorithm::lzvn);
    EXPECT_EQ(CompressionEstimator::algorithm(), CompressionAlgorithm::lzvn);
}

// Any fault in the round trip falls back to LZFSE.
TEST(CompressionAlgorithm, AFaultyRoundTripFallsBackToLzfse) {
    using Fault = FaultyCodec::Fault;
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"a flipped byte", Fault::flipsADecodedByte},
        {"an encode answering 0", Fault::encodesNothing},
        {"an encode that does not shrink", Fault::encodesWithoutShrinking},
        {"a short decode", Fault::decodesShort},
    };
    for (const auto& c : cases) {
        const FaultyCodec codec(c.fault);
        EXPECT_FALSE(roundTrips(codec, CompressionAlgorithm::lzvn)) << c.name;
        EXPECT_EQ(algorithmFor(codec), CompressionAlgorithm::lzfse) << c.name;
    }
}

}  // namespace
}  // namespace dravik
