/*
 * Checks the rules that decide which installed Rust toolchains and Gradle versions are offered as
 * no longer needed. Inputs are plain folder names, settings text and sets of pinned versions, so
 * no case needs a real toolchain on disk. Reading names and ordering versions are tested on their
 * own as well as through the two functions that return offers, because an offer turns on both.
 * Offers are compared as ordered lists, so a changed sort order fails just as a wrong choice does.
 */
#include <gtest/gtest.h>

#include "devtools/ToolVersionRules.h"

namespace dravik {
namespace {

using Offer = ToolVersionRules::Offer;

// Keeps the order of the offers, so one comparison covers both which items were chosen and how
// they were sorted.
std::vector<std::string> paths(const std::vector<Offer>& offers) {
    std::vector<std::string> out;
    for (const auto& o : offers) out.push_back(o.relativePath);
    return out;
}

TEST(ToolVersionRules, ReadsRustupSettings) {
    EXPECT_EQ(ToolVersionRules::rustupSettings(std::nullopt), ToolVersionRules::RustupSettings{});
    auto s = ToolVersionRules::rustupSettings(
        "version = \"12\"\n"
        "default_toolchain = \"nightly-aarch64-apple-darwin\"\n"
        "default_toolchain = \"stable-aarch64-apple-darwin\"\n"
        "[overrides]\n"
        "\"/Users/p/old\" = \"1.70.0-aarch64-apple-darwin\"\n"
        "default_toolchain = \"beta-aarch64-apple-darwin\"\n"
        "[other]\n"
        "default_toolchain = \"1.60.0-aarch64-apple-darwin\"\n");
    // Outside [overrides] the last default_toolchain wins, whatever its section: nightly gives way
    // to stable, and stable to the 1.60.0 under [other].
    EXPECT_EQ(s.defaultToolchain, "1.60.0-aarch64-apple-darwin");
    // Inside [overrides] the key is taken as just another folder, so the beta value lands here and
    // leaves the default alone.
    EXPECT_EQ(s.overrides, (std::set<std::string>{"1.70.0-aarch64-apple-darwin", "beta-aarch64-apple-darwin"}));
}

TEST(ToolVersionRules, ReadsChannelsFromToolchainFolderNames) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"nightly-2024-01-15-aarch64-apple-darwin", "nightly-2024-01-15"},
        {"stable-aarch64-apple-darwin", "stable"},
        {"nightly-x86_64-apple-darwin", "nightly"},
        {"beta-24-01-15-aarch64-apple-darwin", "beta"},  // the year must have four characters
        {"1.75.0-aarch64-apple-darwin", "1.75.0"},
        {"1.75-aarch64-apple-darwin", "1.75"},
        {"1.2.3.4-aarch64-apple-darwin", std::nullopt},
        {"1..75-aarch64-apple-darwin", std::nullopt},
        {"my-toolchain", std::nullopt},
        {"custom", std::nullopt},
        {"stable", std::nullopt},
    };
    for (const auto& [name, channel] : cases) EXPECT_EQ(ToolVersionRules::rustChannel(name), channel) << name;
}

TEST(ToolVersionRules, OffersRustToolchainsNobodyNeeds) {
    // Two of these are never expected below: the stable toolchain, kept even without settings, and
    // "custom", which has no readable channel and so can't be judged.
    const std::vector<std::string> installed = {
        "stable-x86_64-apple-darwin",
        "nightly-x86_64-apple-darwin",
        "nightly-aarch64-apple-darwin",
        "nightly-2024-01-15-aarch64-apple-darwin",
        "1.75.0-aarch64-apple-darwin",
        "1.75.1-aarch64-apple-darwin",
        "1.70.0-aarch64-apple-darwin",
        "1.69.0-aarch64-apple-darwin",
        "beta-aarch64-apple-darwin",
        "custom",
    };
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        std::set<std::string> pinned;
        std::vector<std::string> offered;  // folder names, in ascending order
    };
    const std::string tc = ".rustup/toolchains/";
    // In the second case the pin 1.75 keeps both 1.75.0 and 1.75.1, and the pin nightly keeps that
    // channel on both hosts but not the dated nightly. Beta is kept by its full folder name and
    // 1.69.0 by the override, which leaves two to offer.
    const Case cases[] = {
        {"no settings, nothing pinned",
         std::nullopt,
         {},
         {"1.69.0-aarch64-apple-darwin", "1.70.0-aarch64-apple-darwin", "1.75.0-aarch64-apple-darwin",
          "1.75.1-aarch64-apple-darwin", "beta-aarch64-apple-darwin", "nightly-2024-01-15-aarch64-apple-darwin",
          "nightly-aarch64-apple-darwin", "nightly-x86_64-apple-darwin"}},
        {"pinned 1.75 and nightly; default nightly on another host; an override",
         "default_toolchain = \"nightly-aarch64-apple-darwin\"\n[overrides]\n\"/p\" = \"1.69.0-aarch64-apple-darwin\"\n",
         {"1.75", "nightly", "beta-aarch64-apple-darwin"},
         {"1.70.0-aarch64-apple-darwin", "nightly-2024-01-15-aarch64-apple-darwin"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (const auto& n : c.offered) expected.push_back(tc + n);
        EXPECT_EQ(paths(ToolVersionRules::rustToolchains(installed, c.settings, c.pinned)), expected) << c.name;
    }
    auto offers = ToolVersionRules::rustToolchains({"1.70.0-aarch64-apple-darwin", "stable-aarch64-apple-darwin"},
                                                   "default_toolchain = \"stable-aarch64-apple-darwin\"\n", {});
    // Stops the test here if the count is wrong, since the next check indexes the first offer.
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0], (Offer{".rustup/toolchains/1.70.0-aarch64-apple-darwin", "Rust 1.70.0 toolchain", "rustup",
                                "An installed Rust toolchain that isn't your default and that no project Dravik "
                                "found pins.",
                                "If a project asks for it again, rustup downloads it again."}));
}

