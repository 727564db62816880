/*
 * Pins first-letter capitalising, UTF-8 checking and repair, and a search that ignores ASCII case.
 */
#include <gtest/gtest.h>

#include "core/TextRules.h"

namespace dravik {
namespace {

TEST(TextRules, CapitalizedFirstChangesOnlyTheFirstCharacter) {
    // The result can have more characters: U+00DF becomes SS. The invalid literal is split because
    // its hex escape would otherwise take in the letters abc.
    const std::pair<const char*, const char*> cases[] = {
        {"cargo", "Cargo"}, {"uv", "Uv"},        {"", ""},
        {"Cargo", "Cargo"}, {"\u00E9t\u00E9", "\u00C9t\u00E9"}, {"\u00DFa", "SSa"},
        {"1st", "1st"},     {"\xFF" "abc", "\xFF" "abc"},  // invalid UTF-8 stays as it is
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(capitalizedFirst(in), out) << in;
}

TEST(TextRules, Utf8ChecksAndRepair) {
    EXPECT_TRUE(isValidUTF8("caf\u00E9 \u00B7 \U0001F600"));
    EXPECT_FALSE(isValidUTF8("caf\xE9"));
    EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_EQ(repairedUTF8("caf\xE9!"), "caf\uFFFD!");
    // The match starts at byte 14, after nine letters, a blank, three dots and a blank.
    EXPECT_EQ(findIgnoringASCIICase("Signature ... Created By Cargo", "created by "), 14u);
    EXPECT_EQ(findIgnoringASCIICase("short", "longer needle"), std::string::npos);
}

}  // namespace
}  // namespace dravik
