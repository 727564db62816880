/*
 * Escapes text in one pass over its bytes, so a UTF-8 character of several bytes becomes several
 * "%XX" groups.
 */
#include "platform/PercentEncoding.h"

namespace dravik {

std::string percentEncoded(std::string_view text, bool keepSlashes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, since a negative char would make the shift below index before kHex.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || (keepSlashes && c == '/');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first: "/" (0x2F) gives "%2F".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace dravik
