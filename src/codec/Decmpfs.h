#pragma once

// The transparent-compression form of a file: a 16-byte header in the
// attribute "com.apple.decmpfs" and, in "com.apple.ResourceFork", a table of
// chunk ends followed by the chunks (every integer little-endian):
//
//   header: "fpmc" | type (u32, 8) | uncompressed size (u64)
//   fork:   n + 1 u32 entries | chunk 1 | … | chunk n
//
// with n = ⌈size / 65,536⌉, entry 0 = (n + 1) × 4 (where chunk 1 starts) and
// entry k the offset just past chunk k, so entry n is the fork's length. A
// chunk is LZVN output, or 0x06 followed by the chunk's bytes unchanged.
//
// Pure: a fork is anyone's bytes, so every check happens before anything
// is decoded and every fault is a value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::decmpfs {

inline constexpr char kHeaderAttribute[] = "com.apple.decmpfs";
inline constexpr char kResourceForkAttribute[] = "com.apple.ResourceFork";
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint32_t kMagic = 0x636D7066;  // "fpmc" read little-endian
inline constexpr std::uint32_t kForkType = 8;        // chunks in the resource fork, LZVN form
inline constexpr std::size_t kChunkSize = 65536;
inline constexpr std::uint8_t kRawChunk = 0x06;
// A fork's length, and so every table entry, stays below 2^32.
inline constexpr std::uint64_t kForkLimit = std::uint64_t{1} << 32;

enum class FormatError {
    headerLength,       // the header is not exactly 16 bytes
    magic,              // it does not start with "fpmc"
    type,               // its type is not 8
    forkTooLarge,       // the fork is 2^32 bytes or more
    forkTruncated,      // the fork ends inside its table
    tableStart,         // entry 0 is not (n + 1) × 4 for the header's size
    offsets,            // an entry is not past the one before it, or lies past the fork
    forkLength,         // the last entry is not the fork's length
    chunkLength,        // a raw chunk's length disagrees with the size, or a chunk decodes to another length
    chunkData,          // a chunk's LZVN payload is malformed
    chunkIndex,         // no such chunk
};
std::string_view describe(FormatError error);

struct Header {
    std::uint32_t magic = kMagic;
    std::uint32_t type = kForkType;
    std::uint64_t size = 0;  // the uncompressed length

    std::array<std::uint8_t, kHeaderSize> encode() const;
    // Refuses anything but exactly 16 bytes with the magic and type 8.
    static std::optional<Header> parse(std::string_view bytes, FormatError* error = nullptr);
    bool operator==(const Header&) const = default;
};

// ⌈size / 65,536⌉.
std::uint64_t chunkCount(std::uint64_t size);
// The length of chunk `k` of a file of `size` bytes (the last holds the rest).
std::size_t chunkLength(std::uint64_t size, std::uint64_t k);

// Lays out a fork chunk by chunk, for a writer that stores each chunk at
// its position as it goes and writes the table last.
class ForkBuilder {
public:
    explicit ForkBuilder(std::uint64_t size);

    std::uint64_t chunks() const { return m_chunks; }
    // Where the next chunk goes: the table's length, then past each chunk.
    std::uint64_t position() const { return m_position; }
    // Records a chunk of `storedLength` bytes at position(). False when the
    // fork would reach 2^32 bytes, or every chunk is already there.
    bool add(std::uint64_t storedLength);
    bool complete() const { return m_table.size() == m_chunks + 1; }
    // The table's bytes, entry by entry.
    std::string table() const;

private:
    std::uint64_t m_chunks;
    std::uint64_t m_position;
    std::vector<std::uint32_t> m_table;
};

// What a chunk is stored as: the encoder's output when it is at least one
// byte and shorter than the chunk, else 0x06 and the chunk. `encoded` is the
// encoder's answer for `chunk` (0: it could not shrink it). Answers the
// stored bytes, which may be `encoded` itself.
std::string_view storedChunk(std::string_view chunk, std::string_view encoded, std::string& rawSpace);

// A whole fork for `data`, each chunk encoded with LZVN: for tests and
// emulations that need a real fork in one call.
std::string buildFork(std::string_view data);

// A fork checked whole against its header's size: table length, order and
// bounds, before any chunk is touched. Views into the caller's bytes,
// which must outlive it.
class Fork {
public:
    static std::optional<Fork> parse(std::string_view fork, std::uint64_t size, FormatError* error = nullptr);

    std::uint64_t chunks() const { return m_chunks; }
    std::uint64_t size() const { return m_size; }
    // The stored bytes of chunk `k`.
    std::string_view storedChunk(std::uint64_t k) const;
    // Decodes chunk `k` into `out` (room for 65,536 bytes): its exact
    // length, or an error; a chunk of the wrong length is never taken.
    std::optional<std::size_t> decodeChunk(std::uint64_t k, std::uint8_t* out, FormatError* error = nullptr) const;

private:
    Fork(std::string_view bytes, std::uint64_t size, std::uint64_t chunks) : m_bytes(bytes), m_size(size), m_chunks(chunks) {}
    std::uint32_t entry(std::uint64_t k) const;

    std::string_view m_bytes;
    std::uint64_t m_size;
    std::uint64_t m_chunks;
};

}  // namespace dravik::decmpfs
