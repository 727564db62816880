/*
 * Feeds hand-made checkpoints to StorageStoryAnalysis and checks which of them it pairs for
 * comparison. Checkpoints are sorted first; capacity points are then thinned and limited to the
 * newest volume, while domain and folder comparisons work on maps. Two kinds of lookup recur: the
 * "Since" methods compare the newest map with one at or before a date, and the "EndingAt" methods
 * compare the last map up to a date with an earlier one. They differ in what they skip and when
 * they give up, and much of the test data exists to show that difference.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StoryFixtures.h"
#include "storage/StorageStoryAnalysis.h"

namespace dravik {
namespace {

using test::ids;
using test::kGB;
using test::kHour;
using test::kMiB;
using test::map;
using test::point;
using Source = StorageStorySource;
using Strings = std::vector<std::string>;

constexpr double kDay = 86'400;
constexpr std::int64_t kUsed = 500 * kGB;

TEST(StorageStoryAnalysis, SortsByDateThenIdInByteOrder) {
    // The three points at second 0 come before the two at second 10. Within a date, ids sort by
    // their bytes: "A" is 0x41, "z" is 0x7A and the accented letter starts with 0xC3, so it
    // follows "z" where a language-aware sort would put it earlier.
    const StorageStoryAnalysis analysis({point("b", 10, kUsed), point("\xC3\xA9", 0, kUsed), point("z", 0, kUsed),
                                         point("a", 10, kUsed), point("A", 0, kUsed)});
    EXPECT_EQ(ids(analysis.checkpoints()), (Strings{"A", "z", "\xC3\xA9", "a", "b"}));
}

TEST(StorageStoryAnalysis, NearIdenticalReadingsCountOnceByTheirLatestPoint) {
    // Free space falls 10 MB at each reading; runs are measured from their first point.
    const auto readings = [](std::vector<double> seconds) {
        std::vector<StorageStoryCheckpoint> out;
        std::int64_t used = kUsed;
        // The sum is updated inside the call, so the first reading is already 10 MB above kUsed
        // and each later one adds 10 MB more.
        for (double s : seconds) out.push_back(point("r" + std::to_string(int(s)), s, used += 10'000'000));
        return out;
    };
    // Points that outlive their analysis keep its list.
    const auto points = StorageStoryAnalysis(readings({0, 300, 500, 700})).currentCapacityPoints();
    // The run starts at second 0 and takes in 300 and 500, and its latest point, r500, stands for
    // it. Second 700 is just 200 seconds after r500 but too far from the run's start, so it begins
    // a new run. Free space moved 30 MB in all, below the 64 MiB limit, so it is time that splits
    // them.
    EXPECT_EQ(ids(points), (Strings{"r500", "r700"}));

    // A point of another source merges for up to half a day.
    for (const auto& [hours, expected] : {std::pair{5.0, Strings{"map"}}, std::pair{13.0, Strings{"scan", "map"}}}) {
        // The 60 MiB change stays under the 64 MiB limit in both cases, leaving the time between
        // the sources to decide: 5 hours merge into the later point, 13 hours do not.
        const StorageStoryAnalysis analysis({point("scan", 0, kUsed, Source::cleanupScan),
                                             point("map", hours * kHour, kUsed + 60 * kMiB, Source::diskMap)});
        EXPECT_EQ(ids(analysis.currentCapacityPoints()), expected) << hours;
    }

    // A run ends where free space moved more than 64 MiB, however soon.
    const StorageStoryAnalysis moved({point("a", 0, kUsed), point("b", 10, kUsed + 65 * kMiB)});
    EXPECT_EQ(ids(moved.currentCapacityPoints()), (Strings{"a", "b"}));
}

TEST(StorageStoryAnalysis, CapacityPointsFollowTheNewestVolumeAtItsCurrentSize) {
    const std::int64_t total = test::kStoryTotal;
    // The newest point sets both the volume and the size that the others must match. A total 64
    // MiB away still counts as the same size, 100 MiB away does not, and the point on vol-B is
    // dropped although its size fits.
    const StorageStoryAnalysis analysis({
        point("resized", 0, kUsed, Source::capacityReading, total + 100 * kMiB),
        point("near", kDay, kUsed, Source::capacityReading, total + 64 * kMiB),
        point("other volume", 2 * kDay, kUsed, Source::capacityReading, total, "vol-B"),
        point("newest", 3 * kDay, kUsed + 2 * kGB),
    });
    EXPECT_EQ(ids(analysis.currentCapacityPoints()), (Strings{"near", "newest"}));
    const auto comparison = analysis.capacityComparison();
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->older.id, "near");
    EXPECT_EQ(comparison->newer.id, "newest");
    EXPECT_FALSE(comparison->acrossCountingChanges);

    // A comparison needs two points, so a single point or an empty analysis gives none.
    EXPECT_FALSE(StorageStoryAnalysis({point("only", 0, kUsed)}).capacityComparison());
    EXPECT_FALSE(StorageStoryAnalysis().capacityComparison());
    // A newest point of no size has no capacity history at all.
    EXPECT_TRUE(StorageStoryAnalysis({point("a", 0, kUsed), point("b", kDay, 0, Source::capacityReading, 0)})
                    .currentCapacityPoints()
                    .empty());
}

TEST(StorageStoryAnalysis, DomainComparisonsPairMapsOfOneAccessLevel) {
    const StorageStoryAnalysis analysis({
        map("full 12", {.seconds = 1 * kDay, .scannerRevision = 12}),
        map("limited", {.seconds = 2 * kDay, .accessLevel = DiskMapAccessLevel::limited}),
        map("other volume", {.seconds = 2.5 * kDay, .volume = "vol-B"}),
        map("full 13", {.seconds = 3 * kDay}),
    });
    // The earliest map is a day after the start, so there is nothing at or before this date to
    // compare with.
    EXPECT_FALSE(analysis.domainComparisonSince(test::kStoryStart));
    EXPECT_FALSE(analysis.domainComparisonSince(test::kStoryStart + 4 * kDay));  // only the newest itself
    // Passes over the limited map and the other volume, across a revision change.
    const auto since = analysis.domainComparisonSince(test::kStoryStart + 2.7 * kDay);
    // Going back from day 2.7, the search meets the other volume at 2.5 and the limited map at 2,
    // and settles on "full 12" at day 1. The differing scanner revisions are allowed here but
    // flagged in acrossCountingChanges.
    ASSERT_TRUE(since);
    EXPECT_EQ(since->older.id, "full 12");
    EXPECT_EQ(since->newer.id, "full 13");
    EXPECT_TRUE(since->acrossCountingChanges);
    // A step is never taken across revisions.
    EXPECT_FALSE(analysis.domainComparisonEndingAt(Date::distantFuture()));
    // Stays false although a "Since" comparison was just found, because that one crosses revisions
    // and no step is available.
    EXPECT_FALSE(analysis.hasMapComparison());

    const StorageStoryAnalysis steps({
        map("one", {.seconds = 1 * kDay}),
        map("two", {.seconds = 2 * kDay}),
        map("three", {.seconds = 3 * kDay, .mappedBytes = 200 * kGB}),  // coverage moved
    });
    // The last map up to day 2.5 is "two", so the step runs from "one" to "two" and the later
    // "three" plays no part.
    const auto step = steps.domainComparisonEndingAt(test::kStoryStart + 2.5 * kDay);
    ASSERT_TRUE(step);
    EXPECT_EQ(ids(std::vector{step->older, step->newer}), (Strings{"one", "two"}));
    EXPECT_FALSE(step->acrossCountingChanges);
    // The newest step's domains do not compare, and no earlier map is tried.
    EXPECT_FALSE(steps.domainComparisonEndingAt(Date::distantFuture()));
    // No map exists yet at this date, so there is no step to end there.
    EXPECT_FALSE(steps.domainComparisonEndingAt(test::kStoryStart + 0.5 * kDay));
}

TEST(StorageStoryAnalysis, FolderComparisonsPairComparableDetailedMaps) {
    // This map has no saved-folders flag but carries its folder tree in memory, which is enough to
    // count as detailed. "treeless" has neither, and "not saved" is explicitly marked as without
    // folders, so both are left out of detailedMaps().
    auto held = map("held", {.seconds = 0.5 * kDay, .foldersSaved = std::nullopt});
    held.folders = test::folder("/", 450 * kGB);
    const StorageStoryAnalysis analysis({
        held,
        map("13", {.seconds = 1 * kDay}),
        map("treeless", {.seconds = 1.5 * kDay, .foldersSaved = std::nullopt}),
        map("not saved", {.seconds = 1.6 * kDay, .foldersSaved = false}),
        map("12", {.seconds = 2 * kDay, .scannerRevision = 12}),
        map("13 resized", {.seconds = 2.5 * kDay, .total = test::kStoryTotal + 65 * kMiB}),
        map("newest", {.seconds = 3 * kDay}),
    });
    EXPECT_EQ(ids(analysis.detailedMaps()), (Strings{"held", "13", "12", "13 resized", "newest"}));

    // The first map at or before the date decides, even when an older one would compare.
    EXPECT_FALSE(analysis.folderComparisonSince(test::kStoryStart + 2.2 * kDay));
    // Day 2.7 picks "13 resized", whose total is 65 MiB off, just beyond the tolerance. The check
    // above it picks "12", which fails on its revision. Day 4 picks the newest map itself, and the
    // start date precedes all maps.
    EXPECT_FALSE(analysis.folderComparisonSince(test::kStoryStart + 2.7 * kDay));
    EXPECT_FALSE(analysis.folderComparisonSince(test::kStoryStart + 4 * kDay));
    EXPECT_FALSE(analysis.folderComparisonSince(test::kStoryStart));
    // The two maps at days 1.5 and 1.6 have no folders and are not candidates, so the search
    // reaches "13" at day 1.
    const auto since = analysis.folderComparisonSince(test::kStoryStart + 1.9 * kDay);
    ASSERT_TRUE(since);
    EXPECT_EQ(ids(std::vector{since->older, since->newer}), (Strings{"13", "newest"}));

    // A step passes over maps that do not compare.
    const auto step = analysis.folderComparisonEndingAt(Date::distantFuture());
    ASSERT_TRUE(step);
    // From "newest" the search goes back past "13 resized" and "12" to "13". "Since" would have
    // given up at the first of these, while a step keeps looking.
    EXPECT_EQ(ids(std::vector{step->older, step->newer}), (Strings{"13", "newest"}));
    EXPECT_TRUE(analysis.hasMapComparison());
    // A map exactly on the date is included, so "13" at day 1 is the newer side and "held" at day
    // 0.5 the older.
    const auto first = analysis.folderComparisonEndingAt(test::kStoryStart + kDay);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->older, held);
    // Just "held" exists by this date, and a step needs an earlier map as well.
    EXPECT_FALSE(analysis.folderComparisonEndingAt(test::kStoryStart + 0.7 * kDay));
}

TEST(StorageStoryAnalysis, UsedChangeNeedsOrderOneVolumeAndABillionBytes) {
    const auto after = point("after", 0, kUsed);
    struct Case {
        StorageStoryCheckpoint until;
        std::optional<std::int64_t> change;
    };
    // The limit is inclusive and applies in both directions: 999,999,999 bytes give no change, a
    // full billion more or less is reported with its sign. The last three rows move 2 GB, so their
    // empty results come from time, volume or size and not from the amount.
    const Case cases[] = {
        {point("u", 60, kUsed + 999'999'999), std::nullopt},
        {point("u", 60, kUsed + kGB), kGB},
        {point("u", 60, kUsed - kGB), -kGB},
        {point("u", 0, kUsed + 2 * kGB), std::nullopt},  // not later
        {point("u", 60, kUsed + 2 * kGB, Source::diskMap, test::kStoryTotal, "vol-B"), std::nullopt},
        {point("u", 60, kUsed + 2 * kGB, Source::diskMap, test::kStoryTotal + 65 * kMiB), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(StorageStoryAnalysis::usedChange(after, c.until), c.change) << c.until.id;
    EXPECT_EQ(StorageStoryAnalysis::usedChange(point("u", 60, kUsed + kGB), after), std::nullopt);  // reversed
}

}  // namespace
}  // namespace dravik
