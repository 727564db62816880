// The cleanup selection built alone, on the scan lifecycle whose results it
// selects from: toggling, keeping, the list and its bars, and the scan
// exclusions, with the settings stored in memory.
#include <gtest/gtest.h>

#include "FixtureParts.h"

namespace dravik::test {
namespace {

// Publishes hand-built scan candidates, calls the cleanup selection on them, and checks the
// selected ids, notices, error messages, overrides, active plan and stored preferences that
// result. Ids are random, so tests refer to candidates by position through the results fixture,
// which stores preferences, builds the selection, publishes the snapshot and only then selects the
// defaults. Write counts taken before and after a call tell a real save from a call that changed
// nothing. Tests clear the last notice before checking that a call stays silent, because an old
// notice would otherwise remain.
ScanCandidate candidate(const std::string& path, SafetyLevel safety = SafetyLevel::safe,
                        ScanCategory category = ScanCategory::caches, std::int64_t size = 100) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = path;
    // The text after the last slash becomes the name that notices quote, so "/h/a" gives "a". A
    // path with no slash would be kept whole, since npos + 1 wraps to 0.
    c.displayName = path.substr(path.find_last_of('/') + 1);
    c.category = category;
    c.safety = safety;
    c.size = size;
    // Derived from the path, so two candidates built for the same path share an identity although
    // their ids differ.
    c.fileSystemIdentity = FileSystemIdentity{1, std::hash<std::string>{}(path)};
    return c;
}

// The selection whose published results are `candidates`, finished now,
// with the default selection.
struct Results {
    FixtureParts f;
    // Kept in the order given, because ids() and the tests address candidates by index.
    std::vector<ScanCandidate> candidates;

    explicit Results(std::vector<ScanCandidate> list, const AppPreferences& preferences = {})
        : candidates(std::move(list)) {
        // Preferences go into the store before the selection is first asked for, so tests that
        // pass some, such as kept paths or excluded extensions, start with them in effect.
        f.storePreferences(preferences);
        f.selection();
        f.settle();
        ScanSnapshot s = VolumeSession::emptyScan(FixtureParts::startupVolume());
        s.status = ScanStatus::ready;
        // Stamped with the fixture clock, so a test can age the results by advancing that clock.
        s.completedAt = f.home.clock().now();
        s.candidates = candidates;
        f.scan().publishResults(s);
        // Publishing alone is not relied on to select anything: the default choice is computed
        // here from the kept paths, the current exclusions and the clock, then applied.
        f.selection().setSelection(ScanSelectionPolicy::defaultSelection(candidates, f.settings().keptPaths(),
                                                                         f.settings().excludedSinceScanTest(),
                                                                         f.home.clock().now()),
                                   true);
    }
    // Turns positions into the matching id set, so expectations don't depend on selection order.
    // Each position must be below candidates.size(), as the lookup is unchecked.
    std::set<Uuid> ids(std::initializer_list<std::size_t> at) const {
        std::set<Uuid> out;
        for (std::size_t i : at) out.insert(candidates[i].id);
        return out;
    }
};

TEST(CleanupSelection, TogglingRefusesWhatCannotBeCleanedAndRecordsChoicesDuringAScan) {
    ScanCandidate noRecovery = candidate("/h/none");
    // The safety level stays safe, so only the missing recovery method can explain why this item
    // is left out and refused.
    noRecovery.recovery = RecoveryMethod::none;
    Results r({candidate("/h/a"), candidate("/h/p", SafetyLevel::protected_), noRecovery,
               candidate("/h/review", SafetyLevel::review)});
    FixtureParts& m = r.f;
    // Only the first item is a default: the others are protected, without recovery, or in need of
    // review.
    ASSERT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({0}));

