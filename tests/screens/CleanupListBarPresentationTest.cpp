/*
 * Checks the title, detail and button states that presentCleanupListBar derives from its inputs.
 * The tests build those inputs from a list of candidates with inputs(), then change one field,
 * such as the pace or a busy flag, and present again, so a changed text can be traced to that
 * field.
 */
#include <gtest/gtest.h>

#include "CleanFixtures.h"
#include "screens/clean/CleanupListBarPresentation.h"

namespace dravik {
namespace {

using test::candidate;

// The sizes are added up before the vector is moved from, after which `selected` can't be relied
// on. Resizing a candidate later leaves selectedSize as it was, so build the inputs again after
// such a change.
CleanupListBarInputs inputs(std::vector<ScanCandidate> selected) {
    CleanupListBarInputs in;
    in.shows = true;
    in.now = test::kNow;
    for (const ScanCandidate& c : selected) in.selectedSize += c.size;
    in.selectedCandidates = std::move(selected);
    return in;
}

TEST(CleanupListBarPresentation, NothingSelectedShowsNoButtons) {
    const auto p = presentCleanupListBar(inputs({}));
    EXPECT_EQ(p.title, "Nothing in cleanup yet");
    EXPECT_EQ(p.detail, "Tick items to add them.");
    EXPECT_FALSE(p.showsButtons);
}

TEST(CleanupListBarPresentation, DetailTellsWhoChoseTheItemsThenWhatTheyBuy) {
    // Two picked by the scan's own rule, two added by the person.
    std::vector<ScanCandidate> selected{
        candidate("picked-1", ScanCategory::caches, 20'000'000'000),
        candidate("picked-2", ScanCategory::logs, 20'000'000'000),
        candidate("added-1", ScanCategory::leftovers, 2'500'000'000, SafetyLevel::review),
        candidate("added-2", ScanCategory::largeFiles, 2'500'000'000, SafetyLevel::review),
    };
    // 20 + 20 + 2.5 + 2.5 GB make the 45 GB of the title.
    auto mixed = presentCleanupListBar(inputs(selected));
    EXPECT_EQ(mixed.title, "45 GB in cleanup");
    EXPECT_EQ(mixed.detail, "2 added by you · 2 picked for you");

    // All picked: the item text, with the room it buys at the pace seen.
    std::vector<ScanCandidate> picked(selected.begin(), selected.begin() + 2);
    // 25 + 20 GB keep the total at 45 GB; the size must change before inputs() adds it up.
    picked[0].size = 25'000'000'000;
    auto in = inputs(picked);
    EXPECT_EQ(presentCleanupListBar(in).detail, "2 items");  // no pace known
    in.runway = DiskRunway{};
    in.runway->paceBytesPerDay = 1'000'000'000;  // 45 GB buy 45 days
    // 45 days are about 6.4 weeks, told as 6.
    EXPECT_EQ(presentCleanupListBar(in).detail, "2 items · About 6 more weeks of room once Trash is emptied");
    in.runway->paceBytesPerDay = 99'999'999;  // too slow a pace to tell
    EXPECT_EQ(presentCleanupListBar(in).detail, "2 items");

    // With no picked item beside it, an added one gets the plain count instead of the split.
    auto one = presentCleanupListBar(inputs({candidate("x", ScanCategory::leftovers, 1, SafetyLevel::review)}));
    EXPECT_EQ(one.detail, "1 item");
}

TEST(CleanupListBarPresentation, MeasuringComesFirstAndReviewWaitsForScansAndMeasurements) {
    auto in = inputs({candidate("a", ScanCategory::caches, 1), candidate("b", ScanCategory::leftovers, 1, SafetyLevel::review)});
    EXPECT_TRUE(presentCleanupListBar(in).reviewEnabled);
    in.isMeasuringPicks = true;
    auto measuring = presentCleanupListBar(in);
    EXPECT_EQ(measuring.detail, "2 items · Measuring what you added…");
    EXPECT_FALSE(measuring.reviewEnabled);
    // Cleared first, so that the scan alone accounts for the disabled review.
    in.isMeasuringPicks = false;
    in.isScanning = true;
    EXPECT_FALSE(presentCleanupListBar(in).reviewEnabled);
    EXPECT_TRUE(presentCleanupListBar(in).showsButtons);
}

}  // namespace
}  // namespace dravik
