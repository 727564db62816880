// The update checker over a scripted engine, and the small rules beside it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InMemoryUserDefaults.h"
#include "ScriptedUpdateEngine.h"
#include "settings/AppVersion.h"
#include "settings/DravikLinks.h"
#include "settings/SettingsPane.h"
#include "settings/UpdateChecker.h"
#include "settings/UpdateNotice.h"

namespace dravik {
namespace {

using test::InMemoryUserDefaults;

// The limits are tested from both sides: "123456.0" has a part of six digits and passes, while
// "1234567" has seven and doesn't; four parts pass and five don't. A leading zero is accepted and
// dropped, so "1.01" reads as 1 and 1.
TEST(AppVersion, ParsesOneToFourPartsOfUpToSixAsciiDigits) {
    struct Case {
        const char* text;
        std::optional<std::vector<int>> parts;
    };
    const Case cases[] = {
        {"1.2", std::vector{1, 2}},
        {" \t1.2\t ", std::vector{1, 2}},
        {"1.2\n", std::nullopt},  // line breaks are not trimmed
        {"", std::nullopt},
        {".", std::nullopt},
        {"1.", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3.4", std::vector{1, 2, 3, 4}},
        {"1.2.3.4.5", std::nullopt},
        {"1234567", std::nullopt},
        {"123456.0", std::vector{123456, 0}},
        {"1.a", std::nullopt},
        {"v1.2", std::nullopt},
        {"-1", std::nullopt},
        {"\xd9\xa1.2", std::nullopt},  // an Arabic-Indic one
        {"1.01", std::vector{1, 1}},
    };
    for (const auto& c : cases) {
        const auto parsed = AppVersion::parse(c.text);
        // Asserted first, so that below both sides hold a value whenever the parsed one does.
        ASSERT_EQ(parsed.has_value(), c.parts.has_value()) << c.text;
        if (parsed) { EXPECT_EQ(parsed->parts, *c.parts) << c.text; }
    }
    // Dereferences both results, so it may be used only with texts that parse.
    auto cmp = [](const char* a, const char* b) { return AppVersion::compare(*AppVersion::parse(a), *AppVersion::parse(b)); };
    // Missing parts count as 0.
    EXPECT_EQ(cmp("1.2", "1.2.0.0"), 0);
    // Parts are compared as numbers, so 10 is above 9, although as text "1.10" would sort before
    // "1.9".
    EXPECT_EQ(cmp("1.10", "1.9"), 1);
    // The first part that differs decides, however large the later ones are.
    EXPECT_EQ(cmp("2", "1.99.99.99"), 1);
    EXPECT_EQ(cmp("1.9", "1.10"), -1);
}

using ScriptedEngine = test::ScriptedUpdateEngine;

// Holds the update checker's surroundings. The checker's callbacks point back into this struct, so
// each test declares it before the checker, which is then released first.
struct Checker {
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    int raised = 0;
    std::vector<std::string> opened;

    std::shared_ptr<UpdateChecker> make(std::optional<std::string> version = "2.0") {
        return UpdateChecker::create({engine, std::move(version), defaults,
                                      [this](const std::string& url) { opened.push_back(url); },
                                      [this] { ++raised; }});
    }
    // Reads what was saved, not what the checker holds in memory. A missing key and bytes that
    // don't decode both give nothing.
    std::optional<AvailableRelease> stored() const {
        auto bytes = defaults->data(UpdateChecker::kLatestReleaseKey);
        return bytes ? AvailableRelease::decoded(*bytes) : std::nullopt;
    }
};

// The link is built from the version, so two releases of the same version compare equal in the
// checks.
AvailableRelease release(const char* version) { return {version, std::string("https://example.org/") + version}; }

TEST(UpdateChecker, StartsFromTheEngineAndRemembersOnlyANewerStoredRelease) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // bytes under the key
        std::optional<std::string> running;
        std::optional<AvailableRelease> latest;
    };
    // "undecodable" lacks the release's second field, while "next" decodes but is no version
    // number. Without a running version there is nothing to compare with, so even a good stored
    // release is dropped.
    const Case cases[] = {
        {"newer", release("2.1").encoded(), "2.0", release("2.1")},
        {"caught up", release("2.0").encoded(), "2.0", std::nullopt},
        {"undecodable", std::string("{\"version\":\"3.0\"}"), "2.0", std::nullopt},
        {"unparseable version", release("next").encoded(), "2.0", std::nullopt},
        {"no running version", release("2.1").encoded(), std::nullopt, std::nullopt},
        {"nothing stored", std::nullopt, "2.0", std::nullopt},
    };
    for (const auto& c : cases) {
        Checker f;
        // Written before make(), since the checker reads the stored release when it is created.
        if (c.stored) f.defaults->setData(UpdateChecker::kLatestReleaseKey, *c.stored);
        auto checker = f.make(c.running);
        EXPECT_EQ(checker->latest().value(), c.latest) << c.name;
        EXPECT_EQ(f.stored(), c.latest) << c.name << ": kept only when adopted";
    }