    m.selection().toggleSelection(r.candidates[1]);
    EXPECT_EQ(m.navigation().notice().value(), "Protected items stay outside cleanup. Open the Trash or Files to review them.");
    m.selection().toggleSelection(r.candidates[2]);
    // An item without recovery gets a different message from a protected one, so both refusals can
    // be told apart.
    EXPECT_EQ(m.navigation().notice().value(), "This item is no longer available. Run another scan.");
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({0}));
    m.selection().toggleSelection(r.candidates[0]);
    m.selection().toggleSelection(r.candidates[3]);
    // Item 0 was on and goes off, while item 3 goes on: a review item is never a default here but
    // may be chosen by hand.
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({3}));
    EXPECT_TRUE(m.volume().session()->scanSelectionOverrides.empty());  // no scan runs

    // Three given: one protected, one already selected, one new.
    m.activity().setScanning(true);
    // The result counts actual changes. Item 1 is refused and item 3 was already on, so only item
    // 0 counts.
    EXPECT_EQ(m.selection().setSelection({r.candidates[1], r.candidates[3], r.candidates[0]}, true), 1);
    // An override is recorded for item 3 too, although its state did not change, so the explicit
    // choice is on record. The refused item leaves none.
    EXPECT_EQ(m.volume().session()->scanSelectionOverrides,
              (ScanSelectionPolicy::Overrides{{r.candidates[0].id, true}, {r.candidates[3].id, true}}));
    m.selection().toggleSelection(r.candidates[3]);
    m.selection().keep(r.candidates[0]);
    // Toggling off and keeping both overwrite the earlier true with false rather than removing the
    // entry.
    EXPECT_EQ(m.volume().session()->scanSelectionOverrides,
              (ScanSelectionPolicy::Overrides{{r.candidates[0].id, false}, {r.candidates[3].id, false}}));
    // Both are already off, so nothing changes and the count is 0.
    EXPECT_EQ(m.selection().setSelection({r.candidates[0], r.candidates[3]}, false), 0);
}

TEST(CleanupSelection, SelectingEligibleItemsCountsEveryItemTheRulesAccept) {
    Results r({candidate("/h/a"), candidate("/h/b"), candidate("/h/review", SafetyLevel::review)});
    FixtureParts& m = r.f;
    m.selection().selectEligibleCandidates(r.candidates);  // both already selected
    // The notice counts accepted items, not newly added ones. That differs from setSelection,
    // which would return 0 here.
    EXPECT_EQ(m.navigation().notice().value(), "Added 2 safe items to cleanup.");
    m.selection().setSelection(r.candidates, false);
    m.selection().selectEligibleCandidates({r.candidates[1]});
    EXPECT_EQ(m.navigation().notice().value(), "Added 1 safe item to cleanup.");
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({1}));
    m.selection().selectEligibleCandidates({r.candidates[2]});
    // The review item can be toggled by hand but is not eligible for this bulk action, so nothing
    // is accepted.
    EXPECT_EQ(m.navigation().notice().value(), "No safe-to-remove items are available in this view.");
}

TEST(CleanupSelection, KeepRemembersOnceOrSaysWhatLeftTheList) {
    Results r({candidate("/h/a"), candidate("/h/b")});
    FixtureParts& m = r.f;
    m.selection().keep(r.candidates[0]);
    EXPECT_EQ(m.navigation().notice().value(), "Dravik will keep a out of future suggestions.");
    EXPECT_EQ(m.settings().preferences().keptCandidatePaths, std::vector<std::string>{"/h/a"});
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({1}));
    // Loading from the store again shows that the choice was saved, not just held in memory.
    EXPECT_EQ(r.f.preferencesStore->load().keptCandidatePaths, std::vector<std::string>{"/h/a"});

    m.navigation().setNotice(std::nullopt);
    const int writes = r.f.defaults->writeCount();
    // A path already remembered causes neither a second entry nor a save nor a notice.
    m.selection().keep(r.candidates[0]);  // already kept
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_EQ(r.f.defaults->writeCount(), writes);

    m.settings().editPreferences([](AppPreferences& p) { p.rememberKeepChoices = false; });
    // Read after the preference edit, so that any write made by the edit itself is not counted
    // against the keep calls below.
    const int before = r.f.defaults->writeCount();
    // The current section picks the wording: "the plan" in makeRoom and "cleanup" in clean.
    m.navigation().setSection(AppSection::makeRoom);
    m.selection().keep(r.candidates[1]);
    EXPECT_EQ(m.navigation().notice().value(), "Removed b from the plan.");
    m.navigation().setSection(AppSection::clean);
    // Item b is already off the list, yet with remembering turned off the notice is still given.
    m.selection().keep(r.candidates[1]);
    EXPECT_EQ(m.navigation().notice().value(), "Removed b from cleanup.");
    EXPECT_EQ(r.f.defaults->writeCount(), before);
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->empty());

    m.selection().clearKeepChoices();
    EXPECT_EQ(m.navigation().notice().value(), "Saved “Keep this” choices were cleared.");
    EXPECT_TRUE(m.settings().preferences().keptCandidatePaths.empty());
    EXPECT_TRUE(r.f.preferencesStore->load().keptCandidatePaths.empty());
}

