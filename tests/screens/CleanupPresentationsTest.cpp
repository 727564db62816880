/*
 * Checks how a cleanup's record and its running progress are put into words, figures and buttons.
 * inTrash() and progress() build plain starting values, and the tests vary them in tables whose
 * rows hold the inputs beside the expected results. The completion half covers what takes
 * precedence when a record has been emptied, undone or partly skipped; the activity half covers
 * the texts per activity and the limits of the progress bar.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/SharedFormatters.h"
#include "screens/cleanup/CleanupActivityPresentation.h"
#include "screens/cleanup/CleanupCompletionPresentation.h"

namespace dravik {
namespace {

using Tone = CleanupCompletionPresentation::Tone;
using Action = CleanupCompletionPresentation::Action;

// The id is new on each call while the reason stays the same, so tests tell failures apart by
// name.
CleanupFailure failure(std::string name) { return {Uuid::random(), std::move(name), "It was in use."}; }

// A cleanup whose items can still be undone. `locations` counts the items moved and `files` what
// they held, so 1 and 120 describe one folder with 120 files. The single recovery item stands for
// any number of locations: it just has to be there for undo to be offered.
CleanupRecord inTrash(std::int64_t locations, std::int64_t files) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.movedBytes = 2'500'000'000;
    r.movedLocationCount = locations;
    r.movedItemCount = files;
    r.volumeName = "Computer";
    r.recoveryState = RecoveryState::available;
    r.recoveryItems.push_back({});
    return r;
}

TEST(CleanupCompletionPresentation, WordsEachOutcome) {
    // Sizes go through the shared formatter on both sides, so these tests check the sentences and
    // not how bytes are rounded.
    const std::string moved = SharedFormatters::shared().bytes(2'500'000'000) + " moved to Trash";
    const std::string free = SharedFormatters::shared().bytes(80'000'000'000);
    CleanupRecord plain = inTrash(1, 120);
    CleanupRecord skippedOne = inTrash(3, 3);
    skippedOne.failures = {failure("a")};
    CleanupRecord skippedTwo = inTrash(3, 3);
    skippedTwo.failures = {failure("a"), failure("b")};
    CleanupRecord recoveryFailed = inTrash(3, 3);
    recoveryFailed.recoveryState = RecoveryState::partial;
    recoveryFailed.recoveryFailures = {failure("c")};
    // Restored, yet with two items that couldn't go back: the outcome stays "undone" and the
    // detail counts the two.
    CleanupRecord undone = inTrash(2, 2);
    undone.recoveryState = RecoveryState::restored;
    undone.recoveryFailures = {failure("c"), failure("d")};
    CleanupRecord undoneClean = inTrash(2, 2);
    undoneClean.recoveryState = RecoveryState::restored;
    // Still has its recovery item, so the state alone has to take the undo button away.
    CleanupRecord gone = inTrash(3, 3);
    gone.recoveryState = RecoveryState::unavailable;
    // The reverse of `gone`: the state says available, but with no recovery item there is nothing
    // to undo.
    CleanupRecord noItems = inTrash(3, 3);
    noItems.recoveryItems.clear();

    // The record, trash, freeSpace and extraRoom fields are passed to the constructor; those from
    // `tone` on are what should come out. Rows are filled by position, so a new field needs a
    // value in each row.
    struct Row {
        const char* name;
        CleanupRecord record;
        std::optional<TrashEmptyingResult> trash;
        std::optional<CleanupCompletionPresentation::FreeSpace> freeSpace;
        std::optional<std::string> extraRoom;
        Tone tone;
        std::string title;
        std::string detail;
        std::vector<std::string> facts;
        std::vector<Action> actions;
        std::size_t problems;
        std::string problemsLabel;
    };
    // An emptied Trash outranks the rest: its row has a skipped item, yet shows no facts, actions
    // or problems. A restored record comes out as undone even with a cancelled emptying beside it.
    // Otherwise a skipped item or a recovery failure makes the tone partial. The file count is a
    // fact of its own when it differs from the locations, so 1 and 120 give "1 item" and "120
    // files", while 4 and 4 give just "4 items". "ignored" marks room text that must not appear.
    const std::vector<Row> rows{
        {"one location holding 120 files", plain, std::nullopt, std::nullopt, "About 3 more days", Tone::done, moved,
         "Empty Trash to get the space back. You can undo until then.",
         {"1 item", "120 files", "Computer", "About 3 more days"}, {Action::emptyTrash, Action::undo}, 0,
         "Show what didn\u2019t come back"},
        {"as many locations as files", inTrash(4, 4), std::nullopt, std::nullopt, std::nullopt, Tone::done, moved,
         "Empty Trash to get the space back. You can undo until then.", {"4 items", "Computer"},
         {Action::emptyTrash, Action::undo}, 0, "Show what didn\u2019t come back"},
        {"emptied, with free space", skippedOne, TrashEmptyingResult::emptied(),
         CleanupCompletionPresentation::FreeSpace{"Computer", 80'000'000'000}, "ignored", Tone::done,
         "Trash emptied", "Computer has " + free + " free. These items can\u2019t be restored now.", {}, {}, 0,
         ""},
        {"emptied, no free space", plain, TrashEmptyingResult::emptied(), std::nullopt, std::nullopt, Tone::done,
         "Trash emptied", "These items can\u2019t be restored now.", {}, {}, 0, ""},
        {"undone with two failures", undone, TrashEmptyingResult::cancelled(), std::nullopt, "ignored",
         Tone::restored, "Cleanup undone", "2 items couldn\u2019t go back. The rest is where it was.", {}, {}, 2,
         "Show what didn\u2019t come back"},
        {"undone cleanly", undoneClean, std::nullopt, std::nullopt, std::nullopt, Tone::restored, "Cleanup undone",
         "Everything is back where it was.", {}, {}, 0, "Show what didn\u2019t come back"},
        {"one skipped", skippedOne, std::nullopt, std::nullopt, std::nullopt, Tone::partial, moved,
         "1 item stayed where it was. Empty Trash to get the rest back.", {"3 items", "Computer"},
         {Action::emptyTrash, Action::undo}, 1, "Show what was skipped"},
        {"two skipped, emptying failed", skippedTwo, TrashEmptyingResult::failed("no"), std::nullopt, std::nullopt,
         Tone::partial, moved, "2 items stayed where they were. Empty Trash to get the rest back.",
         {"3 items", "Computer"}, {Action::emptyTrash, Action::undo}, 2, "Show what was skipped"},
        {"recovery failures only", recoveryFailed, std::nullopt, std::nullopt, std::nullopt, Tone::partial, moved,
         "Empty Trash to get the space back. You can undo until then.", {"3 items", "Computer"},
         {Action::emptyTrash, Action::undo}, 1, "Show what didn\u2019t come back"},
        {"cancelled emptying", plain, TrashEmptyingResult::cancelled(), std::nullopt, std::nullopt, Tone::done, moved,
         "Empty Trash was cancelled. You can still undo.", {"1 item", "120 files", "Computer"},
         {Action::emptyTrash, Action::undo}, 0, "Show what didn\u2019t come back"},
        {"items left in the Trash", plain, TrashEmptyingResult::remainingItems(), std::nullopt, std::nullopt,
         Tone::done, moved, "Some items are still in Trash. Check the Trash in Files.", {"1 item", "120 files", "Computer"},
         {Action::emptyTrash, Action::undo}, 0, "Show what didn\u2019t come back"},
        {"recovery unavailable", gone, std::nullopt, std::nullopt, std::nullopt, Tone::done, moved,
         "Empty Trash to get the space back. You can undo until then.", {"3 items", "Computer"},
         {Action::emptyTrash}, 0, "Show what didn\u2019t come back"},
        {"no recovery items", noItems, std::nullopt, std::nullopt, std::nullopt, Tone::done, moved,
         "Empty Trash to get the space back. You can undo until then.", {"3 items", "Computer"},
         {Action::emptyTrash}, 0, "Show what didn\u2019t come back"},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since the checks below share their lines between
        // rows.
        SCOPED_TRACE(row.name);
        const CleanupCompletionPresentation p(row.record, row.trash, row.freeSpace, row.extraRoom);
        EXPECT_EQ(p.tone, row.tone);
        EXPECT_EQ(p.title, row.title);
        EXPECT_EQ(p.detail, row.detail);
        EXPECT_EQ(p.facts, row.facts);
        EXPECT_EQ(p.actions, row.actions);
        // Both kinds of failure count: two skipped items give 2, and so do two that couldn't go
        // back.
        EXPECT_EQ(p.problems.size(), row.problems);
        // Skipped items decide the label; without them it speaks of what didn't come back, even at
        // 0 problems. The label alone therefore doesn't say that there is something to show.
        EXPECT_EQ(p.problemsLabel, row.problemsLabel);
    }
}

TEST(CleanupCompletionPresentation, ListsFailuresBeforeRecoveryFailures) {
    CleanupRecord r = inTrash(3, 3);
    r.failures = {failure("skipped")};
    r.recoveryFailures = {failure("not back")};
    const CleanupCompletionPresentation p(r, std::nullopt, std::nullopt, std::nullopt);
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(p.problems.size(), 2u);
    EXPECT_EQ(p.problems[0].displayName, "skipped");
    EXPECT_EQ(p.problems[1].displayName, "not back");
    EXPECT_EQ(p, CleanupCompletionPresentation(r, std::nullopt, std::nullopt, std::nullopt));
    // The room text alone must make two presentations unequal, or a comparison would miss that
    // change.
    EXPECT_NE(p, CleanupCompletionPresentation(r, std::nullopt, std::nullopt, "About 2 more days"));
}

// Items come first and bytes second, each as done and total; with four integers in a row a swapped
// pair would still compile.
CleanupProgressState progress(std::int64_t done, std::int64_t total, std::int64_t moved, std::int64_t totalBytes,
                              std::int64_t skipped = 0) {
    CleanupProgressState p;
    p.completedPlanItems = done;
    p.totalPlanItems = total;
    p.movedBytes = moved;
    p.totalBytes = totalBytes;
    p.skippedCount = skipped;
    return p;
}

TEST(CleanupActivityPresentation, TitlesNotesAndButtonsByActivity) {
    // A missing note is nullopt, not an empty text, and the comparison below tells the two apart.
    struct Row {
        CleanupActivity activity;
        std::string title;
        std::optional<std::string> note;
        std::string button;
    };
    const std::vector<Row> rows{
        {CleanupActivity::idle, "Moving to Trash\u2026", std::nullopt, "Stop after this item"},
        {CleanupActivity::preparing, "Moving to Trash\u2026", std::nullopt, "Stop after this item"},
        {CleanupActivity::executing, "Moving to Trash\u2026", std::nullopt, "Stop after this item"},
        {CleanupActivity::restoring, "Putting items back\u2026", std::nullopt, "Stop restoring"},
        {CleanupActivity::purging, "Removing expired items\u2026", "Only items Maintain Mode put in Trash.", "Stop"},
        {CleanupActivity::emptyingTrash, "Emptying Trash\u2026", "Files may ask you to confirm.", "Show Files"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title + row.button);
        // Progress figures belong to moving only, even when a progress state is at hand.
        const CleanupActivityPresentation p(row.activity, progress(1, 2, 10, 20, 1));
        EXPECT_EQ(p.title, row.title);
        EXPECT_EQ(p.note, row.note);
        EXPECT_EQ(p.button, row.button);
        // The same progress goes to each activity, so executing is the one row where figures may
        // appear.
        EXPECT_EQ(p.fraction.has_value(), row.activity == CleanupActivity::executing);
        EXPECT_EQ(p.counts.has_value(), row.activity == CleanupActivity::executing);
    }
    // Executing without a progress state still has a title and button, but none of the four
    // figures.
    const CleanupActivityPresentation bare(CleanupActivity::executing, std::nullopt);
    EXPECT_FALSE(bare.fraction || bare.counts || bare.moved || bare.skipped);
}

// The bar shows the larger of the item share and the byte share, kept between 0 and 1. With 2 of
// 10 items and 800 of 1000 bytes, 0.2 loses to 0.8; with 5 of 10 and 100 of 1000, 0.5 beats 0.1.
TEST(CleanupActivityPresentation, FractionStaysWithinTheBar) {
    struct Row {
        const char* name;
        CleanupProgressState state;
        double fraction;
    };
    // A byte total of 0 leaves the items to decide, so 5 of 10 gives 0.5 whatever was moved.
    // Without planned items the result is 0, even at 100 of 100 bytes. 12 of 10 items would be 1.2
    // and is cut to 1, and -3 of 10 is raised to 0.
    const std::vector<Row> rows{
        {"no planned items", progress(3, 0, 100, 100), 0},
        {"negative planned items", progress(3, -4, 100, 100), 0},
        {"bytes lead items", progress(2, 10, 800, 1000), 0.8},
        {"items lead bytes", progress(5, 10, 100, 1000), 0.5},
        {"no byte total", progress(5, 10, 900, 0), 0.5},
        {"more items than planned, no byte total", progress(12, 10, 0, 0), 1},
        {"more bytes than planned", progress(1, 10, 5000, 1000), 1},
        {"negative moved bytes", progress(2, 10, -50, 1000), 0.2},
        {"negative completed", progress(-3, 10, 0, 0), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CleanupActivityPresentation p(CleanupActivity::executing, row.state);
        // The checks below read the value, so a missing fraction has to end the test here.
        ASSERT_TRUE(p.fraction);
        // Dividing 0 by 0 gives NaN, which the rows with zero totals would bring out; this check
        // names that cause plainly.
        EXPECT_FALSE(std::isnan(*p.fraction));
        EXPECT_DOUBLE_EQ(*p.fraction, row.fraction);
    }
}

TEST(CleanupActivityPresentation, GroupsCountsAndNamesSkips) {
    const CleanupActivityPresentation p(CleanupActivity::executing, progress(1204, 5000, 3'000'000, 0, 1203));
    // These fields are optional, and an empty one never equals a text, so each line also checks
    // that the value is there.
    EXPECT_EQ(p.counts, "1,204 of 5,000 items");
    // The moved amount is shown although the byte total is 0; just the fraction needs a total.
    EXPECT_EQ(p.moved, SharedFormatters::shared().bytes(3'000'000));
    EXPECT_EQ(p.skipped, "1,203 skipped");
    // With nothing skipped the text is absent, rather than "0 skipped".
    EXPECT_FALSE(CleanupActivityPresentation(CleanupActivity::executing, progress(1, 2, 0, 0)).skipped);
}

}  // namespace
}  // namespace dravik
