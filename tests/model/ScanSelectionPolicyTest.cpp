/*
 * Tests how scan items become selected: the key that recognises an item across scans, the default
 * choice, the merge of defaults with earlier and explicit choices, and the exclusions set after a
 * scan. The policy is called directly with candidates, kept paths, an exclusion test and a fixed
 * time. A key built from one scan's candidate carries its choice into the next, where the results
 * are compared as sets of candidate ids. The exclusion test is made from a copy of the preferences
 * and asked about one candidate at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "model/ScanExclusions.h"
#include "model/ScanSelectionPolicy.h"

namespace dravik {
namespace {

// A fixed moment is handed to the policy, so the age limits do not depend on when the tests run.
const Date kNow = Date::sinceReferenceDate(800000000);

// Unless told otherwise, an item that the default selection takes. The identity comes from the
// path's hash, so the same path gives the same file. No modification date is set, which matters
// for developer items.
ScanCandidate candidate(const std::string& path, SafetyLevel safety = SafetyLevel::safe,
                        ScanCategory category = ScanCategory::caches) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = path;
    c.displayName = path;
    c.category = category;
    c.safety = safety;
    c.size = 1000;
    c.fileSystemIdentity = FileSystemIdentity{1, std::hash<std::string>()(path)};
    return c;
}

TEST(ScanSelectionKey, EqualsAndHashesByPathCategoryIdentityAndPart) {
    const ScanSelectionKey key{"/a", ScanCategory::logs, FileSystemIdentity{1, 2}};
    // The path is put together at run time, so equality has to compare the text and not the
    // address of a literal.
    const ScanSelectionKey same{std::string("/") + "a", ScanCategory::logs, FileSystemIdentity{1, 2}};
    EXPECT_EQ(key, same);
    // Equal keys must have equal hashes, or an unordered set could miss a key that it holds.
    EXPECT_EQ(std::hash<ScanSelectionKey>()(key), std::hash<ScanSelectionKey>()(same));

    // Each entry differs from the key in a single field, so a field forgotten in the comparison
    // makes exactly its own entry fail.
    const ScanSelectionKey others[] = {
        {"/b", ScanCategory::logs, FileSystemIdentity{1, 2}},
        {"/a", ScanCategory::caches, FileSystemIdentity{1, 2}},
        {"/a", ScanCategory::logs, FileSystemIdentity{1, 3}},  // the file was replaced
        {"/a", ScanCategory::logs, FileSystemIdentity{2, 2}},
        {"/a", ScanCategory::logs, std::nullopt},
        {"/a", ScanCategory::logs, FileSystemIdentity{1, 2}, CandidateSelection::Rule::oldBuildCopies},  // a part of it
    };
    std::unordered_set<ScanSelectionKey> set{key};
    for (const auto& other : others) {
        EXPECT_NE(key, other);
        EXPECT_FALSE(set.contains(other)) << other.path;
    }
    // Two missing identities count as equal, so an item without one can still be recognised by
    // path and category.
    EXPECT_EQ(ScanSelectionKey({"/a", ScanCategory::logs, std::nullopt}),
              ScanSelectionKey({"/a", ScanCategory::logs, std::nullopt}));
}

TEST(ScanSelectionPolicy, DefaultSelectionTakesOnlySafeAvailableTrashableItems) {
    // Without an age the date stays unset, and a developer item of unknown age is not selected by
    // default.
    auto developer = [&](std::optional<double> ageSeconds) {
        ScanCandidate c = candidate("/dev", SafetyLevel::safe, ScanCategory::developer);
        if (ageSeconds) c.modifiedAt = kNow - *ageSeconds;
        return c;
    };
    // A candidate that stands for a part of its folder is exempt from the age rule: it has no
    // date, like the unselected developer item, and is still taken.
    ScanCandidate buildCopies = developer(std::nullopt);
    buildCopies.selection = CandidateSelection{};
    ScanCandidate noRecovery = candidate("/none");
    noRecovery.recovery = RecoveryMethod::none;

    struct Case {
        const char* what;
        ScanCandidate candidate;
        bool selected;
    };
    // The age limit is inclusive: 29 days, or 2,505,600 seconds, is too young and the minimum age
    // itself is enough. The kept and the excluded item would be selected if not for their paths.
    std::vector<Case> cases{
        {"safe", candidate("/safe"), true},
        {"review first", candidate("/review", SafetyLevel::review), false},
        {"protected", candidate("/protected", SafetyLevel::protected_), false},
        {"developer 29 days", developer(29 * 86'400.0), false},
        {"developer exactly 30 days", developer(ScanSelectionPolicy::kDeveloperMinimumAge), true},
        {"developer without a date", developer(std::nullopt), false},
        {"old build copies without a date", buildCopies, true},
        {"no recovery", noRecovery, false},
        {"kept", candidate("/kept"), false},
        {"excluded", candidate("/excluded"), false},
    };
    // These items are safe and could go to the Trash, so their state alone keeps them out.
    for (CandidateState state : {CandidateState::changed, CandidateState::missing, CandidateState::locked,
                                 CandidateState::permissionDenied}) {
        ScanCandidate c = candidate("/state");
        c.state = state;
        cases.push_back({"not available", c, false});
    }
    const auto isExcluded = [](const ScanCandidate& c) { return c.path == "/excluded"; };
    for (const Case& c : cases) {
        // One candidate goes in at a time, so a result of size one means that it was selected.
        const auto selected = ScanSelectionPolicy::defaultSelection({c.candidate}, {"/kept"}, isExcluded, kNow);
        EXPECT_EQ(selected.size() == 1, c.selected) << c.what;
    }
}

TEST(ScanSelectionPolicy, ResolveCarriesChoicesOverByKeyAndAppliesOverrides) {
    const ScanCandidate review = candidate("/review", SafetyLevel::review);
    const ScanCandidate safe = candidate("/safe");
    const ScanCandidate fresh = candidate("/fresh");
    ScanCandidate replaced = candidate("/replaced", SafetyLevel::review);
    const ScanCandidate protectedItem = candidate("/protected", SafetyLevel::protected_);

    // The earlier choices go against the defaults on purpose: the review item was chosen and the
    // safe one turned off. The fresh and the protected item have no earlier choice.
    ScanSelectionPolicy::PriorSelections prior{
        {ScanSelectionKey::of(review), true},
        {ScanSelectionKey::of(safe), false},
        {ScanSelectionKey::of(replaced), true},
    };
    // Must come after the prior map is built. The key there holds the old file number, so the
    // choice made for the old file no longer applies to the new one.
    replaced.fileSystemIdentity->fileID += 1;  // the rescan finds another file at the path

    const std::vector<ScanCandidate> rescan{review, safe, fresh, replaced, protectedItem};
    const auto none = [](const ScanCandidate&) { return false; };
    // The review item is on and the safe one off by their earlier choices. Fresh has none and gets
    // its default, on. Replaced no longer matches its key and falls back to its default, off for a
    // review item.
    EXPECT_EQ(ScanSelectionPolicy::resolve(rescan, {}, none, {}, prior, kNow), (std::set<Uuid>{review.id, fresh.id}));

    // An empty prior map is the same as none; both give the defaults.
    EXPECT_EQ(ScanSelectionPolicy::resolve(rescan, {}, none, {}, ScanSelectionPolicy::PriorSelections{}, kNow),
              ScanSelectionPolicy::resolve(rescan, {}, none, {}, std::nullopt, kNow));
    EXPECT_EQ(ScanSelectionPolicy::resolve(rescan, {}, none, {}, std::nullopt, kNow), (std::set<Uuid>{safe.id, fresh.id}));

    // Explicit choices made during the scan stand over kept paths; a
    // protected item and an unknown id are ignored.
    const ScanSelectionPolicy::Overrides overrides{
        {fresh.id, false}, {replaced.id, true}, {protectedItem.id, true}, {Uuid::random(), true}};
    // The review item still comes from the prior choices. Fresh is turned off by its override, and
    // replaced is turned on although its path is kept.
    EXPECT_EQ(ScanSelectionPolicy::resolve(rescan, {"/replaced"}, none, overrides, prior, kNow),
              (std::set<Uuid>{review.id, replaced.id}));

    // Kept and excluded items leave the carried-over choices too.
    const auto excludeReview = [&](const ScanCandidate& c) { return c.path == "/review"; };
    // Nothing remains: fresh is kept, the review item is excluded in spite of its earlier choice,
    // safe was turned off before, and replaced and protected are off by default.
    EXPECT_EQ(ScanSelectionPolicy::resolve(rescan, {"/fresh"}, excludeReview, {}, prior, kNow), (std::set<Uuid>{}));
}

TEST(ScanExclusions, TestsCandidatesAgainstExclusionsAddedAfterTheScan) {
    AppPreferences p;
    p.excludedCategories = {ScanCategory::logs};
    p.excludedFileExtensions = {"dmg"};
    // Both paths need normalising before they can match: the first ends in a slash, the second
    // becomes "/Users/x/Library/Caches/App".
    p.excludedPaths = {"/Users/x/Projects/", "/Users/x/./Library//Caches/App"};
    const auto test = ScanExclusions::sinceScanTest(p);
    p.excludedPaths.clear();  // the test keeps the copy it was made with

    struct Case {
        const char* path;
        ScanCategory category;
        bool excluded;
    };
    // The extension matches in either case, so "Setup.DMG" falls under "dmg". A folder excludes
    // itself, what lies inside it and what contains it, since moving the parent would take it
    // along. Neighbours such as "ProjectsOld" and "Caches/Other" are not touched.
    const Case cases[] = {
        {"/var/log/a.log", ScanCategory::logs, true},
        {"/Users/x/Downloads/Setup.DMG", ScanCategory::installers, true},
        {"/Users/x/Downloads/Setup.zip", ScanCategory::installers, false},
        {"/Users/x/Projects/app/target", ScanCategory::developer, true},
        {"/Users/x/Projects", ScanCategory::developer, true},
        {"/Users/x/Library/Caches", ScanCategory::caches, true},  // holds an excluded folder
        {"/Users/x/Library/Caches/Other", ScanCategory::caches, false},
        {"/Users/x/ProjectsOld/a", ScanCategory::developer, false},
    };
    for (const Case& c : cases) {
        ScanCandidate candidate;
        candidate.path = c.path;
        candidate.category = c.category;
        EXPECT_EQ(test(candidate), c.excluded) << c.path;
    }
    ScanCandidate any;
    any.path = "/a.dmg";
    // Empty preferences exclude nothing, not even the ending that the test above refuses.
    EXPECT_FALSE(ScanExclusions::sinceScanTest(AppPreferences{})(any));

    // The root holds everything; a candidate that is the root holds every folder.
    AppPreferences root;
    // The root already ends in a slash, so adding another before comparing would match no path
    // below it.
    root.excludedPaths = {"/"};
    EXPECT_TRUE(ScanExclusions::sinceScanTest(root)(any));
    ScanCandidate wholeDisk;
    wholeDisk.path = "/";
    // The first test still holds its folders although the preferences were emptied, and "/"
    // contains them.
    EXPECT_TRUE(test(wholeDisk));
}

}  // namespace
}  // namespace dravik
