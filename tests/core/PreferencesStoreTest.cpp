/*
 * Tests where PreferencesStore finds the settings, when it copies them, and how strictly the
 * record is read. Loading goes through the standard database and then the legacy suites in their
 * given order, trying the current key before the legacy key in each, and takes the first value
 * that decodes. A value found anywhere but under the standard current key is copied there once,
 * and its source stays. In-memory databases stand behind most tests; the last one uses real
 * suites.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Environment.h"
#include "InMemoryUserDefaults.h"
#include "TempTree.h"
#include "core/PreferencesStore.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

using test::InMemoryUserDefaults;

constexpr const char* kCurrent = "dravik.preferences.v1";
constexpr const char* kLegacy = "tessik.preferences.v1";

// The section serves as a mark: the texts differ only in lastSection, so the loaded record tells
// which place it came from.
std::string settingsOn(AppSection section) {
    AppPreferences p;
    p.completedOnboarding = true;
    p.lastSection = section;
    return json::encodeTessik(p);
}

AppPreferences decoded(const std::string& text) { return json::decodeText<AppPreferences>(text); }

TEST(PreferencesStore, MigrationMatrix) {
    const std::string A = settingsOn(AppSection::explore), B = settingsOn(AppSection::makeRoom),
                      C = settingsOn(AppSection::history), E = settingsOn(AppSection::settings);
    // Two kinds of unreadable data: this one is well-formed JSON with a value that appearance does
    // not accept, the next breaks off in the middle of true. Both must be passed over alike.
    const std::string bad = R"({"appearance": "sepia"})";
    const std::string notJson = "{\"completedOnboarding\": tr";
    struct Stored {
        std::optional<std::string> current, legacy;
    };
    // writes tells whether load copies what it found to the current key of the standard database.
    // It is false when the value was already there and also when nothing could be read.
    struct Case {
        const char* name;
        Stored standard, first, second;
        std::optional<std::string> expected;  // nothing: the defaults
        bool writes;
    };
    // Each triple is the standard database and the two suites, each as current key, then legacy
    // key. In "second legacy suite" the standard pair and the current key of the first suite are
    // unreadable, the next two places are empty, and E is found in the sixth and last.
    const Case cases[] = {
        {"nothing anywhere", {}, {}, {}, std::nullopt, false},
        {"current key wins and nothing else is read", {A, B}, {C, C}, {E, E}, A, false},
        {"legacy key of the standard database", {std::nullopt, B}, {C, C}, {}, B, true},
        {"unreadable current key falls through", {bad, B}, {}, {}, B, true},
        {"text that is not JSON falls through", {notJson, std::nullopt}, {C, std::nullopt}, {}, C, true},
        {"first legacy suite, current key", {}, {C, E}, {E, E}, C, true},
        {"first legacy suite, legacy key", {}, {std::nullopt, C}, {E, std::nullopt}, C, true},
        {"unreadable value in a suite tries its legacy key", {}, {bad, C}, {E, std::nullopt}, C, true},
        {"second legacy suite", {bad, bad}, {bad, std::nullopt}, {std::nullopt, E}, E, true},
        {"everything unreadable gives the defaults", {bad, notJson}, {bad, bad}, {notJson, bad}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        InMemoryUserDefaults standard, first, second;
        auto put = [](InMemoryUserDefaults& d, const Stored& s) {
            // An unset optional leaves the key out entirely, which is a different case from a key
            // with unreadable data.
            if (s.current) d.setData(kCurrent, *s.current);
            if (s.legacy) d.setData(kLegacy, *s.legacy);
        };
        put(standard, c.standard);
        put(first, c.first);
        put(second, c.second);
        // Taken after the databases are filled, so the difference below counts only what the store
        // writes.
        const int writesBefore = standard.writeCount();

        // The order of the list is the order of the search. The store is declared after the
        // databases it works on and is destroyed before them.
        PreferencesStore store(standard, {&first, &second});
        AppPreferences loaded = store.load();
        AppPreferences expected = c.expected ? decoded(*c.expected) : AppPreferences();
        EXPECT_EQ(loaded, expected) << c.name;
        EXPECT_EQ(standard.writeCount() - writesBefore, c.writes ? 1 : 0) << c.name;
        if (c.writes) {
            EXPECT_EQ(decoded(*standard.data(kCurrent)), expected) << c.name;
            // The legacy places are left as they were.
            EXPECT_EQ(first.data(kCurrent), c.first.current) << c.name;
            EXPECT_EQ(standard.data(kLegacy), c.standard.legacy) << c.name;
            // The next load reads the copy and writes nothing.
            EXPECT_EQ(store.load(), expected) << c.name;
            EXPECT_EQ(standard.writeCount() - writesBefore, 1) << c.name;
        } else {
            // With nothing readable the defaults are returned but not saved, so the data is not
            // overwritten by a mere load.
            EXPECT_EQ(standard.data(kCurrent), c.standard.current) << c.name;  // unreadable data stays
        }
    }
}

TEST(PreferencesStore, AValueOfAnotherTypeUnderTheKeyCountsAsNoData) {
    InMemoryUserDefaults standard, legacy;
    // The content would decode, but it is stored with set and not with setData, so load passes on
    // to the legacy suite.
    standard.set(kCurrent, std::string(settingsOn(AppSection::explore)));  // a text, not data
    legacy.setData(kLegacy, settingsOn(AppSection::history));
    PreferencesStore store(standard, {&legacy});
    EXPECT_EQ(store.load().lastSection, AppSection::history);
}

TEST(PreferencesStore, SaveWritesTheWholeRecordWithoutAbsentOptionals) {
    InMemoryUserDefaults standard;
    PreferencesStore store(standard, {});
    AppPreferences p;
    p.excludedCategories = {ScanCategory::trash, ScanCategory::caches};
    p.maintainMode.freeSpaceFloor = MaintainFreeSpaceFloor::fiftyGB;
    store.save(p);
    const std::string text = *standard.data(kCurrent);
    Json j = Json::parse(text);
    EXPECT_EQ(j.size(), 16u);  // 18 fields, the two absent optionals left out
    EXPECT_FALSE(j.contains("lastVolumeID"));
    EXPECT_FALSE(j.contains("lastTrashChangeAt"));
    EXPECT_EQ(j["lastSection"], "Overview");
    EXPECT_EQ(j["maintainMode"]["cadence"], "weekly");
    EXPECT_FALSE(j["maintainMode"].contains("floorAlert"));
    // rfind with position 0 can match only at the very start, so this checks the first key and the
    // two-space indent together.
    EXPECT_EQ(text.rfind("{\n  \"analyticsEnabled\": false,", 0), 0u) << text;  // sorted and pretty

    // Now the two optionals are present, so the round trip covers the fields left out above.
    p.lastVolumeID = "vol";
    p.lastTrashChangeAt = Date::since1970(1797333635);
    store.save(p);
    EXPECT_EQ(store.load(), p);
    EXPECT_EQ(Json::parse(*standard.data(kCurrent))["lastTrashChangeAt"], "2026-12-15T11:20:35Z");
}

TEST(AppPreferences, MissingKeysKeepDefaultsAndOnlyLastSectionForgives) {
    // laterKey is unknown to the record and is skipped without an error.
    AppPreferences onlyOnboarding = decoded(R"({"completedOnboarding": true, "laterKey": [1, 2]})");
    AppPreferences expected;
    expected.completedOnboarding = true;
    EXPECT_EQ(onlyOnboarding, expected);
    EXPECT_TRUE(expected.rememberKeepChoices && expected.driveHealthAlerts && expected.mapsStoryWhenIdle);
    EXPECT_FALSE(expected.analyticsEnabled || expected.showAdvancedCategories ||
                 expected.personalFolderReviewEnabled || expected.trashReviewEnabled);
    EXPECT_EQ(expected.maintainMode, MaintainModePreferences());

    struct Case {
        const char* text;
        AppSection section;
    };
    // An unknown name, a number and a null all fall back to overview. trashReviewEnabled is false
    // by default, so reading it as true proves that the rest of the record was not replaced by
    // defaults.
    const Case sections[] = {
        {R"({"lastSection": "Drive Health", "trashReviewEnabled": true})", AppSection::driveHealth},
        {R"({"lastSection": "Storage", "trashReviewEnabled": true})", AppSection::overview},
        {R"({"lastSection": 5, "trashReviewEnabled": true})", AppSection::overview},
        {R"({"lastSection": null, "trashReviewEnabled": true})", AppSection::overview},
    };
    for (const auto& c : sections) {
        AppPreferences p = decoded(c.text);
        EXPECT_EQ(p.lastSection, c.section) << c.text;
        EXPECT_TRUE(p.trashReviewEnabled) << c.text;  // the rest still reads
    }

    // Outside lastSection one bad value fails the whole record. An empty maintainMode is among
    // them: the key may be missing, but a record under it must be complete.
    for (const char* unreadable : {
             R"({"appearance": "sepia"})",
             R"({"excludedCategories": ["caches", "music"]})",
             R"({"maintainMode": {}})",
             R"({"completedOnboarding": "yes"})",
             R"({"excludedPaths": "/home"})",
             R"({"lastTrashChangeAt": "yesterday"})",
             R"([])",
         }) {
        EXPECT_THROW(decoded(unreadable), json::DecodeError) << unreadable;
    }
    // Null under these keys counts as missing, not as a value of the wrong type.
    EXPECT_EQ(decoded(R"({"appearance": null, "lastVolumeID": null})"), AppPreferences());
}

TEST(PreferencesStore, DefaultStoreReadsAndWritesTheSuiteFiles) {
    test::TempTree tree;
    // Set up before any suite is opened. As it is declared after tree, it is destroyed first,
    // while the tree still exists.
    test::EnvironmentGuard environment(tree.root());
    UserDefaults::openSuite("com.tessik.native")->setData(kLegacy, settingsOn(AppSection::maintain));
    {
        PreferencesStore store;
        EXPECT_EQ(store.load().lastSection, AppSection::maintain);
    }
    // The suite is opened anew after the store has gone out of scope, so what it holds must have
    // been written by load and not merely returned.
    auto standard = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    ASSERT_TRUE(standard->data(kCurrent));
    EXPECT_EQ(decoded(*standard->data(kCurrent)).lastSection, AppSection::maintain);
    EXPECT_TRUE(UserDefaults::openSuite("com.tessik.native")->data(kLegacy));
}

}  // namespace
}  // namespace dravik
