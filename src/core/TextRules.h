#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

bool isValidUTF8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string repairedUTF8(std::string_view bytes);
std::size_t findIgnoringASCIICase(std::string_view haystack, std::string_view needle);

// The text without white space and line breaks (Unicode White_Space) at
// either end.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

// The string with its first character upper-cased and the rest unchanged.
std::string capitalizedFirst(std::string_view text);

// UTF-8 text in Unicode canonical composition (NFC); invalid sequences
// become U+FFFD. Comparing two such texts byte by byte compares their
// code points, as a plain string order does.
std::string canonicallyComposed(std::string_view text);

// A name or path as one line of plain text: each line break (CR LF counts
// as one) and other control character becomes a blank, bidirectional controls are dropped (so a name
// cannot reorder or break the text around it) and invalid UTF-8 is repaired.
std::string oneLine(std::string_view text);

// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void appendUTF8(std::string& out, std::uint32_t code);

// Full Unicode lower case (root locale) of UTF-8 text; invalid sequences
// become U+FFFD.
std::string lowercased(std::string_view text);
// Full Unicode upper case (root locale) of UTF-8 text; invalid sequences
// become U+FFFD.
std::string uppercased(std::string_view text);

// The length of UTF-8 text in UTF-16 code units: two for every code point
// above U+FFFF, one for every other one (an invalid sequence counts as the
// one U+FFFD it repairs to).
std::size_t utf16Length(std::string_view text);

// The number of characters a person sees (extended grapheme clusters) in
// UTF-8 text; an invalid sequence counts as the U+FFFD it repairs to.
std::size_t characterCount(std::string_view text);

// The first `limit` characters (extended grapheme clusters) of UTF-8 text
// whose first code point is a number of any script (a Unicode numeric type:
// digits, Roman numerals, fractions, …), in their order; the rest dropped.
std::string numberCharacters(std::string_view text, std::size_t limit);

// The non-empty lines of UTF-8 text, split at every newline character: LF,
// VT, FF, CR, NEL (U+0085), LS (U+2028) and PS (U+2029). The views point into
// `text`.
std::vector<std::string_view> splitLines(std::string_view text);

// `text` without the blanks at both ends: tab and the space separators (what
// ICU's u_isblank accepts).
std::string_view trimmingBlanks(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters) of
// UTF-8 text; an invalid sequence counts as the U+FFFD it repairs to.
std::size_t graphemeClusterCount(std::string_view text);
// The first `count` characters as a person sees them (grapheme clusters).
std::string prefixCharacters(std::string_view text, std::size_t count);

// Every code point of the UTF-8 text is a letter, a mark or a number
// (Unicode general categories L, M and N); true for empty text, false for
// an invalid sequence.
bool isLettersMarksAndNumbers(std::string_view text);

// `needle` occurs in `haystack` once both are case-folded (full folding), so
// "Notifications" contains "notification" whatever the letter case.
bool containsCaseFolded(std::string_view haystack, std::string_view needle);

// `needle` occurs in `haystack` once both are lower-cased under the ICU
// locale `locale` (empty: the person's own), so that in Turkish "İzmir"
// contains "iz" and "IRMAK" contains "ır". Literal: no character is special.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle, const std::string& locale = {});

// "A whole number": an optional "+" or "-" and one or more ASCII digits whose
// value fits a signed 64-bit integer; nothing else around them.
std::optional<std::int64_t> wholeNumber(std::string_view text);

}  // namespace dravik

namespace dravik {

// The leading whole characters (extended grapheme clusters) of UTF-8 text
// that fit `limit` UTF-16 code units; invalid sequences become U+FFFD.
std::string prefixWithinUTF16(std::string_view text, std::size_t limit);

}  // namespace dravik
