#include "core/TextRules.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cctype>

namespace dravik {

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        UChar32 c;
        U8_NEXT(s.data(), i, s.size(), c);
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        UChar32 c;
        U8_NEXT(s.data(), i, s.size(), c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

std::size_t findIgnoringASCIICase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return std::string::npos;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < needle.size(); ++k) {
            if (std::tolower(static_cast<unsigned char>(haystack[i + k])) !=
                std::tolower(static_cast<unsigned char>(needle[k]))) {
                match = false;
                break;
            }
        }
        if (match) return i;
    }
    return std::string::npos;
}

std::string capitalizedFirst(std::string_view text) {
    if (text.empty()) return {};
    std::size_t i = 0;
    UChar32 c;
    U8_NEXT(text.data(), i, text.size(), c);
    if (c < 0) return std::string(text);
    // Full case mapping of one character ("ß" becomes "SS").
    icu::UnicodeString first(c);
    first.toUpper();
    std::string out;
    first.toUTF8String(out);
    out.append(text.substr(i));
    return out;
}

}  // namespace dravik

namespace dravik {

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, text.size(), c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        auto previous = static_cast<std::int32_t>(end);
        UChar32 c;
        U8_PREV(text.data(), static_cast<std::int32_t>(start), previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = static_cast<std::size_t>(previous);
    }
    return std::string(text.substr(start, end - start));
}

}  // namespace dravik
