/*
 * Lays out a disk image in memory around one compressed stream and has 7zz decode it. The
 * constructor first brings the stream's output to whole sectors, then appends data fork, property
 * list and trailer in that order, because the later parts record sizes and offsets of the earlier
 * ones. The put helpers only overwrite, so a buffer must be grown before its fields are filled in.
 * 7zz runs as a separate program, and its exit code decides whether its output counts.
 */
#include "UdifImage.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "OutsidePrograms.h"
#include "platform/Base64.h"

namespace dravik::test {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kLzfseChunk = 0x80000007;
constexpr std::uint32_t kEndChunk = 0xFFFFFFFF;
constexpr std::size_t kKolySize = 512;
constexpr std::size_t kMishHeaderSize = 204;  // up to and with the chunk count
constexpr std::size_t kChunkSize = 40;

// Writes over four bytes that must already exist, highest byte first: 0x80000007 becomes 80 00 00
// 07.
void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void putU64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

void putText(std::vector<std::uint8_t>& out, std::size_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

// The block table of one partition: its extent, then one chunk per entry.
std::vector<std::uint8_t> mishTable(std::uint64_t sectors, std::uint64_t streamSize) {
    // Room for the stream's entry and the end entry, 204 + 2 * 40 = 284 bytes. Fields not written
    // below stay zero.
    std::vector<std::uint8_t> mish(kMishHeaderSize + 2 * kChunkSize, 0);
    putText(mish, 0, "mish");
    putU32(mish, 4, 1);         // version
    putU64(mish, 8, 0);         // first sector
    putU64(mish, 16, sectors);  // sector count
    putU64(mish, 24, 0);        // data offset
    putU32(mish, 32, static_cast<std::uint32_t>(sectors));  // buffers needed
    // 36..199: descriptor, reserved words and a checksum of type 0 (none)
    putU32(mish, 200, 2);  // chunk count
    std::size_t at = kMishHeaderSize;
    putU32(mish, at, kLzfseChunk);
    putU64(mish, at + 8, 0);            // first sector
    putU64(mish, at + 16, sectors);     // sector count
    putU64(mish, at + 24, 0);           // offset in the data fork
    putU64(mish, at + 32, streamSize);  // compressed length
    at += kChunkSize;
    // The end entry starts where the stream's entry stops, in sectors and in the data fork; its
    // own count and length stay zero.
    putU32(mish, at, kEndChunk);
    putU64(mish, at + 8, sectors);
    putU64(mish, at + 24, streamSize);
    return mish;
}

// The table is binary, so it goes into the XML as base64 text.
std::string propertyList(const std::vector<std::uint8_t>& mish) {
    const std::string data = base64Encode(std::string_view(reinterpret_cast<const char*>(mish.data()), mish.size()));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "\t<key>resource-fork</key>\n"
           "\t<dict>\n"
           "\t\t<key>blkx</key>\n"
           "\t\t<array>\n"
           "\t\t\t<dict>\n"
           "\t\t\t\t<key>Attributes</key>\n"
           "\t\t\t\t<string>0x0050</string>\n"
           "\t\t\t\t<key>Data</key>\n"
           "\t\t\t\t<data>" + data + "</data>\n"
           "\t\t\t\t<key>ID</key>\n"
           "\t\t\t\t<string>0</string>\n"
           "\t\t\t\t<key>Name</key>\n"
           "\t\t\t\t<string>stream</string>\n"
           "\t\t\t</dict>\n"
           "\t\t</array>\n"
           "\t</dict>\n"
           "</dict>\n"
           "</plist>\n";
}


// Replaces the stream's end block with a block of `zeros` zeros and an
// end block. The zeros go in as LZVN literals: 7zz refuses stored blocks.
std::vector<std::uint8_t> paddedStream(std::span<const std::uint8_t> stream, std::uint32_t zeros) {
    constexpr std::string_view kEnd = "bvx$";
    // The last four bytes are cut off and added again after the zeros, so they have to be the end
    // block and nothing else.
    if (stream.size() < kEnd.size() ||
        std::string_view(reinterpret_cast<const char*>(stream.data()) + stream.size() - kEnd.size(), kEnd.size()) != kEnd)
        throw std::invalid_argument("only a stream with its end block can be padded");
    std::vector<std::uint8_t> payload = lzvnLiteralRun(std::vector<std::uint8_t>(zeros, 0));
    // The LZVN end opcode is 0x06 followed by seven zero bytes; lzvnLiteralRun leaves it to its
    // caller.
    const std::uint8_t end[8] = {0x06};
    payload.insert(payload.end(), std::begin(end), std::end(end));

    std::vector<std::uint8_t> out(stream.begin(), stream.end() - kEnd.size());
    const std::size_t header = out.size();
    // The block header is the magic, the decoded size and the payload size, 12 bytes in all.
    out.resize(header + 12, 0);
    putText(out, header, "bvxn");
    // These two sizes are little-endian, unlike the fields of the image around them. For 100 zeros
    // the payload is 2 opcode bytes, 100 literals and 8 end bytes, so the header says 100 and 110.
    const std::uint32_t sizes[2] = {zeros, static_cast<std::uint32_t>(payload.size())};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) out[header + 4 + 4 * k + i] = static_cast<std::uint8_t>(sizes[k] >> (8 * i));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), kEnd.begin(), kEnd.end());
    return out;
}

}  // namespace