TEST(CleanupSelection, CleanupNoticeNamesOneItemOrCountsThem) {
    // Exactly one name is quoted. Two names, or none, give a count with the plural "items".
    EXPECT_EQ(CleanupSelection::cleanupNotice({"Caches"}, true), "Added Caches to cleanup.");
    EXPECT_EQ(CleanupSelection::cleanupNotice({"Caches", "Logs"}, false), "Removed 2 items from cleanup.");
    EXPECT_EQ(CleanupSelection::cleanupNotice({}, true), "Added 0 items to cleanup.");
}

TEST(CleanupSelection, TheListTheBarsAndWhetherThePersonChangedIt) {
    Results r({candidate("/h/a", SafetyLevel::safe, ScanCategory::caches, 100),
               candidate("/h/b", SafetyLevel::review, ScanCategory::logs, 40),
               candidate("/h/c", SafetyLevel::safe, ScanCategory::logs, std::numeric_limits<std::int64_t>::max())});
    FixtureParts& m = r.f;
    EXPECT_FALSE(m.selection().cleanupListChangedByYou());  // the defaults exactly
    EXPECT_TRUE(m.selection().shouldShowCleanupSelectionBar());
    EXPECT_FALSE(m.selection().shouldShowCleanupBarElsewhere());
    // The defaults are a and c, whose sizes are 100 and the largest 64-bit value. A plain sum
    // would overflow, so the total stops at the maximum.
    EXPECT_EQ(m.selection().selectedSize(), std::numeric_limits<std::int64_t>::max());  // saturates

    m.selection().toggleSelection(r.candidates[2]);
    m.selection().toggleSelection(r.candidates[1]);
    std::vector<std::string> shown;
    for (const auto& c : m.selection().selectedCandidates()) shown.push_back(c.path);
    EXPECT_EQ(shown, (std::vector<std::string>{"/h/a", "/h/b"}));  // display order
    // With c off and b on, the total is 100 + 40.
    EXPECT_EQ(m.selection().selectedSize(), 140);
    EXPECT_TRUE(m.selection().cleanupListChangedByYou());
    // This bar was hidden for the untouched defaults and appears once the list differs by the
    // person's choice.
    EXPECT_TRUE(m.selection().shouldShowCleanupBarElsewhere());

    m.selection().setSelection(r.candidates, false);
    // An emptied list does not count as changed, even though it differs from the defaults.
    EXPECT_FALSE(m.selection().cleanupListChangedByYou());
    EXPECT_TRUE(m.selection().shouldShowCleanupSelectionBar());  // an empty list keeps the bar

    // A recorded latest cleanup hides the bar. It is reset before the clock moves, so that age
    // alone explains the next result.
    m.volume().session().latestCleanup.set(CleanupRecord{});
    EXPECT_FALSE(m.selection().shouldShowCleanupSelectionBar());
    m.volume().session().latestCleanup.set(std::nullopt);
    // The results finished at the fixture's starting time, so one unit past the lifetime makes
    // them stale.
    r.f.home.clock().advance(ScanLifecycle::kResultsLifetime + 1);
    EXPECT_FALSE(m.selection().shouldShowCleanupSelectionBar());  // stale results

    // While scanning, the list is the progress's (none yet).
    m.activity().setScanning(true);
    EXPECT_TRUE(m.selection().displayCandidates().empty());
    EXPECT_TRUE(m.selection().selectedCandidates().empty());
}

// --- Exclusions ------------------------------------------------------------------

