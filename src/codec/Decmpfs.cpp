/*
 * Packs and checks the 16-byte header, and builds and reads the table-plus-chunks fork. Writing
 * runs each chunk through the LZVN encoder, lets storedChunk choose between that output and a
 * marked raw copy, and gives the stored length to a ForkBuilder, whose table is whole only after
 * the last add. Reading relies on order: Fork::parse proves the table against the size, and the
 * other Fork methods then index by its entries without checking those offsets again. Parse and
 * decode faults come back as nullopt, with the reason written through an optional pointer.
 */
#include "codec/Decmpfs.h"

#include <algorithm>
#include <cstring>

#include "codec/Lzvn.h"

namespace dravik::decmpfs {
namespace {

// Folds from the highest byte down, so the result does not depend on the host's byte order: 00 00
// 01 00 gives 65,536. The cast to an unsigned byte keeps a negative char from smearing its sign
// bits over the value. The caller guarantees four readable bytes.
std::uint32_t readU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

std::uint64_t readU64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

template <std::size_t N>
void writeLE(std::uint8_t* out, std::uint64_t value) {
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// `T` appears only in the return type, so callers must name it. `out` is written on failure alone
// and keeps its old content on success.
template <class T>
std::optional<T> fail(FormatError* out, FormatError error) {
    if (out) *out = error;
    return std::nullopt;
}

}  // namespace

std::string_view describe(FormatError error) {
    switch (error) {
        case FormatError::headerLength: return "the compression header is not 16 bytes";
        case FormatError::magic: return "the compression header has the wrong magic";
        case FormatError::type: return "the compression type is not a resource-fork type";
        case FormatError::forkTooLarge: return "the resource fork is 4 GiB or larger";
        case FormatError::forkTruncated: return "the resource fork ends inside its chunk table";
        case FormatError::tableStart: return "the chunk table does not fit the file's size";
        case FormatError::offsets: return "the chunk table's offsets are out of order or out of bounds";
        case FormatError::forkLength: return "the chunk table does not end at the fork's end";
        case FormatError::chunkLength: return "a chunk has the wrong length";
        case FormatError::chunkData: return "a chunk is malformed";
        case FormatError::chunkIndex: return "no such chunk";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown fault";
}

std::array<std::uint8_t, kHeaderSize> Header::encode() const {
    std::array<std::uint8_t, kHeaderSize> out{};
    writeLE<4>(out.data(), magic);
    writeLE<4>(out.data() + 4, type);
    writeLE<8>(out.data() + 8, size);
    return out;
}

std::optional<Header> Header::parse(std::string_view bytes, FormatError* error) {
    // Must come before the reads below, which touch offsets 0 to 15.
    if (bytes.size() != kHeaderSize) return fail<Header>(error, FormatError::headerLength);
    Header h{readU32(bytes.data()), readU32(bytes.data() + 4), readU64(bytes.data() + 8)};
    if (h.magic != kMagic) return fail<Header>(error, FormatError::magic);
    if (h.type != kForkType) return fail<Header>(error, FormatError::type);
    return h;
}

// Testing the remainder, rather than adding 65,535 before dividing, cannot wrap for sizes near
// 2^64. A size of 65,537 gives 1 + 1 = 2, and 0 gives 0.
std::uint64_t chunkCount(std::uint64_t size) { return size / kChunkSize + (size % kChunkSize != 0); }

std::size_t chunkLength(std::uint64_t size, std::uint64_t k) {
    const std::uint64_t start = k * kChunkSize;
    // Keeps `size - start` from wrapping. For a size of 70,000, chunk 1 starts at 65,536 and holds
    // 4,464 bytes, while index 2 answers 0.
    if (start >= size) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - start));
}

// The position is computed from m_chunks, so m_chunks must stay declared before m_position in the
// class. Two chunks need three entries, so the first chunk goes at 12, which is also entry 0.
ForkBuilder::ForkBuilder(std::uint64_t size) : m_chunks(chunkCount(size)), m_position((m_chunks + 1) * 4) {
    m_table.push_back(static_cast<std::uint32_t>(m_position));
}

bool ForkBuilder::add(std::uint64_t storedLength) {
    // Bounding storedLength by itself first keeps the sum from wrapping. A refusal changes nothing
    // in the builder.
    if (complete() || storedLength >= kForkLimit || m_position + storedLength >= kForkLimit) return false;
    m_position += storedLength;
    m_table.push_back(static_cast<std::uint32_t>(m_position));
    return true;
}

std::string ForkBuilder::table() const {
    std::string out(m_table.size() * 4, '\0');
    for (std::size_t i = 0; i < m_table.size(); ++i)
        writeLE<4>(reinterpret_cast<std::uint8_t*>(out.data()) + i * 4, m_table[i]);
    return out;
}

std::string_view storedChunk(std::string_view chunk, std::string_view encoded, std::string& rawSpace) {
    // An encoding of equal length is not kept: for a 100-byte chunk, 99 encoded bytes are stored
    // as they are, but 100 become 101 raw ones. The answer views either `encoded` or `rawSpace`,
    // so it lasts only until that buffer is reused.
    if (!encoded.empty() && encoded.size() < chunk.size()) return encoded;
    rawSpace.assign(1, static_cast<char>(kRawChunk));
    rawSpace.append(chunk);
    return rawSpace;
}

std::string buildFork(std::string_view data) {
    ForkBuilder builder(data.size());
    std::string body;
    // A vector of 32-bit words gives the alignment that the encoder asserts for its scratch space.
    std::vector<std::uint32_t> scratch(lzvn::scratchSize() / sizeof(std::uint32_t) + 1);
    std::vector<std::uint8_t> encoded(kChunkSize);
    std::string raw;
    for (std::uint64_t k = 0; k < builder.chunks(); ++k) {
        const std::string_view chunk = data.substr(k * kChunkSize, chunkLength(data.size(), k));
        // Capacity of the chunk's own length: output that does not shrink it
        // does not fit, and the chunk goes in raw.
        const std::size_t n = lzvn::encode(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(),
                                           encoded.data(), chunk.size(), scratch.data());
        const std::string_view stored =
            storedChunk(chunk, {reinterpret_cast<const char*>(encoded.data()), n}, raw);
        // An empty string signals failure and cannot be mistaken for a fork, since even empty data
        // yields a 4-byte table.
        if (!builder.add(stored.size())) return {};
        // Copies now, because the next round overwrites both buffers that `stored` may view.
        body.append(stored);
    }
    return builder.table() + body;
}

std::optional<Fork> Fork::parse(std::string_view fork, std::uint64_t size, FormatError* error) {
    // With the length below 2^32, offsets inside the fork fit the 32-bit entries.
    if (fork.size() >= kForkLimit) return fail<Fork>(error, FormatError::forkTooLarge);
    const std::uint64_t n = chunkCount(size);
    const std::uint64_t tableLength = (n + 1) * 4;
    if (fork.size() < 4) return fail<Fork>(error, FormatError::forkTruncated);
    // Compared before the table's full length, so a size that does not belong to this fork is
    // reported as tableStart, not as truncation. Equality also proves that tableLength fits the
    // 32-bit cast below.
    if (readU32(fork.data()) != tableLength) return fail<Fork>(error, FormatError::tableStart);
    // Lets the loop read entries up to n without further checks.
    if (fork.size() < tableLength) return fail<Fork>(error, FormatError::forkTruncated);
    std::uint32_t previous = static_cast<std::uint32_t>(tableLength);
    for (std::uint64_t k = 1; k <= n; ++k) {
        // For a size of 70,000, entries 12, 5,012 and 5,500 describe a 5,500-byte fork with chunks
        // of 5,000 and 488 bytes.
        const std::uint32_t end = readU32(fork.data() + k * 4);
        // Every chunk holds at least one byte: a raw chunk its marker, an
        // LZVN payload its end opcode.
        if (end <= previous || end > fork.size()) return fail<Fork>(error, FormatError::offsets);
        previous = end;
    }
    if (previous != fork.size()) return fail<Fork>(error, FormatError::forkLength);
    return Fork(fork, size, n);
}

// Takes `k` up to and including m_chunks, as the last entry closes the last chunk; parse has shown
// that those bytes exist.
std::uint32_t Fork::entry(std::uint64_t k) const { return readU32(m_bytes.data() + k * 4); }

std::string_view Fork::storedChunk(std::uint64_t k) const {
    if (k >= m_chunks) return {};
    const std::uint32_t start = entry(k);
    return m_bytes.substr(start, entry(k + 1) - start);
}

std::optional<std::size_t> Fork::decodeChunk(std::uint64_t k, std::uint8_t* out, FormatError* error) const {
    if (k >= m_chunks) return fail<std::size_t>(error, FormatError::chunkIndex);
    const std::string_view stored = storedChunk(k);
    const std::size_t expected = chunkLength(m_size, k);
    // Reading the first byte needs a non-empty chunk, which parse ensures. The marker equals
    // LZVN's end opcode, so a payload opening with it would decode to nothing and cannot stand for
    // a chunk that holds data.
    if (static_cast<std::uint8_t>(stored[0]) == kRawChunk) {
        if (stored.size() != expected + 1) return fail<std::size_t>(error, FormatError::chunkLength);
        std::memcpy(out, stored.data() + 1, expected);
        return expected;
    }
    // Passing the expected length as capacity stops a payload that makes too much at that point.
    // That overflow is reported as a wrong length, other decoder faults as bad data, and a short
    // result is caught below. After a failure `out` may already hold some bytes.
    const auto decoded =
        lzvn::decode(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), out, expected);
    if (!decoded) {
        return fail<std::size_t>(error, decoded.error() == CodecError::outputOverflow ? FormatError::chunkLength
                                                                                      : FormatError::chunkData);
    }
    if (decoded.value() != expected) return fail<std::size_t>(error, FormatError::chunkLength);
    return expected;
}

}  // namespace dravik::decmpfs