// Cuts the literals into runs and puts an opcode before each. 300 literals become E0 FF with 271
// bytes, then E0 0D with the other 29. Empty input gives empty output.
std::vector<std::uint8_t> lzvnLiteralRun(std::span<const std::uint8_t> literals) {
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < literals.size();) {
        // 271 is the longest run the two-byte opcode can state: its second byte holds the length
        // less 16, at most 255.
        const std::size_t run = std::min<std::size_t>(literals.size() - at, 271);
        if (run >= 16) {
            out.push_back(0xE0);
            out.push_back(static_cast<std::uint8_t>(run - 16));
        } else {
            // The run is 1 to 15 here, giving E1 to EF. The loop never makes a run of 0, which
            // would read as E0, the two-byte form.
            out.push_back(static_cast<std::uint8_t>(0xE0 | run));
        }
        out.insert(out.end(), literals.begin() + static_cast<std::ptrdiff_t>(at),
                   literals.begin() + static_cast<std::ptrdiff_t>(at + run));
        at += run;
    }
    return out;
}

// Rounds up to whole sectors: 1000 gives 1024, while 1024 and 0 stay as they are.
std::uint64_t UdifImage::paddedSize(std::uint64_t decodedSize) { return (decodedSize + kSector - 1) / kSector * kSector; }

UdifImage::UdifImage(std::span<const std::uint8_t> stream, std::uint64_t decodedSize) {
    const std::uint64_t padded = paddedSize(decodedSize);
    if (padded == decodedSize) {
        m_bytes.assign(stream.begin(), stream.end());
    } else {
        // The gap is 1 to 511 bytes, so it fits 32 bits. An output of 1000 bytes gets 24 zeros and
        // fills 2 sectors.
        m_bytes = paddedStream(stream, static_cast<std::uint32_t>(padded - decodedSize));
    }
    // Taken before the data fork is padded, so that the table states the stream's true compressed
    // length.
    const std::uint64_t streamSize = m_bytes.size();
    const std::uint64_t sectors = padded / kSector;
    const std::uint64_t dataForkLength = paddedSize(streamSize);
    m_bytes.resize(dataForkLength, 0);

    const std::string plist = propertyList(mishTable(sectors, streamSize));
    const std::uint64_t xmlOffset = m_bytes.size();
    m_bytes.insert(m_bytes.end(), plist.begin(), plist.end());

    // The trailer must be the last 512 bytes of the image, since readers look for it from the end.
    // Its offsets count from the start of the image, where the data fork begins.
    const std::size_t koly = m_bytes.size();
    m_bytes.resize(koly + kKolySize, 0);
    putText(m_bytes, koly, "koly");
    putU32(m_bytes, koly + 4, 4);         // version
    putU32(m_bytes, koly + 8, kKolySize);  // header size
    putU32(m_bytes, koly + 12, 1);        // flags: flattened
    putU64(m_bytes, koly + 24, 0);        // data fork offset
    putU64(m_bytes, koly + 32, dataForkLength);
    putU32(m_bytes, koly + 56, 1);        // segment number
    putU32(m_bytes, koly + 60, 1);        // segment count
    putU64(m_bytes, koly + 216, xmlOffset);
    putU64(m_bytes, koly + 224, plist.size());
    putU32(m_bytes, koly + 488, 1);       // image variant: device image
    putU64(m_bytes, koly + 492, sectors);
}

void UdifImage::writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
    // Buffered bytes may fail only when flushed. A file that could not be opened is caught here
    // too, as its stream stays in the failed state.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool have7zz() { return !findOnPath("7zz").empty(); }

std::optional<std::string> extractWith7zz(const std::string& imagePath) {
    CommandResult result = runCommand({"7zz", "x", "-so", "-bd", imagePath});
    // A failed run may have printed part of the data already; that part is dropped.
    if (result.exitCode != 0) return std::nullopt;
    return std::move(result.output);
}

}  // namespace dravik::test