TEST(ToolVersionRules, OrdersVersionsAndRecognisesGradleVersions) {
    // Parts compare as numbers, so 10 is above 9 where a text comparison would put it below.
    EXPECT_TRUE(ToolVersionRules::versionLess("8.9", "8.10"));
    EXPECT_FALSE(ToolVersionRules::versionLess("8.10", "8.9"));
    // Checked in both directions: neither being less means a missing part equals zero and the two
    // count as the same version.
    EXPECT_FALSE(ToolVersionRules::versionLess("8.5", "8.5.0"));
    EXPECT_FALSE(ToolVersionRules::versionLess("8.5.0", "8.5"));
    EXPECT_TRUE(ToolVersionRules::versionLess("8.6-rc-1", "8.6"));
    EXPECT_FALSE(ToolVersionRules::versionLess("8.6", "8.6-rc-1"));
    EXPECT_TRUE(ToolVersionRules::versionLess("8.x", "8.1"));  // a part that is no number counts as 0
    for (const char* yes : {"8.5", "7.6.1", "8.6-rc-1"}) EXPECT_TRUE(ToolVersionRules::isGradleVersion(yes)) << yes;
    // Rejected are names with no leading number, one part or four, an empty or non-numeric part,
    // and a number too large to hold.
    for (const char* no : {"modules-2", "jars-9", "8", "1.2.3.4", "8.x", "8..5", "", "-8.5", "99999999999999999999.1"})
        EXPECT_FALSE(ToolVersionRules::isGradleVersion(no)) << no;
}

TEST(ToolVersionRules, OffersGradleVersionsExceptPinnedAndNewest) {
    // The newest version is found over caches and downloads together. It is 8.6, from a download,
    // so the 8.6-rc-1 cache is offered although it is the highest cache. Names that don't parse,
    // such as "modules-2", "gradle-8.5" and "gradle-8.x-bin", are left out.
    auto offers = ToolVersionRules::gradleVersions({"7.6.1", "8.5", "8.6-rc-1", "modules-2"},
                                                   {"gradle-8.5-bin", "gradle-8.6-bin", "gradle-8.5", "gradle-8.x-bin"},
                                                   {});
    EXPECT_EQ(paths(offers), (std::vector<std::string>{".gradle/caches/7.6.1", ".gradle/caches/8.5",
                                                       ".gradle/caches/8.6-rc-1", ".gradle/wrapper/dists/gradle-8.5-bin"}));
    EXPECT_EQ(offers[0], (Offer{".gradle/caches/7.6.1", "Gradle 7.6.1 caches", "Gradle",
                                "Caches for a Gradle version that no project Dravik found uses, and not your newest.",
                                "If a project builds with Gradle 7.6.1 again, Gradle rebuilds these."}));
    // Index 3 because the three cache offers come before the downloads.
    EXPECT_EQ(offers[3], (Offer{".gradle/wrapper/dists/gradle-8.5-bin", "Gradle 8.5 download", "Gradle",
                                "A Gradle download that no project Dravik found uses, and not your newest.",
                                "If a project asks for Gradle 8.5 again, its wrapper downloads it again."}));

    // 8.5 is kept by its pin and 8.6 as the newest, in both folders, so nothing is left to offer.
    auto pinned = ToolVersionRules::gradleVersions({"8.5", "8.6"}, {"gradle-8.5-all", "gradle-8.6-all"}, {"8.5"});
    EXPECT_TRUE(pinned.empty());
    EXPECT_TRUE(ToolVersionRules::gradleVersions({}, {}, {}).empty());
}

}  // namespace
}  // namespace dravik
