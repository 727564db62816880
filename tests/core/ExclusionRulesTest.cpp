/*
 * Checks how a typed file extension is brought to its stored form or refused, and how an excluded
 * folder's path is shortened for display. Both tests walk a table of inputs and expected results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ExclusionRules.h"

namespace dravik {
namespace {

TEST(NormalizedFileExtension, TrimsDotsAndCaseAndRefusesAnythingButLettersMarksAndDigits) {
    // An empty optional marks input that is refused. The runs of 17 and 16 letters sit on either
    // side of the length limit.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  .DMG  ", "dmg"},
        {" .DMG \n", "dmg"},
        {"..zip..", "zip"},
        {"tar.gz", std::nullopt},           // an inner dot
        {"abcdefghijklmnopq", std::nullopt},  // 17 letters
        {"abcdefghijklmnop", "abcdefghijklmnop"},
        {"ßé", "ßé"},
        {"É", "é"},
        {"٣", "٣"},                         // a digit of another script
        {"e\xCC\x81", "e\xCC\x81"},          // a letter and its combining mark: one character
        {"\xF0\x9F\x93\xA6", std::nullopt},  // an emoji
        {"   ", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"a b", std::nullopt},
        {"\xFF", std::nullopt},              // not UTF-8
    };
    for (const auto& [typed, stored] : cases) EXPECT_EQ(normalizedFileExtension(typed), stored) << typed;
}

TEST(ExcludedFolderDisplay, ShortensTheHomeOnlyAtAFolderBoundary) {
    // "/home/a2" shares its first characters with the home but is another folder, so a bare prefix
    // match would wrongly give "~2".
    const std::pair<const char*, const char*> cases[] = {
        {"/home/a", "~"},
        {"/home/a/Movies", "~/Movies"},
        {"/home/a2", "/home/a2"},
        {"/home/a2/Movies", "/home/a2/Movies"},
        {"/srv/data", "/srv/data"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(excludedFolderDisplay(path, "/home/a"), shown) << path;
    EXPECT_EQ(excludedFolderDisplay("/home/a/x", "/home/./a/"), "~/x") << "the home is standardised";
    // With the root as home, paths below it are shown in full.
    EXPECT_EQ(excludedFolderDisplay("/x", "/"), "/x");
}

}  // namespace
}  // namespace dravik
