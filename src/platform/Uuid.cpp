/*
 * Makes, reads and writes 16-byte identifiers as text. parse() and string() put the hyphens at the
 * same places, so text from string() parses back to equal bytes, while lower-case input comes back
 * in upper case.
 */
#include "platform/Uuid.h"

#include "platform/Random.h"

namespace dravik {

Uuid Uuid::random() {
    Bytes b;
    fillRandom(b.data(), b.size());
    // The high four bits become the version, 4: 0xAB turns into 0x4B. Below, the top two bits
    // become the variant, 10: 0xFF turns into 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes b{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Reading i + 1 stays in bounds: the groups have even lengths, so the last pair is 34 and
        // 35.
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[out++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return Uuid(b);
}

std::string Uuid::string() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(kHex[m_bytes[i] >> 4]);
        s.push_back(kHex[m_bytes[i] & 0xF]);
    }
    return s;
}

}  // namespace dravik
