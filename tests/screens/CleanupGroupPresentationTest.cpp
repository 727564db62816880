/*
 * Checks how a group's candidates, its section kind, the selected ids and a test for kept items
 * become what the group shows: checkbox, counts, sizes and row layout. The lists narrow step by
 * step: protected items count as things to review rather than clean, and kept or Trash items are
 * not eligible for the group checkbox. The presentation points into the candidate list it is
 * given, so each test keeps that list alive while reading the result.
 */
#include <gtest/gtest.h>

#include "CleanFixtures.h"
#include "screens/clean/CleanupGroupPresentation.h"

namespace dravik {
namespace {

using test::candidate;

// Drops the colours so that a test can compare the wording alone.
std::string joined(const std::vector<TextRun>& runs) {
    std::string s;
    for (const TextRun& r : runs) s += r.text;
    return s;
}

TEST(CleanupGroupPresentation, TheCheckboxCyclesOverEligibleItemsAndAHandTickedTrashItemLeavesItMixed) {
    const std::vector<ScanCandidate> list{
        candidate("old.dmg", ScanCategory::installers, 3'000'000),
        candidate("setup.pkg", ScanCategory::installers, 2'000'000),
    };
    std::vector<ScanCandidate> forgotten{candidate("movie.mov", ScanCategory::largeFiles, 4'000'000),
                                         candidate("in-trash", ScanCategory::trash, 1'000'000)};
    // The intent comes from the first candidate, so its category decides which group the whole
    // list is shown as. The last argument is left empty: nothing is kept.
    const auto present = [](const std::vector<ScanCandidate>& l, const std::set<Uuid>& selected) {
        return presentCleanupGroup(CleanupSectionKind::ready, ReviewIntents::of(l[0].category),
                                   CleanCandidates::refs(l), selected, {});
    };

    auto off = present(list, {});
    ASSERT_TRUE(off.checkbox);
    EXPECT_EQ(off.checkbox->state, CleanupCheckboxState::off);
    EXPECT_TRUE(off.checkbox->clickSelects);
    EXPECT_EQ(off.checkbox->accessibilityLabel, "Add Old installers to cleanup");
    EXPECT_EQ(off.checkbox->tooltip, "Add everything in this group to cleanup");

    // A click on a mixed box selects what is missing rather than clearing, so only a fully ticked
    // group is emptied by a click.
    auto mixed = present(list, {list[0].id});
    EXPECT_EQ(mixed.checkbox->state, CleanupCheckboxState::mixed);
    EXPECT_TRUE(mixed.checkbox->clickSelects);

    auto on = present(list, {list[0].id, list[1].id});
    EXPECT_EQ(on.checkbox->state, CleanupCheckboxState::on);
    EXPECT_FALSE(on.checkbox->clickSelects);
    EXPECT_EQ(on.checkbox->accessibilityLabel, "Remove Old installers from cleanup");
    EXPECT_EQ(on.checkbox->tooltip, "Remove everything in this group from cleanup");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(on.checkbox->look, (CleanupCheckboxLook{"checkmark.square.fill", TXColor::accentDeep}));

    // The Trash item never joins through the group checkbox; ticked by hand
    // it keeps the group mixed after the eligible items were removed.
    auto withTrash = present(forgotten, {forgotten[1].id});
    // No eligible item is selected here, yet the state is mixed and not off, because a selected
    // item outside the eligible ones still counts. With movie.mov ticked as well, every eligible
    // item is selected and the state is on.
    ASSERT_EQ(withTrash.eligible.size(), 1u);
    EXPECT_EQ(withTrash.eligible[0]->displayName, "movie.mov");
    EXPECT_EQ(withTrash.checkbox->state, CleanupCheckboxState::mixed);
    EXPECT_EQ(present(forgotten, {forgotten[0].id, forgotten[1].id}).checkbox->state, CleanupCheckboxState::on);

    // Only Trash and protected items: no checkbox at all.
    std::vector<ScanCandidate> none{candidate("t", ScanCategory::trash, 1),
                                    candidate("p", ScanCategory::largeFiles, 1, SafetyLevel::protected_)};
    EXPECT_FALSE(present(none, {}).checkbox);
}

TEST(CleanupGroupPresentation, KeptAndExcludedItemsAreNotEligible) {
    const std::vector<ScanCandidate> list{candidate("a", ScanCategory::caches, 1), candidate("b", ScanCategory::caches, 1)};
    const std::string keptPath = list[1].path;
    auto p = presentCleanupGroup(CleanupSectionKind::ready, ReviewIntent::freeSpace, CleanCandidates::refs(list), {},
                                 [&](const ScanCandidate& c) { return c.path == keptPath; });
    ASSERT_EQ(p.eligible.size(), 1u);
    EXPECT_EQ(p.eligible[0]->displayName, "a");
    // A kept item leaves the eligible list but is still cleanable, hence 1 against 2.
    EXPECT_EQ(p.cleanable.size(), 2u);
}

TEST(CleanupGroupPresentation, DetailCountsCleanableItemsAndWhatIsLeftToReviewInFinder) {
    struct Case {
        std::vector<ScanCandidate> list;
        std::string detail;
    };
    // A part with a zero count is left out together with its separator. The last case has one
    // cleanable item and two protected ones, whose 2 MB and 1 MB give the 3 MB at the end.
    const std::vector<Case> cases{
        {{candidate("a", ScanCategory::caches, 1'000)}, "1 item"},
        {{candidate("a", ScanCategory::caches, 1'000), candidate("b", ScanCategory::logs, 1'000)}, "2 items"},
        {{candidate("p", ScanCategory::caches, 2'500'000, SafetyLevel::protected_)},
         "1 to review in Files · 2.5 MB"},
        {{candidate("a", ScanCategory::caches, 1'000),
          candidate("p", ScanCategory::caches, 2'000'000, SafetyLevel::protected_),
          candidate("q", ScanCategory::caches, 1'000'000, SafetyLevel::protected_)},
         "1 item · 2 to review in Files · 3 MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presentCleanupGroup(CleanupSectionKind::yourCall, ReviewIntent::freeSpace, CleanCandidates::refs(c.list),
                                      {}, {})
                      .detail,
                  c.detail);
}

TEST(CleanupGroupPresentation, ReadyAndYourCallFigures) {
    // The first argument is the selected size, the second the whole. Nothing or everything
    // selected gives one figure, told apart by colour; a part gives two, as in 2 MB of 5 MB.
    EXPECT_EQ(readySize(0, 5'000'000), (std::vector<TextRun>{{"5 MB", TXColor::secondary}}));
    EXPECT_EQ(readySize(5'000'000, 5'000'000), (std::vector<TextRun>{{"5 MB", TXColor::text}}));
    EXPECT_EQ(readySize(2'000'000, 5'000'000),
              (std::vector<TextRun>{{"2 MB", TXColor::text}, {" of 5 MB", TXColor::secondary}}));

    const std::vector<ScanCandidate> list{candidate("a", ScanCategory::leftovers, 4'000'000, SafetyLevel::review),
                                          candidate("b", ScanCategory::leftovers, 1'000'000, SafetyLevel::review)};
    // A your-call group shows its whole size, 4 MB + 1 MB, and the count text carries the
    // selection: "Review" with nothing ticked, then a number.
    auto review = presentCleanupGroup(CleanupSectionKind::yourCall, ReviewIntent::leftovers,
                                      CleanCandidates::refs(list), {}, {});
    EXPECT_EQ(joined(review.total), "5 MB");
    EXPECT_EQ(review.count, (std::vector<TextRun>{{"Review", TXColor::secondary}}));
    auto ticked = presentCleanupGroup(CleanupSectionKind::yourCall, ReviewIntent::leftovers,
                                      CleanCandidates::refs(list), {list[1].id}, {});
    EXPECT_EQ(ticked.count, (std::vector<TextRun>{{"1 in cleanup", TXColor::accentDeep}}));

    // Nothing cleanable: the count alone.
    const std::vector<ScanCandidate> locked{candidate("p", ScanCategory::leftovers, 9, SafetyLevel::protected_)};
    EXPECT_TRUE(presentCleanupGroup(CleanupSectionKind::yourCall, ReviewIntent::leftovers,
                                    CleanCandidates::refs(locked), {}, {})
                    .total.empty());

    // A ready group's selected size counts every selected candidate of the group.
    auto part = presentCleanupGroup(CleanupSectionKind::ready, ReviewIntent::leftovers, CleanCandidates::refs(list),
                                    {list[1].id}, {});
    // The same list and tick as above, but a ready section puts the selection into the size
    // itself.
    EXPECT_EQ(joined(part.total), "1 MB of 5 MB");
    EXPECT_EQ(part.expansionKey, "ready-Leftovers from deleted apps");
}

TEST(CleanupGroupPresentation, RowsShowLocationOnlyForSeveralItemsSharingOneReason) {
    std::vector<ScanCandidate> same{candidate("a", ScanCategory::caches, 1), candidate("b", ScanCategory::caches, 1)};
    // The candidate helper gives a and b different reasons, which the second list relies on, so
    // here they are made equal by hand.
    same[1].reason = same[0].reason;
    std::vector<ScanCandidate> differing{candidate("a", ScanCategory::caches, 1), candidate("b", ScanCategory::caches, 1)};
    const std::vector<ScanCandidate> single{candidate("a", ScanCategory::caches, 1)};
    const auto shows = [](const std::vector<ScanCandidate>& l) {
        return presentCleanupGroup(CleanupSectionKind::ready, ReviewIntent::freeSpace, CleanCandidates::refs(l), {}, {})
            .rowsShowLocation;
    };
    EXPECT_TRUE(shows(same));
    EXPECT_FALSE(shows(differing));
    // One item trivially shares its reason with itself, yet the location stays hidden: more than
    // one row is needed as well.
    EXPECT_FALSE(shows(single));
}

}  // namespace
}  // namespace dravik
