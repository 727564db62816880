// The buffer forms that chunked callers reuse: output that fits exactly or
// is reported as not fitting, scratch that carries nothing between calls,
// and decoding that stops at the caller's capacity.
#include <gtest/gtest.h>

#include "CodecTesting.h"
#include "codec/Lzvn.h"

namespace dravik {
namespace {

using test::Bytes;

Bytes sample(int seed) {
    std::string text;
    for (int i = 0; text.size() < 40'000; ++i)
        text += "{\"name\":\"folder " + std::to_string((i * seed) % 113) + "\",\"bytes\":" +
                std::to_string(i * 7919 + seed) + "},";
    return test::bytesOf(text);
}

TEST(LzvnBuffers, EncodeFitsExactlyOrReportsZero) {
    const Bytes input = sample(3);
    std::vector<std::uint32_t> scratch(lzvn::scratchSize() / sizeof(std::uint32_t));
    const Bytes full = lzvn::encode(input);
    ASSERT_LE(full.size(), lzvn::maxEncodedSize(input.size()));

    // Exactly sized buffers, so the sanitizers see any write past them.
    for (std::size_t capacity : {full.size(), full.size() - 1, full.size() / 2, std::size_t{8}, std::size_t{0}}) {
        Bytes out(capacity);
        const std::size_t size = lzvn::encode(input.data(), input.size(), out.data(), capacity, scratch.data());
        if (capacity == full.size()) {
            EXPECT_EQ(size, full.size());
            EXPECT_TRUE(out == full);
        } else {
            EXPECT_EQ(size, 0u) << "capacity " << capacity;
        }
    }
    // An empty input is just the end opcode.
    Bytes out(8);
    EXPECT_EQ(lzvn::encode(input.data(), 0, out.data(), out.size(), scratch.data()), 8u);
    EXPECT_TRUE(out == test::endOpcode());
}

TEST(LzvnBuffers, ScratchLeftByAnotherInputChangesNothing) {
    const Bytes first = sample(5), second = sample(7);
    std::vector<std::uint32_t> scratch(lzvn::scratchSize() / sizeof(std::uint32_t));
    Bytes out(lzvn::maxEncodedSize(second.size()));
    lzvn::encode(first.data(), first.size(), out.data(), out.size(), scratch.data());
    const std::size_t size = lzvn::encode(second.data(), second.size(), out.data(), out.size(), scratch.data());
    out.resize(size);
    EXPECT_TRUE(out == lzvn::encode(second));
}

TEST(LzvnBuffers, DecodeStopsAtTheCapacity) {
    const Bytes input = sample(11);
    const Bytes payload = lzvn::encode(input);

    Bytes exact(input.size());
    auto size = lzvn::decode(payload.data(), payload.size(), exact.data(), exact.size());
    ASSERT_TRUE(size) << describe(size.error());
    EXPECT_EQ(size.value(), input.size());
    EXPECT_TRUE(exact == input);

    Bytes small(input.size() - 1);
    auto overflow = lzvn::decode(payload.data(), payload.size(), small.data(), small.size());
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error(), CodecError::outputOverflow);

    auto shorter = lzvn::decode(payload, input.size() + 1);
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error(), CodecError::outputSizeMismatch);
}

}  // namespace
}  // namespace dravik
