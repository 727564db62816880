/*
 * Checks, cuts and converts UTF-8 text with the help of ICU. Some functions walk the bytes with
 * U8_NEXT, which moves the index past one code point and yields a negative value for an ill-formed
 * sequence. Others convert to UTF-16 first, because ICU's case mapping, normalization and break
 * rules work there; their positions are UTF-16 offsets, not byte offsets. No state is kept between
 * calls. Functions that return string_view point into the caller's bytes, which must outlive the
 * result.
 */
#include "core/TextRules.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

namespace dravik {

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        UChar32 c;
        U8_NEXT(s.data(), i, s.size(), c);
        // The first ill-formed sequence settles the answer; empty text is valid.
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // The start is kept so that a well-formed sequence is copied as its own bytes. U8_NEXT
        // advances even over a bad sequence, so the loop ends.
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

std::string oneLine(std::string_view text) {
    const auto isBidiControl = [](UChar32 c) {
        return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069);
    };
    const auto isLineOrControl = [](UChar32 c) {
        return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
    };
    // Printable ASCII, what drives and most names are, stays as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        // This test must come first: the negative value of a bad sequence is also below 0x20 and
        // would otherwise become a blank.
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else if (isLineOrControl(c)) {
            out += ' ';
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;  // one break, one blank
        }
        else if (!isBidiControl(c))
            out.append(text.substr(start, i - start));
    }
    return out;
}

std::size_t findIgnoringASCIICase(std::string_view haystack, std::string_view needle) {
    // A longer needle cannot match. An empty needle matches at 0, even in an empty haystack.
    if (needle.size() > haystack.size()) return std::string::npos;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < needle.size(); ++k) {
            // The casts keep bytes from 0x80 up non-negative, as std::tolower requires where char
            // is signed.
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
    // Text that starts with an ill-formed sequence comes back as it is, without repair.
    if (c < 0) return std::string(text);
    // Full case mapping of one character ("ß" becomes "SS").
    icu::UnicodeString first(c);
    first.toUpper();
    std::string out;
    first.toUTF8String(out);
    // The index stands just past the first code point, so the rest is copied byte for byte,
    // however long the mapped character is. In "ßa" it is 2, and the result is "SSa".
    out.append(text.substr(i));
    return out;
}

namespace {

// Full case mapping in the root locale: `lower` picks the direction.
std::string caseMapped(std::string_view text, bool lower) {
    // Plain ASCII skips the trip through UTF-16. The result is the same because the root locale
    // maps these letters by a fixed offset; Turkish rules, which lower "I" to "ı", would not allow
    // this shortcut.
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) {
        std::string out(text);
        // Going down, "C" is 67 - 65 + 97 = 99, which is "c".
        const char from = lower ? 'A' : 'a', to = lower ? 'a' : 'A';
        for (char& c : out)
            if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (lower)
        u.toLower(icu::Locale::getRoot());
    else
        u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

// The lead byte tells the length and each following byte carries six bits. U+20AC falls in the
// three-byte range: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void appendUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string lowercased(std::string_view text) { return caseMapped(text, true); }

std::string uppercased(std::string_view text) { return caseMapped(text, false); }

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0, i = 0;
    while (i < text.size()) {
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        // A code point above U+FFFF needs a surrogate pair. The negative value of a bad sequence
        // fails the comparison and so counts one.
        length += c > 0xFFFF ? 2 : 1;
    }
    return length;
}

std::string canonicallyComposed(std::string_view text) {
    // ASCII text is already composed, so a copy is enough.
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Without the normalizer the text is still repaired but not composed, so two canonically equal
    // spellings may then differ.
    if (U_FAILURE(status)) return repairedUTF8(text);
    icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_FAILURE(status)) return repairedUTF8(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

namespace {

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        std::size_t before = i;
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        // In "a\r\nb" the CR closes "a" and moves the start to 2. The LF then finds nothing
        // between the start and itself, so the pair adds no empty line.
        if (isLineBreak(c)) {
            if (before > start) lines.push_back(text.substr(start, before - start));
            start = i;
        }
    }
    // The last line may have no break after it.
    if (text.size() > start) lines.push_back(text.substr(start));
    return lines;
}

std::string_view trimmingBlanks(std::string_view text) {
    // The beginning is set once, at the first code point that is not blank, and the end moves
    // after each such one. For " a b " they finish at 1 and 4, which keeps the inner blank. A bad
    // sequence counts as not blank.
    std::size_t begin = std::string_view::npos, end = 0, i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c >= 0 && u_isblank(c)) continue;
        if (begin == std::string_view::npos) begin = start;
        end = i;
    }
    // All blank or empty: an empty view at the end of the text, still inside the caller's buffer.
    if (begin == std::string_view::npos) return text.substr(text.size());
    return text.substr(begin, end - begin);
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Tested after the sign is removed, so a lone "+" or "-" is refused too.
    if (text.empty()) return std::nullopt;
    // Accumulate towards the negative side, which holds one more value.
    std::int64_t value = 0;
    // "42" runs through -4 and -42, and the sign is turned at the end.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (negative) return value;
    // 9223372036854775808 gets this far without overflow, but its positive value is one too large.
    // With a "-" it has already been returned.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

}  // namespace dravik