TEST(CleanupExclusions, TypedExtensionsAreNormalisedOrRefusedWithoutASave) {
    struct Case {
        // The raw input. An empty stored value marks input that must be refused.
        const char* typed;
        std::optional<std::string> stored;
    };
    // Outer whitespace and one leading dot are dropped and case is folded, so " .DMG \n" gives
    // "dmg". "..tar.gz" still holds dots and is refused. Sixteen letters pass and seventeen do
    // not. Letters and digits beyond ASCII pass, and a combining accent is stored as typed, but
    // symbols and inner spaces are refused.
    const Case cases[] = {
        {" .DMG \n", "dmg"},     {"..tar.gz", std::nullopt},           {"abcdefghijklmnopq", std::nullopt},
        {"abcdefghijklmnop", "abcdefghijklmnop"}, {"", std::nullopt}, {".", std::nullopt},
        {"É", "é"},              {"٣", "٣"},                             {"\xF0\x9F\x93\xA6", std::nullopt},
        {"a b", std::nullopt},   {"mp4", "mp4"},                        {"e\xCC\x81", "e\xCC\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new fixture for each case keeps the stored list empty at the start, so the expected
        // list has just one entry.
        FixtureParts f;
        FixtureParts& m = f;
        m.selection();
        f.settle();
        const int writes = f.defaults->writeCount();
        m.selection().addFileExtensionExclusion(c.typed);
        if (c.stored) {
            EXPECT_EQ(m.settings().preferences().excludedFileExtensions, std::vector<std::string>{*c.stored});
            EXPECT_EQ(m.navigation().notice().value(), "." + *c.stored + " files will be excluded from future scans.");
            EXPECT_EQ(f.defaults->writeCount(), writes + 2);  // appended, then sorted
        } else {
            // Refusal goes to the error message, not the notice, and leaves both preferences and
            // write count alone.
            EXPECT_EQ(m.navigation().errorMessage().value(), "Enter a file extension such as dmg or zip.");
            EXPECT_TRUE(m.settings().preferences().excludedFileExtensions.empty());
            EXPECT_EQ(f.defaults->writeCount(), writes);
        }
    }
}

TEST(CleanupExclusions, AnAddedExtensionSortsTheListAndEmptiesTheWholeSelection) {
    AppPreferences p;
    // Stored out of order on purpose, to show that adding an entry sorts the old ones as well.
    p.excludedFileExtensions = {"iso", "dmg"};
    Results r({candidate("/h/a.zip"), candidate("/h/b.txt")}, p);
    FixtureParts& m = r.f;
    m.volume().session().activePlan.set(CleanupPlan{});  // as the review sets it
    ASSERT_FALSE(m.selection().selectedCandidateIDs()->empty());

    m.selection().addFileExtensionExclusion("zip");
    EXPECT_EQ(m.settings().preferences().excludedFileExtensions, (std::vector<std::string>{"dmg", "iso", "zip"}));
    // Even b.txt is deselected, though it doesn't match the new extension. The active plan is
    // dropped along with the selection.
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->empty());
    EXPECT_FALSE(m.volume().session().activePlan.value());

    m.navigation().setNotice(std::nullopt);
    const int writes = r.f.defaults->writeCount();
    // Normalised to "zip", which is already stored, so there is no save, notice or error.
    m.selection().addFileExtensionExclusion("ZIP");
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_FALSE(m.navigation().errorMessage().value());
    EXPECT_EQ(r.f.defaults->writeCount(), writes);

    // Removal does not fold case as adding does, so "ISO" matches nothing.
    m.selection().removeFileExtensionExclusion("ISO");  // exact entries only
    EXPECT_EQ(m.settings().preferences().excludedFileExtensions.size(), 3u);
    m.selection().removeFileExtensionExclusion("iso");
    EXPECT_EQ(m.settings().preferences().excludedFileExtensions, (std::vector<std::string>{"dmg", "zip"}));
}

TEST(CleanupExclusions, AFolderTakesOutWhatOverlapsItButNotItsNamesakes) {
    Results r({candidate("/Users/p/Downloads/a.dmg"), candidate("/Users/p"), candidate("/Users/p/Downloads2/b.dmg")});
    FixtureParts& m = r.f;
    m.volume().session().activePlan.set(CleanupPlan{});  // as the review sets it
    ASSERT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({0, 1, 2}));

    // The path is normalised before it is stored: the "." step and the trailing slash go.
    m.selection().addExclusion("/Users/p/./Downloads/");
    EXPECT_EQ(m.settings().preferences().excludedPaths, std::vector<std::string>{"/Users/p/Downloads"});
    // Overlap works both ways: a.dmg lies inside the folder and /Users/p contains it, so both go.
    // Downloads2 shares only leading characters, not a path component, and stays.
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({2}));
    EXPECT_FALSE(m.volume().session().activePlan.value());
    EXPECT_EQ(m.navigation().notice().value(), "The folder was added to scan exclusions.");
    // The settings' own exclusion test agrees that the parent folder is excluded.
    EXPECT_TRUE(m.settings().excludedSinceScanTest()(r.candidates[1]));

    m.navigation().setNotice(std::nullopt);
    int writes = r.f.defaults->writeCount();
    // The same folder in its normalised form is recognised as a duplicate.
    m.selection().addExclusion("/Users/p/Downloads");
    EXPECT_EQ(r.f.defaults->writeCount(), writes);
    EXPECT_FALSE(m.navigation().notice().value());

    m.selection().removeExclusion("/not/stored");  // saves the unchanged record, says nothing
    EXPECT_EQ(r.f.defaults->writeCount(), writes + 1);
    EXPECT_FALSE(m.navigation().notice().value());
    m.selection().removeExclusion("/Users/p/Downloads");
    EXPECT_TRUE(m.settings().preferences().excludedPaths.empty());
}