    // Retired keys go; a stored false turns automatic checks off, anything else leaves them.
    for (auto value : {DefaultsValue(false), DefaultsValue(true), DefaultsValue(std::string("no"))}) {
        Checker f;
        f.defaults->set("dravik.updates.checkAutomatically", value);
        f.defaults->set("dravik.updates.lastCheckedAt", 1.0);
        f.defaults->set("dravik.updates.skippedVersion", std::string("1.9"));
        // Differs from the retired key's 1.0, so the check below proves that the date comes from
        // the engine.
        f.engine->lastCheck = Date::sinceReferenceDate(5);
        f.engine->canCheck = false;
        auto checker = f.make();
        EXPECT_EQ(checker->checksAutomatically().value(), !(value == DefaultsValue(false)));
        EXPECT_EQ(checker->lastCheckedAt().value(), Date::sinceReferenceDate(5));
        EXPECT_FALSE(checker->canCheck().value());
        for (const char* key : UpdateChecker::kLegacyKeys) EXPECT_FALSE(f.defaults->value(key)) << key;
    }
}

// One checker goes through all the events in turn, so each check relies on the state the earlier
// events left.
TEST(UpdateChecker, FollowsTheEnginesEvents) {
    Checker f;
    auto checker = f.make("2.0");
    f.engine->send(update::Found{release("1.9"), false});
    EXPECT_FALSE(checker->latest().value()) << "an older release changes nothing";
    // 2.0.0 equals the running 2.0, because missing parts count as 0.
    f.engine->send(update::Found{release("2.0.0"), false});
    EXPECT_FALSE(checker->latest().value()) << "an equal one neither";

    f.engine->send(update::Found{release("2.1"), false});
    EXPECT_EQ(checker->notice(), release("2.1"));
    // Taken after the first find was stored, so that the repeated find must leave the count as it
    // is.
    const int writes = f.defaults->writeCount();
    f.engine->send(update::Found{release("2.1"), false});
    EXPECT_EQ(f.defaults->writeCount(), writes) << "the same release is stored once";

    f.engine->send(update::Found{release("2.2"), true});  // the engine's own window shows it
    EXPECT_EQ(checker->latest().value(), release("2.2"));
    // The release is still the latest one known; only the notice stays away, because this version
    // counts as dismissed once the engine's window has shown it.
    EXPECT_FALSE(checker->notice());
    EXPECT_EQ(f.stored(), release("2.2"));

    f.engine->send(update::Found{release("1.0"), false});
    EXPECT_EQ(checker->dismissedVersion().value(), "2.2") << "an older find does not touch the dismissal";
    // The dismissal follows the version the person dealt with, even though 2.3 was never reported
    // as found here.
    f.engine->send(update::Attended{"2.3"});
    EXPECT_EQ(checker->dismissedVersion().value(), "2.3");
    f.engine->send(update::CanCheckChanged{false});
    EXPECT_FALSE(checker->canCheck().value());
    // CycleFinished carries no date, so the engine's date has to be set first for the checker to
    // pick it up.
    f.engine->lastCheck = Date::sinceReferenceDate(42);
    f.engine->send(update::CycleFinished{});
    EXPECT_EQ(checker->lastCheckedAt().value(), Date::sinceReferenceDate(42));
    // Being up to date takes back the remembered release both in memory and in the settings, or
    // the next start would bring it up again.
    f.engine->send(update::UpToDate{});
    EXPECT_FALSE(checker->latest().value());
    EXPECT_FALSE(f.defaults->value(UpdateChecker::kLatestReleaseKey));

    // Drops the only reference while the engine lives on, so the event after it shows whether the
    // checker let go of its subscription.
    checker.reset();
    f.engine->send(update::Found{release("9.9"), false});  // nobody listens any more
    EXPECT_FALSE(f.defaults->value(UpdateChecker::kLatestReleaseKey));
}

TEST(UpdateChecker, InstallHidesTheNoticeUntilAnotherVersionAndWritesSettingsThrough) {
    Checker f;
    auto checker = f.make("2.0");
    f.engine->send(update::Found{release("2.1"), false});
    // Installing does three things: it dismisses this version's notice, calls the raise callback
    // once and asks the engine for one check, which leaves the rest to the engine's window.
    checker->install(release("2.1"));
    EXPECT_FALSE(checker->notice());
    EXPECT_EQ(f.raised, 1);
    EXPECT_EQ(f.engine->checks, 1);
    // The dismissal holds for 2.1 only, so a different version brings the notice back.
    f.engine->send(update::Found{release("2.2"), false});
    EXPECT_EQ(checker->notice(), release("2.2"));

    checker->setChecksAutomatically(true);
    EXPECT_EQ(f.engine->automaticWrites, 0) << "the same value writes nothing";
    checker->setChecksAutomatically(false);
    EXPECT_FALSE(f.engine->automatic);
    checker->openURL("https://example.org/2.2");
    EXPECT_EQ(f.opened, std::vector<std::string>{"https://example.org/2.2"});
    checker->start();
    EXPECT_EQ(f.engine->starts, 1);
}

// The empty braces stand for nothing being busy. A notice that isn't there stays hidden even then.
TEST(UpdateNotice, ShowsOnlyWhileNothingIsBusy) {
    const auto notice = std::optional(release("2.1"));
    EXPECT_EQ(visibleRelease(notice, {}), notice);
    EXPECT_FALSE(visibleRelease(std::nullopt, {}));
    // Each round sets one flag in a fresh struct, so every flag has to hide the notice by itself.
    // A flag added to the struct needs an entry in the array and a higher loop bound.
    for (int i = 0; i < 5; ++i) {
        UpdateNoticeBusy busy;
        bool* flags[] = {&busy.showingOnboarding, &busy.cleanupActivityRunning, &busy.maintainWorking,
                         &busy.compressingOrUncompressing, &busy.containersCleaning};
        *flags[i] = true;
        EXPECT_FALSE(visibleRelease(notice, busy)) << i;
    }
}

TEST(DravikLinks, PagesAndMailNeedTheirSettings) {
    // The slash that ends the site and the one that begins the path must become one.
    EXPECT_EQ(DravikLinks::page("https://dravik.example/", "/support/"), "https://dravik.example/support/");
    EXPECT_FALSE(DravikLinks::page("", "/support/"));
    // The space before the version is written as %20, since a mail link can't hold a plain one.
    // Without a version the subject is just the name.
    EXPECT_EQ(DravikLinks::mail("help@dravik.example", std::string("2.4")),
              "mailto:help@dravik.example?subject=Dravik%202.4");
    EXPECT_EQ(DravikLinks::mail("help@dravik.example", std::nullopt), "mailto:help@dravik.example?subject=Dravik");
    EXPECT_FALSE(DravikLinks::mail("", std::string("2.4")));
    EXPECT_FALSE(DravikLinks::support()) << "this build names no site";
}

// The match is exact in case, so "Local data" is a pane and "Local Data" is not. Saved or passed
// names therefore have to use the raw values as they are.
TEST(SettingsPane, ReadsExactlyItsRawValues) {
    EXPECT_EQ(settingsPane("General"), SettingsPane::general);
    EXPECT_EQ(settingsPane("Local data"), SettingsPane::localData);
    EXPECT_FALSE(settingsPane("general"));
    EXPECT_FALSE(settingsPane("Local Data"));
    EXPECT_EQ(json::rawValue(SettingsPane::agents), "Agents");
}

}  // namespace
}  // namespace dravik
