/*
 * Checks how one ScanCandidate becomes the content of its row on the Clean page: the coloured
 * detail text, the checkbox, the status and the accessibility texts. The present helper supplies a
 * fixed time and home folder, so a test varies only the candidate, the selection and whether the
 * location is shown. The results are plain values compared with exact strings, colours and
 * symbols.
 */
#include <gtest/gtest.h>

#include "CleanFixtures.h"
#include "screens/clean/RecommendationRowPresentation.h"

namespace dravik {
namespace {

using test::candidate;
using test::kNow;
using Status = RecommendationRowPresentation::Status;

// The home folder is fixed to "/home/ann", which the location cases below depend on.
RecommendationRowPresentation present(const ScanCandidate& c, bool selected = false, bool showsLocation = false) {
    return presentRecommendationRow(c, {selected, showsLocation, kNow, "/home/ann"});
}

TEST(RecommendationRowPresentation, AgeIsRecentInTheReviewColourAndSettledAfterThirtyDays) {
    ScanCandidate c = candidate("cache", ScanCategory::caches, 1'000);
    EXPECT_EQ(present(c).detail, (std::vector<TextRun>{{"Found in cache", TXColor::secondary}}));

    // Three days back counts as recent, so an age run in the review colour comes before the
    // reason. The separator belongs to the second run and keeps the secondary colour.
    c.modifiedAt = (kNow + (-3 * 86'400));
    EXPECT_EQ(present(c).detail, (std::vector<TextRun>{{"Changed 3 days ago", TXColor::review},
                                                       {"  ·  Found in cache", TXColor::secondary}}));
    // 31 days is just past the thirty in the test's name: the wording turns to months and the
    // colour to secondary.
    c.modifiedAt = (kNow + (-31 * 86'400));
    EXPECT_EQ(present(c).detail[0], (TextRun{"Untouched for a month", TXColor::secondary}));
}

TEST(RecommendationRowPresentation, LocationsHideTheHomeFolderOnly) {
    struct Case {
        const char* path;
        const char* shown;
    };
    // "/home/anna/x" begins with the same characters as "/home/ann". A bare prefix match would
    // show "~a/x", so the match has to end at a folder boundary.
    for (const Case& k : {Case{"/home/ann", "~"}, Case{"/home/ann/.cache/app", "~/.cache/app"},
                          Case{"/home/anna/x", "/home/anna/x"}, Case{"/media/data/x.iso", "/media/data/x.iso"}}) {
        ScanCandidate c = candidate("x", ScanCategory::caches, 1);
        c.path = k.path;
        // A single run is expected, so the location replaces the "Found in" reason and is not
        // added to it.
        EXPECT_EQ(present(c, false, true).detail, (std::vector<TextRun>{{k.shown, TXColor::secondary}})) << k.path;
    }
}

TEST(RecommendationRowPresentation, CheckboxStatusAndAccessibilityFollowSafetyAndSelection) {
    ScanCandidate safe = candidate("Xcode cache", ScanCategory::caches, 1'500'000);
    safe.itemCount = 1;
    auto p = present(safe);
    EXPECT_EQ(p.checkboxSymbol, "square");
    EXPECT_TRUE(p.checkboxEnabled);
    EXPECT_EQ(p.status, Status::none);
    EXPECT_EQ(p.selectionAccessibilityLabel, "Add Xcode cache to cleanup, Application caches");
    EXPECT_EQ(p.items, "1 item");
    EXPECT_EQ(p.size, "1.5 MB");
    // The accessibility label says "items" for every count.
    EXPECT_EQ(p.accessibilityLabel,
              "Xcode cache, Found in Xcode cache, Safe to remove, 1.5 MB, 1 items, recovery Trash");
    EXPECT_EQ(p.inspectAccessibilityLabel, "Inspect Xcode cache in Application caches");
    EXPECT_EQ(p.inspectTooltip, "Why is this suggested?");

    // The same candidate with only the selection changed, so the differences in symbol, colour and
    // label come from the selection alone.
    auto selected = present(safe, true);
    EXPECT_EQ(selected.checkboxSymbol, "checkmark.square.fill");
    EXPECT_EQ(selected.checkboxColor, TXColor::accentDeep);
    EXPECT_EQ(selected.selectionAccessibilityLabel, "Remove Xcode cache from cleanup, Application caches");

    // A review candidate gets a badge but can still be ticked. Only the protected one below loses
    // its checkbox.
    auto review = present(candidate("old", ScanCategory::leftovers, 1, SafetyLevel::review));
    EXPECT_EQ(review.status, Status::badge);
    EXPECT_EQ(review.badgeLevel, SafetyLevel::review);
    EXPECT_TRUE(review.checkboxEnabled);

    auto locked = present(candidate("Photos", ScanCategory::largeFiles, 1, SafetyLevel::protected_));
    EXPECT_EQ(locked.checkboxSymbol, "lock.square");
    EXPECT_FALSE(locked.checkboxEnabled);
    EXPECT_EQ(locked.status, Status::badge);
    EXPECT_EQ(locked.selectionAccessibilityLabel, "Review-only Photos in Large personal files");

    // Container storage that cannot move links to its page instead of a badge.
    ScanCandidate docker = candidate("Docker.raw", ScanCategory::largeFiles, 1, SafetyLevel::protected_);
    // Built with the same category, size and safety level as "Photos" above, so the name passed in
    // is all that turns the badge into the link.
    EXPECT_EQ(present(docker).status, Status::manageInContainers);
    EXPECT_EQ(present(docker).manageTitle, "Manage in Containers & VMs");
    // ... but only when it cannot move.
    ScanCandidate movableDocker = candidate("docker desktop cache", ScanCategory::caches, 1);
    // The name mentions docker here as well, but the candidate is safe to move and is treated as
    // an ordinary row.
    EXPECT_EQ(present(movableDocker).status, Status::none);
}

TEST(RecommendationRowPresentation, NamesAndReasonsComeAsOneLine) {
    ScanCandidate c = candidate("two\nlines", ScanCategory::caches, 1);
    // "\r\n" is two characters but must become one space, so the expected text is "why not" with
    // no double gap.
    c.reason = "why\r\nnot";
    auto p = present(c);
    EXPECT_EQ(p.name, "two lines");
    EXPECT_EQ(p.detail[0].text, "why not");
}

}  // namespace
}  // namespace dravik
