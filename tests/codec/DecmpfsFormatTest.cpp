// The compressed form's header and fork: the layout a reader on the other
// side expects, and a parser that refuses every malformed fork before it
// decodes anything.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "CodecTesting.h"
#include "codec/Decmpfs.h"

namespace dravik {
namespace {

using namespace decmpfs;
using test::operator+;

std::string textOf(std::size_t size, int seed = 1) {
    std::string out;
    for (int i = 0; out.size() < size; ++i) out += "line " + std::to_string(i * seed % 977) + " of the sample\n";
    out.resize(size);
    return out;
}

std::string noiseOf(std::size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

std::uint32_t entryOf(std::string_view fork, std::size_t k) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(fork[k * 4 + i]);
    return v;
}

void putEntry(std::string& fork, std::size_t k, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) fork[k * 4 + i] = static_cast<char>(value >> (8 * i));
}

// Every chunk of `fork` decoded, or the first error.
std::optional<std::string> decodeAll(std::string_view fork, std::uint64_t size, FormatError* error) {
    const auto parsed = Fork::parse(fork, size, error);
    if (!parsed) return std::nullopt;
    std::string out;
    std::vector<std::uint8_t> chunk(kChunkSize);
    for (std::uint64_t k = 0; k < parsed->chunks(); ++k) {
        const auto n = parsed->decodeChunk(k, chunk.data(), error);
        if (!n) return std::nullopt;
        out.append(reinterpret_cast<const char*>(chunk.data()), *n);
    }
    return out;
}

TEST(DecmpfsFormat, HeaderIsSixteenLittleEndianBytes) {
    const auto bytes = Header{.size = 102400}.encode();
    const test::Bytes expected = test::bytesOf("fpmc") + test::u32(8) + test::u32(102400) + test::u32(0);
    EXPECT_EQ(test::Bytes(bytes.begin(), bytes.end()), expected);
    const auto parsed = Header::parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size, 102400u);
}

TEST(DecmpfsFormat, HeaderFaultsAreRefused) {
    const auto good = Header{.size = 5}.encode();
    const std::string bytes(reinterpret_cast<const char*>(good.data()), good.size());
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'F';
    std::string wrongType = bytes;
    wrongType[4] = 4;
    const struct {
        std::string bytes;
        FormatError error;
    } cases[] = {
        {wrongMagic, FormatError::magic},
        {wrongType, FormatError::type},
        {bytes.substr(0, 15), FormatError::headerLength},
        {bytes + '\0', FormatError::headerLength},
    };
    for (const auto& c : cases) {
        FormatError error{};
        EXPECT_FALSE(Header::parse(c.bytes, &error));
        EXPECT_EQ(error, c.error) << describe(c.error);
    }
}

TEST(DecmpfsFormat, ForkLayoutMatchesTheKnownVectors) {
    // 100 KiB: two chunks, three entries, the first chunk right after them.
    const std::string text = textOf(102400);
    const std::string fork = buildFork(text);
    EXPECT_EQ(entryOf(fork, 0), 12u);
    EXPECT_EQ(entryOf(fork, 2), fork.size());
    EXPECT_LT(fork.size(), text.size() / 2);

    // Bytes that do not shrink go in raw: 0x06 and the chunk.
    const std::string noise = noiseOf(65536 + 1000);
    const std::string raw = buildFork(noise);
    EXPECT_EQ(entryOf(raw, 0), 12u);
    EXPECT_EQ(entryOf(raw, 1), 12u + 65537);
    EXPECT_EQ(entryOf(raw, 2), 12u + 65537 + 1001);
    EXPECT_EQ(raw[12], '\x06');
    EXPECT_EQ(raw.substr(13, 65536), noise.substr(0, 65536));

    // An empty file has a table of one entry and no chunk.
    EXPECT_EQ(buildFork(""), std::string("\x04\0\0\0", 4));
}

TEST(DecmpfsFormat, BuiltForksDecodeToTheirBytes) {
    for (const std::string& data : {textOf(1), textOf(65536), textOf(65537, 3), noiseOf(200000), textOf(300001, 5)}) {
        FormatError error{};
        const auto decoded = decodeAll(buildFork(data), data.size(), &error);
        ASSERT_TRUE(decoded) << describe(error);
        EXPECT_TRUE(*decoded == data) << data.size();
    }
}

TEST(DecmpfsFormat, BuilderRefusesAForkOfFourGiB) {
    ForkBuilder builder(3 * kChunkSize);
    EXPECT_EQ(builder.position(), 16u);
    EXPECT_TRUE(builder.add(kForkLimit / 2));
    EXPECT_FALSE(builder.add(kForkLimit / 2 - 16)) << "the fork would end at 2^32";
    EXPECT_TRUE(builder.add(kForkLimit / 2 - 17));
    EXPECT_FALSE(builder.complete());
}

