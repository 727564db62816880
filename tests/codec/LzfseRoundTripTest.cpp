// Streams our writer makes: they decode to the input with our reader and
// with 7zz, and they keep the writer's promises (LZVN blocks only, each at
// most 64 KiB and self-contained, no invalid opcode).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "MissingTool.h"
#include "CodecTesting.h"
#include "FolderTreeJson.h"
#include "StreamTrace.h"
#include "codec/Lzfse.h"

namespace dravik {
namespace {

using test::Bytes;

// A real folder tree, as the Story archive stores one.
const std::string& folderTree() {
    static const std::string tree = test::folderTreeJson("/usr/share", 512 * 1024);
    return tree;
}

// Repeats the folder tree to `n` bytes.
Bytes treeText(std::size_t n) {
    Bytes out;
    while (out.size() < n) out.insert(out.end(), folderTree().begin(), folderTree().end());
    out.resize(n);
    return out;
}

Bytes randomBytes(std::size_t n) {
    std::mt19937_64 random(22);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

struct RoundTrip {
    const char* name;
    std::function<Bytes()> input;
    double maxGrowth = 0;  // most extra size allowed, as a fraction of the input; 0: not checked
};

class LzfseRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LzfseRoundTrip, DecodesToTheInputWithUsAnd7zz) {
    ASSERT_GT(folderTree().size(), 100'000u) << "/usr/share gives too small a tree";
    const Bytes input = GetParam().input();
    auto stream = lzfse::encode(input);
    ASSERT_TRUE(stream) << describe(stream.error());
    if (GetParam().maxGrowth > 0) {
        EXPECT_LE(stream.value().size(), input.size() * (1 + GetParam().maxGrowth));
    }

    auto decoded = lzfse::decode(stream.value(), input.size());
    ASSERT_TRUE(decoded) << describe(decoded.error());
    EXPECT_TRUE(decoded.value() == input);

    const test::StreamTrace trace = test::traceStream(stream.value());
    ASSERT_EQ(trace.fault, "");
    EXPECT_TRUE(trace.output == input);
    ASSERT_EQ(trace.blocks.size(), (input.size() + lzfse::kBlockSize - 1) / lzfse::kBlockSize);
    for (std::size_t i = 0; i + 1 < trace.blocks.size(); ++i) EXPECT_EQ(trace.blocks[i].rawSize, lzfse::kBlockSize);

    if (!test::have7zz()) DRAVIK_SKIP_MISSING_TOOL() << "7zz is not installed (scripts/setup.sh installs it)";
    auto extracted = test::sevenZipOutput(stream.value(), input.size());
    ASSERT_TRUE(extracted.has_value()) << "7zz refused the stream";
    std::string expected(input.begin(), input.end());
    expected.resize(test::UdifImage::paddedSize(input.size()), '\0');
    EXPECT_TRUE(*extracted == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LzfseRoundTrip,
    ::testing::Values(RoundTrip{"OneByte", [] { return treeText(1); }},
                      RoundTrip{"ThreeBytes", [] { return treeText(3); }},
                      RoundTrip{"UnderAPage", [] { return treeText(4095); }},
                      RoundTrip{"JustUnderABlock", [] { return treeText(65535); }},
                      RoundTrip{"OneBlock", [] { return treeText(65536); }},
                      RoundTrip{"OneByteIntoASecondBlock", [] { return treeText(65537); }},
                      RoundTrip{"MebibyteOfZeros", [] { return Bytes(1 << 20, 0); }, 0.01},
                      RoundTrip{"MebibyteOfRandomBytes", [] { return randomBytes(1 << 20); }, 0.01},
                      RoundTrip{"FolderTreeJson", [] { return treeText(folderTree().size()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LzfseEncode, MatchesReachFarButNeverBeforeTheirBlock) {
    // Block 1: a, b. Block 2: b, a again, which only a match into block 1
    // could shorten. Block 3: c, d, c, with c repeated 45,536 bytes back.
    const Bytes noise = randomBytes(4 * 65536);
    auto part = [&](std::size_t at, std::size_t n) { return Bytes(noise.begin() + at, noise.begin() + at + n); };
    using test::operator+;
    const Bytes a = part(0, 30000), b = part(30000, 35536), c = part(65536, 20000), d = part(85536, 25536);
    const Bytes input = a + b + b + a + c + d + c;

    auto stream = lzfse::encode(input);
    ASSERT_TRUE(stream);
    const auto trace = test::traceStream(stream.value());
    ASSERT_EQ(trace.fault, "");
    ASSERT_EQ(trace.blocks.size(), 3u);
    EXPECT_EQ(trace.blocks[1].largestDistance, 0u) << "the second block matched into the first";
    EXPECT_EQ(trace.blocks[2].largestDistance, 45536u);
    EXPECT_TRUE(trace.blocks[2].classes.count(test::OpClass::largeDistance));
}

TEST(LzfseEncode, RefusesEmptyInput) {
    auto stream = lzfse::encode({});
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error(), CodecError::emptyInput);
}

}  // namespace
}  // namespace dravik
