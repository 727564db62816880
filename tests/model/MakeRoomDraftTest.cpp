/*
 * Checks the draft behind making room: a goal in gigabytes, three sets of item choices, and the
 * handover from a finished scan. Item choices move ids between the sets, and an omitted id may
 * never be in one of the other two. Changing the goal clears the planned items but keeps the
 * omitted ones. Taking in a finished snapshot clears all choices and says whether a plan should be
 * rebuilt, which needs a search requested beforehand. Each snapshot counts once, until a reset
 * forgets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "model/MakeRoomDraft.h"

namespace dravik {
namespace {

// Puts the number in the last byte and leaves the rest zero, so ids are distinct for numbers from
// 0 to 255.
Uuid idNumber(int n) {
    Uuid::Bytes bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    return Uuid(bytes);
}

ScanCandidate item(int n) {
    ScanCandidate c;
    c.id = idNumber(n);
    c.path = "/data/item " + std::to_string(n);
    return c;
}

// Snapshot ids start above 100 to stay apart from the small item numbers: snapshot 2 gets id 102.
// The start is set 30 seconds before completion.
ScanSnapshot finished(int n, ScanStatus status, Date completedAt) {
    ScanSnapshot s;
    s.id = idNumber(100 + n);
    s.status = status;
    s.completedAt = completedAt;
    s.startedAt = completedAt - 30;
    return s;
}

// Only omission excludes the other sets; an id may be both added and included, as item 3 is below.
bool keepsInvariant(const MakeRoomDraft& draft) {
    return std::ranges::none_of(*draft.omittedCandidateIDs(), [&](const Uuid& id) {
        return draft.addedReviewCandidateIDs()->contains(id) || draft.includedSafeCandidateIDs()->contains(id);
    });
}

void expectInitialValues(const MakeRoomDraft& draft) {
    EXPECT_EQ(*draft.targetGigabytes(), 5);
    EXPECT_EQ(*draft.targetGigabyteInput(), "5");
    EXPECT_TRUE(draft.addedReviewCandidateIDs()->empty());
    EXPECT_TRUE(draft.includedSafeCandidateIDs()->empty());
    EXPECT_TRUE(draft.omittedCandidateIDs()->empty());
    EXPECT_EQ(*draft.lastSuggestedReviewCount(), std::nullopt);
    EXPECT_FALSE(*draft.shouldBuildDraftAfterAggressiveSearch());
    EXPECT_EQ(*draft.visibleReviewLimit(), 10);
    EXPECT_EQ(draft.consumedSnapshotID(), std::nullopt);
}

// The steps share one draft, so each expectation builds on the steps before it and their order
// matters.
TEST(MakeRoomDraft, ItemChoicesNeverLeaveAnIdBothOmittedAndPlanned) {
    MakeRoomDraft draft;
    expectInitialValues(draft);

    // Observers of any of the three sets must never see the invariant broken.
    int notifications = 0;
    std::vector<Observation> observations;
    // Runs at each notification, thus possibly between two changes of one step. Including item 1
    // again must take it out of the omitted set before it joins the included one, or an observer
    // would see it in both.
    const auto check = [&](const std::set<Uuid>&) {
        ++notifications;
        EXPECT_TRUE(keepsInvariant(draft));
    };
    observations.push_back(draft.addedReviewCandidateIDs().observe(check));
    observations.push_back(draft.includedSafeCandidateIDs().observe(check));
    observations.push_back(draft.omittedCandidateIDs().observe(check));

    struct Step {
        std::string name;
        std::function<void()> run;
        std::set<int> added, included, omitted;
    };
    const std::vector<Step> steps = {
        {"add 1", [&] { draft.addReviewCandidate(item(1)); }, {1}, {}, {}},
        {"include 2", [&] { draft.includeSafeCandidate(item(2)); }, {1}, {2}, {}},
        {"add and include 3",
         [&] {
             draft.addReviewCandidate(item(3));
             draft.includeSafeCandidate(item(3));
         },
         {1, 3},
         {2, 3},
         {}},
        {"omit 1", [&] { draft.omitCandidate(item(1)); }, {3}, {2, 3}, {1}},
        {"omit 3", [&] { draft.omitCandidate(item(3)); }, {}, {2}, {1, 3}},
        {"include 1 back", [&] { draft.includeSafeCandidate(item(1)); }, {}, {1, 2}, {3}},
        {"add 3 back", [&] { draft.addReviewCandidate(item(3)); }, {3}, {1, 2}, {}},
        {"omit 4, never chosen", [&] { draft.omitCandidate(item(4)); }, {3}, {1, 2}, {4}},
        {"stage 4 and 5",
         [&] {
             // Item 4 was omitted one step earlier, so staging must bring it back. Item 3 stays,
             // because staging adds to the set and doesn't replace it.
             draft.stageReviewCandidateIDs({idNumber(4), idNumber(5)});
         },
         {3, 4, 5},
         {1, 2},
         {}},
        {"omit 2", [&] { draft.omitCandidate(item(2)); }, {3, 4, 5}, {1}, {2}},
        {"reset the choices", [&] { draft.resetChoices(); }, {}, {}, {}},
    };
    const auto idsOf = [](const std::set<int>& numbers) {
        std::set<Uuid> ids;
        for (int n : numbers) ids.insert(idNumber(n));
        return ids;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(*draft.addedReviewCandidateIDs(), idsOf(step.added));
        EXPECT_EQ(*draft.includedSafeCandidateIDs(), idsOf(step.included));
        EXPECT_EQ(*draft.omittedCandidateIDs(), idsOf(step.omitted));
    }
    // Without a single notification the checks in the observers would never have run and the test
    // would prove nothing about them.
    EXPECT_GT(notifications, 0);
}

TEST(MakeRoomDraft, EveryItemChoiceForgetsTheSuggestionCount) {
    const std::vector<std::function<void(MakeRoomDraft&)>> choices = {
        [](MakeRoomDraft& d) { d.omitCandidate(item(1)); },
        [](MakeRoomDraft& d) { d.addReviewCandidate(item(1)); },
        [](MakeRoomDraft& d) { d.includeSafeCandidate(item(1)); },
    };
    for (const auto& choose : choices) {
        MakeRoomDraft draft;
        // The first choice settles the sets, so the second one can be seen to clear the count
        // without changing them.
        choose(draft);
        draft.setLastSuggestedReviewCount(4);
        choose(draft);  // the sets do not change this time
        EXPECT_EQ(*draft.lastSuggestedReviewCount(), std::nullopt);
    }
}

TEST(MakeRoomDraft, ApplyingAGoalRewritesTheTextAndForgetsPlannedItemsOnlyWhenItChanges) {
    MakeRoomDraft draft;
    draft.setTargetGigabyteInput("12");
    // The goal already is 5, so nothing changes and the result is false, yet the typed "12" is
    // rewritten to "5".
    EXPECT_FALSE(draft.applyTarget(5));
    EXPECT_EQ(*draft.targetGigabyteInput(), "5");

    draft.addReviewCandidate(item(1));
    draft.includeSafeCandidate(item(2));
    draft.omitCandidate(item(3));
    draft.setVisibleReviewLimit(30);
    draft.setLastSuggestedReviewCount(2);
    EXPECT_FALSE(draft.applyTarget(5));
    EXPECT_EQ(draft.addedReviewCandidateIDs()->size(), 1U);
    EXPECT_EQ(*draft.lastSuggestedReviewCount(), 2);

    // A different goal returns true and drops the added and included items and the suggestion
    // count. The omitted item and the limit of 30 survive.
    EXPECT_TRUE(draft.applyTarget(20));
    EXPECT_EQ(*draft.targetGigabytes(), 20);
    EXPECT_EQ(*draft.targetGigabyteInput(), "20");
    EXPECT_TRUE(draft.addedReviewCandidateIDs()->empty());
    EXPECT_TRUE(draft.includedSafeCandidateIDs()->empty());
    EXPECT_EQ(*draft.omittedCandidateIDs(), std::set<Uuid>{idNumber(3)});
    EXPECT_EQ(*draft.visibleReviewLimit(), 30);
    EXPECT_EQ(*draft.lastSuggestedReviewCount(), std::nullopt);

    EXPECT_TRUE(draft.applyTarget(-7));  // the caller clamps; any value is taken
    EXPECT_EQ(*draft.targetGigabyteInput(), "-7");
}

class MakeRoomDraftSnapshots : public ::testing::Test {
protected:
    // Choices that taking in a new snapshot must clear.
    void choose() {
        draft.addReviewCandidate(item(1));
        draft.includeSafeCandidate(item(2));
        draft.omitCandidate(item(3));
        draft.setVisibleReviewLimit(20);
        draft.setLastSuggestedReviewCount(3);
    }
    // True as soon as one of the five values differs from its default. A false result therefore
    // proves that all were cleared, while a true one shows only that something is left.
    bool hasChoices() const {
        return !draft.addedReviewCandidateIDs()->empty() || !draft.includedSafeCandidateIDs()->empty() ||
               !draft.omittedCandidateIDs()->empty() || *draft.visibleReviewLimit() != 10 ||
               draft.lastSuggestedReviewCount()->has_value();
    }

    test::ManualClock clock;
    MakeRoomDraft draft;
};

// The age limit includes its boundary: 86,400 seconds still rebuilds, 86,401 doesn't. A completion
// time in the future counts as recent. Whatever the result, the snapshot is taken in, the choices
// are cleared and the search request is used up.
TEST_F(MakeRoomDraftSnapshots, RebuildsOnlyAfterARequestedSearchThatFinishedWithinADay) {
    struct Case {
        std::string name;
        ScanStatus status;
        bool searchRequested;
        double ageSeconds;
        bool rebuild;
    };
    const std::vector<Case> cases = {
        {"ready, a day old", ScanStatus::ready, true, 86'400, true},
        {"partial", ScanStatus::partial, true, 60, true},
        {"cancelled", ScanStatus::cancelled, true, 60, true},
        {"completed in the future", ScanStatus::ready, true, -600, true},
        {"a second older than a day", ScanStatus::ready, true, 86'401, false},
        {"failed", ScanStatus::failed, true, 60, false},
        {"never scanned", ScanStatus::neverScanned, true, 60, false},
        {"no search requested", ScanStatus::ready, false, 60, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose();
        draft.setShouldBuildDraftAfterAggressiveSearch(c.searchRequested);
        // All cases share one draft, so each needs a new id; a repeated one would be ignored as
        // already taken in.
        const ScanSnapshot snapshot = finished(++n, c.status, clock.now() - c.ageSeconds);
        EXPECT_EQ(draft.consumeSnapshot(snapshot, clock.now()), c.rebuild);
        EXPECT_FALSE(*draft.shouldBuildDraftAfterAggressiveSearch());
        EXPECT_FALSE(hasChoices());
        EXPECT_EQ(draft.consumedSnapshotID(), snapshot.id);
    }
}

TEST_F(MakeRoomDraftSnapshots, TakesInEachFinishedSnapshotOnce) {
    const ScanSnapshot running = finished(1, ScanStatus::scanning, clock.now());
    choose();
    draft.setShouldBuildDraftAfterAggressiveSearch(true);
    // A scan still running changes nothing, and the search request stays open for the snapshot
    // that follows.
    EXPECT_FALSE(draft.consumeSnapshot(running, clock.now()));
    EXPECT_TRUE(hasChoices());
    EXPECT_TRUE(*draft.shouldBuildDraftAfterAggressiveSearch());
    EXPECT_EQ(draft.consumedSnapshotID(), std::nullopt);

    const ScanSnapshot done = finished(2, ScanStatus::ready, clock.now());
    EXPECT_TRUE(draft.consumeSnapshot(done, clock.now()));
    choose();
    draft.setShouldBuildDraftAfterAggressiveSearch(true);
    // One minute keeps the snapshot well within a day, so its age can't be why it is ignored the
    // second time.
    clock.advance(60);
    EXPECT_FALSE(draft.consumeSnapshot(done, clock.now()));  // the same one again
    EXPECT_TRUE(hasChoices());
    EXPECT_TRUE(*draft.shouldBuildDraftAfterAggressiveSearch());

    draft.applyTarget(40);
    // Goes further than clearing choices: the goal returns from 40 to 5, the search request is
    // dropped and the last snapshot id is forgotten.
    draft.reset();
    EXPECT_FALSE(hasChoices());
    EXPECT_EQ(*draft.targetGigabytes(), 5);
    EXPECT_EQ(*draft.targetGigabyteInput(), "5");
    EXPECT_FALSE(*draft.shouldBuildDraftAfterAggressiveSearch());
    EXPECT_EQ(draft.consumedSnapshotID(), std::nullopt);

    // Forgotten by the reset, so it is taken in again and clears new choices.
    choose();
    // False because the reset dropped the search request, although the snapshot is taken in and
    // clears the choices.
    EXPECT_FALSE(draft.consumeSnapshot(done, clock.now()));
    EXPECT_FALSE(hasChoices());
    EXPECT_EQ(draft.consumedSnapshotID(), done.id);
}

}  // namespace
}  // namespace dravik
