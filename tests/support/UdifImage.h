#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravik::test {

// A minimal UDIF disk image whose only chunk (type 0x80000007) is a
// compressed stream, so that a disk-image reader (7zz) can decode our
// streams independently: the data fork holds the stream padded to a whole
// number of sectors, then an XML property list with one "blkx" entry whose
// mish table lists that chunk and the end entry, then the 512-byte koly
// trailer. Every field is big-endian.
//
// A chunk covers whole sectors and readers insist that it decodes to
// exactly that, so a stream whose output is not a whole number of sectors
// gets a block of zeros before its end block: the reader then prints
// the stream's output followed by those zeros (`paddedSize`). A stream whose
// output fills whole sectors is kept byte for byte, which is how broken
// streams reach the reader unchanged.
class UdifImage {
public:
    // `decodedSize`: what the stream decodes to.
    UdifImage(std::span<const std::uint8_t> stream, std::uint64_t decodedSize);

    static std::uint64_t paddedSize(std::uint64_t decodedSize);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    void writeTo(const std::string& path) const;

private:
    std::vector<std::uint8_t> m_bytes;
};

// LZVN opcodes carrying `literals` (no end opcode): runs of up to 271 bytes
// as E0 n, shorter ones under 16 as one byte. Hand-made payloads build on it.
std::vector<std::uint8_t> lzvnLiteralRun(std::span<const std::uint8_t> literals);

// What `7zz x -so image` prints, or nothing when 7zz fails on the image.
std::optional<std::string> extractWith7zz(const std::string& imagePath);

// Whether 7zz is on PATH.
bool have7zz();

}  // namespace dravik::test
