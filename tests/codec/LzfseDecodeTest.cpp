// Reading streams: every opcode class, the block kinds we take and refuse,
// and broken streams, which must give their error (and which 7zz refuses
// too), never a crash or a read past the input.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "MissingTool.h"
#include "CodecTesting.h"
#include "Fixtures.h"
#include "StreamTrace.h"
#include "codec/Lzfse.h"

namespace dravik {
namespace {

using test::Bytes;
using test::bytesOf;
using test::endBlock;
using test::endOpcode;
using test::literalRun;
using test::lzvnBlock;
using test::u32;
using test::operator+;

constexpr std::size_t kRoomy = 1 << 20;

TEST(LzfseDecode, ReadsEveryOpcodeClass) {
    // Hand-made: literals small and large, matches at a small (with and
    // without top distance bits), medium, large and previous distance,
    // repeats small and large, nops and the end.
    const Bytes stream = bytesOf(test::fixture("every-opcode.lzfse"));
    const Bytes expected = bytesOf(test::fixture("every-opcode.out"));
    ASSERT_EQ(expected.size(), 512u);

    using C = test::OpClass;
    const auto trace = test::traceStream(stream);
    EXPECT_EQ(trace.classes(), (std::set<C>{C::smallLiteral, C::largeLiteral, C::smallMatch, C::largeMatch,
                                            C::smallDistance, C::mediumDistance, C::largeDistance,
                                            C::previousDistance, C::nop, C::end}));

    auto decoded = lzfse::decode(stream, kRoomy);
    ASSERT_TRUE(decoded) << describe(decoded.error());
    EXPECT_TRUE(decoded.value() == expected);

    if (!test::have7zz()) DRAVIK_SKIP_MISSING_TOOL() << "7zz is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(test::sevenZipOutput(stream, expected.size()), std::string(expected.begin(), expected.end()));
}

TEST(LzfseDecode, ReadsStoredBlocksBesideLzvnBlocks) {
    const Bytes stream = bytesOf("bvx-") + u32(6) + bytesOf("stored") + lzvnBlock(literalRun(3) + endOpcode(), 3) +
                         bytesOf("bvx-") + u32(0) + endBlock();
    auto decoded = lzfse::decode(stream, kRoomy);
    ASSERT_TRUE(decoded) << describe(decoded.error());
    EXPECT_EQ(std::string(decoded.value().begin(), decoded.value().end()), "storedabc");

    auto empty = lzfse::decode(endBlock(), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
}

// A valid 512-byte block, the base of most broken streams below.
Bytes goodBlock() { return lzvnBlock(literalRun(512) + endOpcode(), 512); }

// A 512-byte block whose literals are interrupted by `opcode` after 10 bytes.
Bytes blockWith(const Bytes& opcode, std::size_t madeByOpcode) {
    return lzvnBlock(literalRun(10) + opcode + literalRun(502 - madeByOpcode) + endOpcode(), 512);
}

struct BrokenStream {
    const char* name;
    Bytes stream;
    CodecError error;
    std::size_t maxOutput = kRoomy;
    bool brokenForAnyReader = true;  // otherwise only past what we accept (caps, entropy blocks)
};

std::vector<BrokenStream> brokenStreams() {
    const Bytes payload = literalRun(512) + endOpcode();
    return {
        {"Empty", {}, CodecError::missingEnd},
        {"UnknownMagic", bytesOf("bvxq") + u32(512) + endBlock(), CodecError::unknownMagic},
        {"EntropyV1", bytesOf("bvx1") + Bytes(60, 0) + endBlock(), CodecError::unsupportedBlock, kRoomy, false},
        {"EntropyV2", bytesOf("bvx2") + Bytes(28, 0) + endBlock(), CodecError::unsupportedBlock, kRoomy, false},
        {"NoEndBlock", goodBlock(), CodecError::missingEnd},
        {"BytesAfterEndBlock", goodBlock() + endBlock() + bytesOf("x"), CodecError::trailingBytes},
        {"CutMagic", goodBlock() + bytesOf("bv"), CodecError::truncated},
        {"CutHeader", bytesOf("bvxn") + u32(512), CodecError::truncated},
        {"CutPayload", bytesOf("bvxn") + u32(512) + u32(static_cast<std::uint32_t>(payload.size() + 10)) + payload +
                           endBlock(),
         CodecError::truncated},
        {"CutLiterals", lzvnBlock(Bytes{0xE0, 0xFF} + Bytes(200, 'a'), 512) + endBlock(), CodecError::truncated},
        {"CutStoredBlock", bytesOf("bvx-") + u32(512) + Bytes(100, 'a'), CodecError::truncated},
        {"NoEndOpcode", lzvnBlock(literalRun(512), 512) + endBlock(), CodecError::truncated},
        {"BytesAfterEndOpcode", lzvnBlock(payload + Bytes{0x0E}, 512) + endBlock(), CodecError::payloadNotConsumed},
        {"EndOpcodeNotZeros", lzvnBlock(literalRun(512) + Bytes{0x06, 0, 0, 1, 0, 0, 0, 0}, 512) + endBlock(),
         CodecError::invalidOpcode},
        {"FewerBytesThanDeclared", lzvnBlock(literalRun(500) + endOpcode(), 512) + endBlock(),
         CodecError::outputSizeMismatch},
        {"MoreBytesThanDeclared", lzvnBlock(literalRun(524) + endOpcode(), 512) + endBlock(),
         CodecError::outputOverflow},
        {"MoreThanAnyPayloadMakes", bytesOf("bvxn") + u32(0xFFFFFFF0) + u32(18) + literalRun(10) + endOpcode() +
                                        endBlock(),
         CodecError::outputSizeMismatch, std::numeric_limits<std::size_t>::max()},
        {"ZeroDistance", blockWith({0x00, 0x00}, 3) + endBlock(), CodecError::badDistance},
        {"DistanceBeforeTheBlock", blockWith({0x00, 11}, 3) + endBlock(), CodecError::badDistance},
        // 7zz lets a match reach into the block before; blocks stand alone
        // here, so this one is refused.
        {"DistanceIntoThePreviousBlock",
         goodBlock() + lzvnBlock(Bytes{0x07, 100, 0} + literalRun(509) + endOpcode(), 512) + endBlock(),
         CodecError::badDistance, kRoomy, false},
        {"RepeatWithoutDistance", blockWith({0xF3}, 3) + endBlock(), CodecError::noPreviousDistance},
        {"PreviousDistanceWithoutOne", blockWith({0x46, 'x'}, 4) + endBlock(), CodecError::noPreviousDistance},
        {"InvalidOpcode70", blockWith({0x70, 0}, 0) + endBlock(), CodecError::invalidOpcode},
        {"InvalidOpcodeD0", blockWith({0xD0, 0}, 0) + endBlock(), CodecError::invalidOpcode},
        {"InvalidOpcode1E", blockWith({0x1E}, 0) + endBlock(), CodecError::invalidOpcode},
        {"MoreThanTheCallerAllows", goodBlock() + endBlock(), CodecError::outputTooLarge, 511, false},
        {"StoredMoreThanTheCallerAllows", bytesOf("bvx-") + u32(600) + Bytes(600, 'a') + endBlock(),
         CodecError::outputTooLarge, 512, false},
    };
}

class LzfseBrokenStream : public ::testing::TestWithParam<BrokenStream> {};

TEST_P(LzfseBrokenStream, IsRefusedWithItsReason) {
    const BrokenStream& row = GetParam();
    auto decoded = lzfse::decode(row.stream, row.maxOutput);
    ASSERT_FALSE(decoded) << "decoded " << decoded.value().size() << " bytes";
    EXPECT_EQ(decoded.error(), row.error) << describe(decoded.error());

    if (!row.brokenForAnyReader) return;
    if (!test::have7zz()) DRAVIK_SKIP_MISSING_TOOL() << "7zz is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(test::sevenZipOutput(row.stream, 512), std::nullopt) << "7zz took it";
}

INSTANTIATE_TEST_SUITE_P(Rows, LzfseBrokenStream, ::testing::ValuesIn(brokenStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

// The raw sizes the block headers declare, walking them as a reader would;
// nothing when the headers do not lead to an end block.
std::optional<std::size_t> declaredSize(const Bytes& s) {
    std::size_t at = 0, total = 0;
    auto field = [&](std::size_t offset) {
        return std::size_t{s[at + offset]} | (std::size_t{s[at + offset + 1]} << 8) |
               (std::size_t{s[at + offset + 2]} << 16) | (std::size_t{s[at + offset + 3]} << 24);
    };
    while (at + 4 <= s.size()) {
        const std::string magic(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (magic == "bvx$") return total;
        if (magic == "bvxn" && at + 12 <= s.size()) {
            total += field(4);
            at += 12 + field(8);
        } else if (magic == "bvx-" && at + 8 <= s.size()) {
            total += field(4);
            at += 8 + field(4);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Seeded damage of good streams: bit flips, cuts and edits of the header
// sizes. Each result is an error, or exactly the output its headers declare;
// the sanitizers catch any read or write out of bounds.
TEST(LzfseDecode, DamagedStreamsGiveAnErrorOrTheirExactSize) {
    std::string tree;
    for (int i = 0; tree.size() < 150'000; ++i)
        tree += "{\"id\":\"usage:///Users/someone/Projects/" + std::to_string(i % 97) + "\",\"bytes\":" +
                std::to_string(i * 4099) + ",\"children\":[]},";
    auto encoded = lzfse::encode(bytesOf(tree));
    ASSERT_TRUE(encoded);
    const std::vector<Bytes> bases{encoded.value(), bytesOf(test::fixture("every-opcode.lzfse")),
                                   bytesOf("bvx-") + u32(5) + bytesOf("hello") + goodBlock() + endBlock()};

    std::mt19937 random(2202);
    std::size_t refused = 0, accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes s = bases[random() % bases.size()];
        const int damages = 1 + static_cast<int>(random() % 3);
        for (int d = 0; d < damages && !s.empty(); ++d) {
            switch (random() % 3) {
                case 0: s[random() % s.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: s.resize(random() % s.size()); break;
                case 2: {
                    // A size field of the first block: n_raw or n_payload.
                    const std::size_t at = 4 + 4 * (random() % 2);
                    if (s.size() < at + 4) break;
                    const std::uint32_t edits[] = {0, 1, 0xFFFFFFFF, static_cast<std::uint32_t>(random())};
                    std::uint32_t value = s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) | (std::uint32_t{s[at + 3]} << 24);
                    value = random() % 2 ? value + static_cast<std::uint32_t>(random() % 17) - 8 : edits[random() % 4];
                    const Bytes bytes = u32(value);
                    std::copy(bytes.begin(), bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                }
            }
        }
        auto decoded = lzfse::decode(s, 4 << 20);
        if (!decoded) {
            ++refused;
            continue;
        }
        ++accepted;
        const auto declared = declaredSize(s);
        ASSERT_TRUE(declared.has_value()) << "round " << round;
        ASSERT_EQ(decoded.value().size(), *declared) << "round " << round;
    }
    // Both outcomes occur, so the loop reaches past the first check.
    EXPECT_GT(refused, 1000u);
    EXPECT_GT(accepted, 10u);
}

}  // namespace
}  // namespace dravik
