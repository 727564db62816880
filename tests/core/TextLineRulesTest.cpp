/*
 * Pins the rules for cleaning up text: splitting into lines, flattening to one line, trimming,
 * reading integers and lowercasing. The functions have to treat multi-byte UTF-8 characters as
 * whole, so many cases use separators, marks or digits outside ASCII.
 */
#include <gtest/gtest.h>

#include "core/TextRules.h"

namespace dravik {
namespace {

TEST(TextRules, SplitsLinesAtEveryNewlineCharacterAndDropsEmptyOnes) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(splitLines("a\nb\vc\fd\re\r\nf\u0085g\u2028h\u2029i"),
              (Lines{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    // Empty lines go, but blanks inside a kept line stay.
    EXPECT_EQ(splitLines("\n\n  x  \n\n"), Lines{"  x  "});
    EXPECT_EQ(splitLines(""), Lines{});
    EXPECT_EQ(splitLines("a\u00a0b"), Lines{"a\u00a0b"});  // a no-break space is no newline
}

// Separate breaks and blanks are not merged: the last row turns a blank, U+2028 and a blank into
// three blanks. Direction marks vanish without leaving a blank, and a cut-off UTF-8 sequence
// becomes U+FFFD.
TEST(TextRules, OneLineBlanksBreaksAndControlsAndDropsDirectionMarks) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Samsung SSD 980 PRO 512GB", "Samsung SSD 980 PRO 512GB"},
        {"", ""},
        {"a\tb\nc", "a b c"},
        {"a\r\nb", "a b"},  // one break, one blank
        {"x\x7Fy\u0085z", "x y z"},
        {"\u202Eevil\u2066", "evil"},
        {"caf\xC3", "caf\uFFFD"},
        {"S\u00E9rie \u2028 2", "S\u00E9rie   2"},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(oneLine(text), line) << text;
}

TEST(TextRules, TrimsTabsAndSpaceSeparatorsOnly) {
    EXPECT_EQ(trimmingBlanks(" \t\u00a0\u3000x y\u2003 "), "x y");
    EXPECT_EQ(trimmingBlanks("\nx\n"), "\nx\n");  // newlines are not blanks
    EXPECT_EQ(trimmingBlanks(" \t "), "");
}

// The whole text must be the number, and a value one past INT64_MAX is refused, not clamped.
TEST(TextRules, ReadsWholeNumbers) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"2024", 2024},
        {"+7", 7},
        {"-15", -15},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x1", std::nullopt},
        {"\u0661", std::nullopt},  // digits other than ASCII
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(wholeNumber(text), value) << text;
}

// Lowercasing can change the byte length: the three-byte Kelvin sign becomes a one-byte k.
TEST(TextRules, LowercasesFullUnicode) {
    EXPECT_EQ(lowercased("My-Crate"), "my-crate");
    EXPECT_EQ(lowercased("BAC\u212AEND"), "backend");  // the Kelvin sign
    EXPECT_EQ(lowercased("\u00c9T\u00c9"), "\u00e9t\u00e9");
}

}  // namespace
}  // namespace dravik