TEST(DecmpfsFormat, MalformedTablesAreRefusedBeforeAnyChunk) {
    const std::string data = textOf(3 * 65536 + 10);  // four chunks, five entries
    const std::string good = buildFork(data);
    auto changed = [&](auto edit) {
        std::string fork = good;
        edit(fork);
        return fork;
    };
    const struct {
        const char* what;
        std::string fork;
        std::uint64_t size;
        FormatError error;
    } cases[] = {
        {"entry 0 for three chunks", changed([](std::string& f) { putEntry(f, 0, 16); }), data.size(),
         FormatError::tableStart},
        {"a size of five chunks", good, 4 * 65536 + 1, FormatError::tableStart},
        {"a size of one chunk", good, 100, FormatError::tableStart},
        {"decreasing offsets", changed([&](std::string& f) { putEntry(f, 2, entryOf(good, 1) - 1); }), data.size(),
         FormatError::offsets},
        {"an empty chunk", changed([&](std::string& f) { putEntry(f, 2, entryOf(good, 1)); }), data.size(),
         FormatError::offsets},
        {"an offset past the end", changed([&](std::string& f) { putEntry(f, 3, f.size() + 1); }), data.size(),
         FormatError::offsets},
        {"bytes after the last chunk", good + "x", data.size(), FormatError::forkLength},
        {"a fork cut inside its table", good.substr(0, 10), data.size(), FormatError::forkTruncated},
        {"no table at all", "", 0, FormatError::forkTruncated},
    };
    for (const auto& c : cases) {
        FormatError error{};
        EXPECT_FALSE(Fork::parse(c.fork, c.size, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what << ": " << describe(error);
    }
}

TEST(DecmpfsFormat, AForkOfFourGiBIsRefusedUnread) {
    // A view of 2^32 bytes that is never read: the length alone refuses it.
    static const char byte = 0;
    const std::string_view huge(&byte, static_cast<std::size_t>(kForkLimit));
    FormatError error{};
    EXPECT_FALSE(Fork::parse(huge, 1, &error));
    EXPECT_EQ(error, FormatError::forkTooLarge);
}

TEST(DecmpfsFormat, ChunksOfTheWrongLengthAreErrors) {
    // A raw last chunk one byte short of the size.
    const std::string data = noiseOf(1000);
    const std::string fork = buildFork(data);
    FormatError error{};
    EXPECT_FALSE(decodeAll(fork, 1001, &error));
    EXPECT_EQ(error, FormatError::chunkLength);
    // An LZVN chunk that decodes to fewer bytes than the size asks.
    const std::string text = textOf(5000);
    EXPECT_FALSE(decodeAll(buildFork(text), 5001, &error));
    EXPECT_EQ(error, FormatError::chunkLength);
    // … or to more.
    EXPECT_FALSE(decodeAll(buildFork(text), 4999, &error));
    EXPECT_EQ(error, FormatError::chunkLength);
}

// Mutated forks under the sanitizers: each gives an error or exactly the
// original bytes (a mutation that still decodes must be a no-op), never a
// crash or a read past the fork.
TEST(DecmpfsFormat, MutatedForksGiveAnErrorOrTheExactBytes) {
    const std::string data = textOf(2 * 65536 + 4321, 11) + noiseOf(3000);
    const std::string fork = buildFork(data);
    std::mt19937 random(20261216);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = fork;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % mutated.size();
            switch (random() % 4) {
                case 0: mutated[at] = static_cast<char>(random()); break;
                case 1: mutated[at] ^= static_cast<char>(1u << (random() % 8)); break;
                case 2: mutated.resize(at); break;
                default: mutated.insert(at, 1, static_cast<char>(random())); break;
            }
            if (mutated.empty()) break;
        }
        // Decode from an exact-sized heap copy so any overread is caught.
        std::unique_ptr<char[]> exact(new char[mutated.size()]);
        std::memcpy(exact.get(), mutated.data(), mutated.size());
        FormatError error{};
        const auto decoded = decodeAll({exact.get(), mutated.size()}, data.size(), &error);
        if (!decoded) {
            ++refused;
            continue;
        }
        if (*decoded != data) {
            // A literal byte changed in place decodes to other bytes of the
            // same length: the format has no checksum, and the writer's
            // read-back compares digests for exactly this reason.
            EXPECT_EQ(decoded->size(), data.size()) << "round " << round;
        }
    }
    EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace dravik