TEST(CleanupExclusions, ApplicationsNeedABundleWithAnIdentifier) {
    FixtureParts f;
    f.home.app(f.home.path("Apps/Editor.app"), "com.example.editor");
    // The upper-case suffix must be accepted, and this identifier sorts before the editor's
    // although it is added later.
    f.home.app(f.home.path("Apps/Zed.APP"), "com.example.aaa");
    // Cut off in the middle, so the property list can't be parsed.
    f.home.tree().writeFile("home/Apps/Broken.app/Contents/Info.plist", "<plist><dict><key>");
    // Parses correctly but holds only a name, with no bundle identifier.
    f.home.tree().writeFile("home/Apps/Anonymous.app/Contents/Info.plist",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
                            "<string>Anonymous</string></dict></plist>");
    // Has a valid identifier but the wrong suffix, so the suffix alone must cause the refusal.
    f.home.app(f.home.path("Apps/Editor.bundle"), "com.example.bundle");
    FixtureParts& m = f;
    m.selection();
    f.settle();

    for (const char* refused : {"Apps/Editor.bundle", "Apps/Missing.app", "Apps/Broken.app", "Apps/Anonymous.app"}) {
        m.selection().addApplicationExclusion(f.home.path(refused));
        EXPECT_EQ(m.navigation().errorMessage().value(), "Choose an application bundle with a readable bundle identifier.") << refused;
        EXPECT_TRUE(m.settings().preferences().excludedApplicationIDs.empty()) << refused;
    }

    m.selection().addApplicationExclusion(f.home.path("Apps/Editor.app"));
    EXPECT_EQ(m.navigation().notice().value(), "Editor will be excluded from future application-related suggestions.");
    const int writes = f.defaults->writeCount();
    // The trailing slash must not hinder the suffix check or the name in the notice. Two writes
    // are expected, as with extensions: one to append, one to sort.
    m.selection().addApplicationExclusion(f.home.path("Apps/Zed.APP/"));
    EXPECT_EQ(f.defaults->writeCount(), writes + 2);
    EXPECT_EQ(m.settings().preferences().excludedApplicationIDs,
              (std::vector<std::string>{"com.example.aaa", "com.example.editor"}));
    EXPECT_EQ(m.navigation().notice().value(), "Zed will be excluded from future application-related suggestions.");
    m.selection().removeApplicationExclusion("com.example.aaa");
    EXPECT_EQ(m.settings().preferences().excludedApplicationIDs, std::vector<std::string>{"com.example.editor"});
}

TEST(CleanupExclusions, CategoriesAndRestoringTheDefaults) {
    AppPreferences p;
    p.keptCandidatePaths = {"/h/kept"};
    Results r({candidate("/h/a", SafetyLevel::safe, ScanCategory::logs), candidate("/h/b")}, p);
    FixtureParts& m = r.f;
    m.selection().setCategoryExcluded(ScanCategory::logs, true);
    // Excluding a category deselects only its own items, unlike a new extension, which empties the
    // selection.
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({1}));
    m.selection().setCategoryExcluded(ScanCategory::logs, false);
    EXPECT_EQ(m.navigation().notice().value(), "This category will be included in the next scan.");
    // Including the category again does not bring the log item back into the selection.
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({1}));
    EXPECT_TRUE(m.settings().preferences().excludedCategories.empty());

    m.selection().setCategoryExcluded(ScanCategory::developer, true);
    m.selection().addExclusion("/x");
    m.selection().addFileExtensionExclusion("iso");
    // Adding the extension emptied the selection, so both items are selected again. None of the
    // three exclusions covers them.
    m.selection().setSelection(r.candidates, true);
    m.volume().session().activePlan.set(CleanupPlan{});  // as the review sets it
    const int writes = r.f.defaults->writeCount();
    m.selection().restoreDefaultExclusions();
    // Four saves, matching the four lists checked below, even though the application list was
    // already empty.
    EXPECT_EQ(r.f.defaults->writeCount(), writes + 4);
    EXPECT_EQ(m.navigation().notice().value(), "Custom scan exclusions were cleared. Mandatory protected locations remain excluded.");
    const AppPreferences& now = m.settings().preferences();
    EXPECT_TRUE(now.excludedPaths.empty() && now.excludedCategories.empty() && now.excludedFileExtensions.empty() &&
                now.excludedApplicationIDs.empty());
    // Kept paths are not exclusions and survive the reset.
    EXPECT_EQ(now.keptCandidatePaths, std::vector<std::string>{"/h/kept"});
    // Clearing exclusions leaves the selection and the active plan as they were, whereas adding an
    // extension or an overlapping folder dropped the plan.
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), r.ids({0, 1}));
    EXPECT_TRUE(m.volume().session().activePlan.value());
}

}  // namespace
}  // namespace dravik::test