namespace dravik {

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, text.size(), c);
        // A bad sequence stops the trimming and is kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        // U8_PREV steps back to the start of the code point before the end. The front trim's
        // position is its lower bound, so it does not read into what was already cut.
        auto previous = static_cast<std::int32_t>(end);
        UChar32 c;
        U8_PREV(text.data(), static_cast<std::int32_t>(start), previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = static_cast<std::size_t>(previous);
    }
    return std::string(text.substr(start, end - start));
}

std::size_t characterCount(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without break rules this counts code points, so a combining mark counts separately from its
    // letter.
    if (U_FAILURE(status) || !clusters) return static_cast<std::size_t>(unicode.countChar32());
    clusters->setText(unicode);
    std::size_t count = 0;
    // Each call to next() gives the end of one cluster, so counting the ends counts the clusters;
    // empty text gives none.
    for (int32_t at = clusters->next(); at != icu::BreakIterator::DONE; at = clusters->next()) ++count;
    return count;
}

std::string numberCharacters(std::string_view text, std::size_t limit) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string out;
    // Without break rules the result is empty, unlike the counts, which fall back to code points.
    if (U_FAILURE(status) || !clusters) return out;
    clusters->setText(unicode);
    std::size_t kept = 0;
    int32_t start = clusters->first();
    for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE && kept < limit;
         start = end, end = clusters->next()) {
        // The first code point decides for the whole cluster, so marks that follow a digit stay
        // with it. Skipped clusters do not use up the limit: "a1b2" with a limit of 1 gives "1".
        if (u_getIntPropertyValue(unicode.char32At(start), UCHAR_NUMERIC_TYPE) == U_NT_NONE) continue;
        unicode.tempSubStringBetween(start, end).toUTF8String(out);
        ++kept;
    }
    return out;
}

}  // namespace dravik

namespace dravik {

// Takes the same steps as characterCount; the two agree only while both are changed together.
std::size_t graphemeClusterCount(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return static_cast<std::size_t>(unicode.countChar32());
    breaks->setText(unicode);
    std::size_t count = 0;
    for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) ++count;
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = 0;
    if (U_FAILURE(status) || !breaks) {
        // Without break rules, whole code points.
        end = unicode.moveIndex32(0, static_cast<int32_t>(std::min<std::size_t>(count, std::numeric_limits<int32_t>::max())));
    } else {
        breaks->setText(unicode);
        // With "e", a combining accent and "x", a count of 1 moves the end to 2, so the accent
        // stays with its letter. Text with fewer clusters is kept whole.
        for (std::size_t taken = 0; taken < count; ++taken) {
            const int32_t next = breaks->next();
            if (next == icu::BreakIterator::DONE) break;
            end = next;
        }
    }
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

bool isLettersMarksAndNumbers(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0) return false;
        // The mask holds one bit for the code point's general category, so one test covers all
        // three groups. "a-1" fails at the hyphen.
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) return false;
    }
    return true;
}

bool containsCaseFolded(std::string_view haystack, std::string_view needle) {
    // Folding can change the length, "ß" becoming "ss", so both sides are folded in full before
    // the search and "Straße" contains "STRASSE".
    auto folded = [](std::string_view s) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
        u.foldCase(U_FOLD_CASE_DEFAULT);
        return u;
    };
    return folded(haystack).indexOf(folded(needle)) >= 0;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle, const std::string& locale) {
    // Both sides must be lowered under the same locale. The choice can change the answer: "I"
    // becomes "ı" in Turkish but "i" in English.
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    auto lowered = [&](std::string_view s) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
        u.toLower(where);
        return u;
    };
    return lowered(haystack).indexOf(lowered(needle)) >= 0;
}

}  // namespace dravik

namespace dravik {

std::string prefixWithinUTF16(std::string_view text, std::size_t limit) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = 0;
    if (U_FAILURE(status) || !breaks) {
        // Without the break rules, whole code points at least.
        while (end < unicode.length() && static_cast<std::size_t>(unicode.moveIndex32(end, 1)) <= limit)
            end = unicode.moveIndex32(end, 1);
    } else {
        breaks->setText(unicode);
        // Boundaries are UTF-16 offsets and compare directly with the limit. "a😀b" has them at 1,
        // 3 and 4, so a limit of 2 keeps only "a" and a limit of 3 keeps the emoji too.
        for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE && static_cast<std::size_t>(at) <= limit;
             at = breaks->next())
            end = at;
    }
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

}  // namespace dravik
