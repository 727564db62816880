/*
 * Checks disk forecasts made from capacity readings, first as a whole and then stage by stage.
 * Table tests build readings from used bytes, pass them with a fixed current time to
 * DiskRunway::forecast, and compare the state, pace, observed time, cleanups and kept history. The
 * DiskRunwaySteps tests call single stages with inputs small enough to work out by hand. The goal
 * tests skip forecasting and fill in a DiskRunway directly, so that monthGoalBytes and daysBought
 * can be tried at their limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Environment.h"
#include "RunwayFixtures.h"
#include "storage/DiskRunway.h"
#include "storage/DiskRunwaySteps.h"

namespace dravik {
namespace {

using test::dailyUse;
using test::GB;
using test::kDay;
using test::kStart;
using test::reading;
using Learning = DiskRunway::Learning;
using FillingUp = DiskRunway::FillingUp;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Lies well after the readings in the tables. Learning dates count forward from this moment, while
// the 30-day window counts back from the newest reading, so readings at kStart are 40 days old
// here and still kept.
const Date kNow = kStart + 40 * kDay;

// The pointers refer into the caller's vector, which must outlive the result and must not grow
// meanwhile. The run test depends on this identity when it compares addresses.
std::vector<const CapacitySample*> pointers(const std::vector<CapacitySample>& samples) {
    std::vector<const CapacitySample*> out;
    for (const auto& s : samples) out.push_back(&s);
    return out;
}

// dailyUse takes used bytes, so free bytes are turned round first: 40 GB free of 100 GB becomes 60
// GB used.
std::vector<CapacitySample> withAvailable(std::vector<std::int64_t> available, std::int64_t total) {
    std::vector<std::int64_t> used;
    for (auto a : available) used.push_back(total - a);
    return dailyUse(used, total);
}

std::vector<CapacitySample> concat(std::vector<CapacitySample> a, const std::vector<CapacitySample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Readings an hour or two apart, a day or more apart, across midnight.
std::vector<CapacitySample> subDayStep() {
    // The first step grows 1 GB in two hours, the later ones 1 GB in a day. Scaled up to a day,
    // the first would be a rate of 12 GB, enough scatter to make the run Unsteady; taken raw, all
    // four rates are 1 GB. The pace still divides by real time: 4 GB over 74 hours is
    // 1,297,297,297 bytes a day.
    std::vector<CapacitySample> out{reading(15 * 3600, 100 * GB)};  // 23:00
    for (int k = 0; k < 4; ++k) out.push_back(reading(17 * 3600 + k * kDay, (101 + k) * GB));  // 01:00
    return out;
}

// Learning waits for what is missing from three observed days, but at least one day: 1 day leaves
// 2, and 2.5 days leave 1 instead of 0.5. Thirty days in a single stretch must wait too, so a long
// time alone doesn't make a forecast.
TEST(DiskRunwayForecast, EdgeCasesOfTheReadings) {
    struct Case {
        const char* name;
        std::vector<CapacitySample> samples;
        DiskRunway::State state;
        std::optional<std::int64_t> pace;
        std::int64_t available;
        std::int64_t lowSpaceLine;
        // Time in the counted steps alone, so it can be shorter than the history. Free space of
        // 40, 10, 9 and 12.5 GB with a line of 10 GB gives one day, because the last two steps
        // start at or below the line.
        double observedDays;
        int stretches;
        // Cleanups are tallied even where growth is not: in the case near 2^63 both falls start
        // with 0 bytes free, below the line. Their sizes, kMax each, add up to kMax and not to a
        // wrapped sum.
        int cleanups = 0;
        std::int64_t cleanupBytes = 0;
        std::vector<CapacitySample> history = {};  // empty: every daily reading of `samples`
    };
    const double halfDay = kDay / 2;
    // The fall from 101 to 98 GB is left out as a cleanup. Growth of 1, 0.5 and 1 GB remains, 2.5
    // GB in 3 days, and the fraction is cut off: 833,333,333 bytes a day.
    const auto fall200 = dailyUse({100 * GB, 101 * GB, 98 * GB, 98'500'000'000, 99'500'000'000}, 200 * GB);
    // The same bytes on a disk twice the size: the fall now counts as a step, so the run ends 0.5
    // GB lower after 4 days, or −125,000,000 a day. That is Steady although the four rates scatter
    // widely, so scatter doesn't decide once the pace is below zero.
    const auto fall400 = dailyUse({100 * GB, 101 * GB, 98 * GB, 98'500'000'000, 99'500'000'000}, 400 * GB);
    // Divides by the whole-number pace, as the expected date does. The result is about 96.6 days:
    // the state's day count is cut to 96, while the date keeps the fraction.
    const double fall200Days = (100'500'000'000 - 20 * GB) / 833'333'333.0;
    // The limits at 365 days and at one day use the uncut quotient. One byte less in use makes the
    // room slightly more than 365 days, which is Steady even though cutting it would still give
    // 365. With 0.4 GB above the line and a pace of 1 GB, the count is raised to 1 but the date
    // stays 0.4 days ahead. Size changes are measured against the newest reading, and a difference
    // of exactly 67,108,864 bytes either way is still accepted.
    const std::vector<Case> cases = {
        {"one reading", {reading(0, 100 * GB)}, Learning{kNow + 3 * kDay}, {}, 400 * GB, 20 * GB, 0, 0},
        {"two volumes: the other's reading cuts the run",
         {reading(0, 100 * GB), reading(kDay, 50 * GB, 500 * GB, "disk-B"), reading(2 * kDay, 101 * GB),
          reading(3 * kDay, 102 * GB)},
         Learning{kNow + 2 * kDay}, {}, 398 * GB, 20 * GB, 1, 1, 0, 0,
         {reading(2 * kDay, 101 * GB), reading(3 * kDay, 102 * GB)}},
        {"equal times keep their order: the last one is the newest",
         {reading(0, 100 * GB), reading(0, 50 * GB, 500 * GB, "disk-B")}, Learning{kNow + 3 * kDay}, {}, 450 * GB,
         20 * GB, 0, 0, 0, 0, {reading(0, 50 * GB, 500 * GB, "disk-B")}},
        {"a total 67,108,864 larger belongs to the run",
         {reading(0, 100 * GB, 500 * GB + 67'108'864), reading(kDay, 101 * GB)}, Learning{kNow + 2 * kDay}, {},
         399 * GB, 20 * GB, 1, 1},
        {"a total 67,108,864 smaller belongs to the run",
         {reading(0, 100 * GB, 500 * GB - 67'108'864), reading(kDay, 101 * GB)}, Learning{kNow + 2 * kDay}, {},
         399 * GB, 20 * GB, 1, 1},
        {"a total 67,108,865 larger starts over",
         {reading(0, 100 * GB, 500 * GB + 67'108'865), reading(kDay, 101 * GB)}, Learning{kNow + 3 * kDay}, {},
         399 * GB, 20 * GB, 0, 0, 0, 0, {reading(kDay, 101 * GB)}},
        {"the window holds a reading exactly 30 days older, not one a second older",
         {reading(-1, 90 * GB), reading(0, 100 * GB), reading(30 * kDay, 130 * GB)}, Learning{kNow + kDay}, {},
         370 * GB, 20 * GB, 30, 1, 0, 0, {reading(0, 100 * GB), reading(30 * kDay, 130 * GB)}},
        {"one day's readings 50, 40, 40 leave the third",
         {reading(0, 50 * GB), reading(3600, 40 * GB), reading(7200, 40 * GB)}, Learning{kNow + 3 * kDay}, {},
         460 * GB, 20 * GB, 0, 0, 0, 0, {reading(7200, 40 * GB)}},
        {"a fall of 3e9 on 200 GB is a cleanup", fall200,
         FillingUp{96, fall200[4].capturedAt + fall200Days * kDay}, 833'333'333, 100'500'000'000, 20 * GB, 3, 3, 1,
         3 * GB},
        {"a fall of 3e9 on 400 GB is growth", fall400, DiskRunway::Steady{}, -125'000'000, 300'500'000'000,
         20 * GB, 4, 4},
        {"steps from the line are not counted", withAvailable({40 * GB, 10 * GB, 9 * GB, 12'500'000'000}, 100 * GB),
         Learning{kNow + 2 * kDay}, {}, 12'500'000'000, 10 * GB, 1, 1},
        {"at the line: low, with the pace of three days",
         withAvailable({40 * GB, 30 * GB, 20 * GB, 10 * GB}, 100 * GB), DiskRunway::Low{}, 10 * GB, 10 * GB,
         10 * GB, 3, 3},
        {"at the line before three days: low, no pace", withAvailable({40 * GB, 10 * GB}, 100 * GB),
         DiskRunway::Low{}, {}, 10 * GB, 10 * GB, 1, 1},
        {"a step under a day counts its raw growth as its rate", subDayStep(),
         FillingUp{289, subDayStep()[4].capturedAt + (396 * GB - 20 * GB) / 1'297'297'297.0 * kDay},
         1'297'297'297, 396 * GB, 20 * GB, 74.0 / 24, 4},
        {"pace 0 holds steady", dailyUse({100 * GB, 100 * GB, 100 * GB, 100 * GB}), DiskRunway::Steady{}, 0,
         400 * GB, 20 * GB, 3, 3},
        {"365 days of room is still filling up", dailyUse({612 * GB, 613 * GB, 614 * GB, 615 * GB}, 1000 * GB),
         FillingUp{365, kStart + 3 * kDay + 365 * kDay}, GB, 385 * GB, 20 * GB, 3, 3},
        {"a byte more than 365 days is steady", dailyUse({612 * GB, 613 * GB, 614 * GB, 615 * GB - 1}, 1000 * GB),
         DiskRunway::Steady{}, 999'999'999, 385 * GB + 1, 20 * GB, 3, 3},
        {"0.4 days of room is one day",
         dailyUse({976'600'000'000, 977'600'000'000, 978'600'000'000, 979'600'000'000}, 1000 * GB),
         FillingUp{1, kStart + 3 * kDay + 0.4 * kDay}, GB, 20'400'000'000, 20 * GB, 3, 3},
        {"2.5 observed days wait at least a day",
         {reading(0, 100 * GB), reading(kDay, 101 * GB), reading(2 * kDay + halfDay, 102 * GB)},
         Learning{kNow + kDay}, {}, 398 * GB, 20 * GB, 2.5, 2},
        {"scattered rates are unsteady",
         dailyUse({100 * GB, 110 * GB, 100'500'000'000, 111 * GB, 101 * GB}), DiskRunway::Unsteady{}, {}, 399 * GB,
         20 * GB, 4, 4},
        {"totals near 2^63 saturate", dailyUse({kMax, 0, 0, kMax, kMax, kMax, 0, 0}, kMax), DiskRunway::Unsteady{},
         {}, kMax, 20 * GB, 3, 3, 2, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DiskRunway runway = DiskRunway::forecast(c.samples, kNow);
        EXPECT_EQ(runway.state, c.state);
        EXPECT_EQ(runway.paceBytesPerDay, c.pace);
        EXPECT_EQ(runway.available, c.available);
        EXPECT_EQ(runway.lowSpaceLine, c.lowSpaceLine);
        EXPECT_DOUBLE_EQ(runway.observedDays, c.observedDays);
        EXPECT_EQ(runway.observedStretches, c.stretches);
        EXPECT_EQ(runway.cleanupCount, c.cleanups);
        EXPECT_EQ(runway.cleanupBytes, c.cleanupBytes);
        // An empty history in a case stands for its samples unchanged, so a case that expects
        // readings to be dropped has to list the ones that stay.
        EXPECT_EQ(runway.history, c.history.empty() ? c.samples : c.history);
    }
}

TEST(DiskRunwayForecast, NothingUsableIsLearningWithoutADate) {
    // One broken rule each: no volume name, a total of 0, more free than the total, negative free
    // space, and times that are not a number or infinite.
    const std::vector<CapacitySample> unusable = {
        reading(0, 100 * GB, 500 * GB, ""),
        CapacitySample{kStart, "disk-A", 0, 0},
        CapacitySample{kStart, "disk-A", 100, 101},
        CapacitySample{kStart, "disk-A", 100, -1},
        CapacitySample{Date::since1970(std::nan("")), "disk-A", 100, 50},
        CapacitySample{Date::since1970(INFINITY), "disk-A", 100, 50},
    };
    for (const auto& samples : {std::vector<CapacitySample>{}, unusable}) {
        const DiskRunway runway = DiskRunway::forecast(samples, kNow);
        // Equality with a default object covers the whole result, so no figure from a rejected
        // reading may leak into it.
        EXPECT_EQ(runway, DiskRunway{});
        EXPECT_EQ(runway.state, DiskRunway::State{Learning{}});
        EXPECT_FALSE(runway.monthGoalBytes());
    }
    // Unusable readings among usable ones are passed over, not taken as the newest.
    auto mixed = concat(dailyUse({100 * GB}), unusable);
    // The rejected readings come last, and several carry the same time as the good one. If they
    // were dropped only after sorting and choosing the newest, the rule for equal times or the
    // infinite date would put one of them in its place.
    EXPECT_EQ(DiskRunway::forecast(mixed, kNow).history, dailyUse({100 * GB}));
}

TEST(DiskRunwayForecast, ReadingsComeInAnyOrder) {
    const auto inOrder = dailyUse({100 * GB, 101 * GB, 102 * GB, 103 * GB});
    // No reading is next to its true neighbour in time order here except by chance of the shuffle,
    // so steps taken before sorting would give other growth figures.
    const std::vector<CapacitySample> shuffled = {inOrder[2], inOrder[0], inOrder[3], inOrder[1]};
    EXPECT_EQ(DiskRunway::forecast(shuffled, kNow), DiskRunway::forecast(inOrder, kNow));
    EXPECT_EQ(DiskRunway::forecast(shuffled, kNow).history, inOrder);
}

TEST(DiskRunwayForecast, DaysAreTheLocalCalendarsAcrossADaylightSavingNight) {
    test::ZoneGuard berlin("Europe/Berlin");
    // Berlin's 2024-03-31 had 23 hours. Times in UTC, used bytes falling.
    const Date mar30 = Date::since1970(1'711'756'800);  // 2024-03-30 00:00 UTC
    // Free space grows as usedGB falls, so within one day the last reading is the one with the
    // least in use, and that is the one the history keeps.
    auto at = [&](double hours, std::int64_t usedGB) {
        return CapacitySample{mar30 + hours * 3600, "disk-A", 500 * GB, (500 - usedGB) * GB};
    };
    const std::vector<CapacitySample> samples = {
        at(11, 100),       // 03-30 12:00 CET
        at(22.5, 99),      // 03-30 23:30 CET
        at(23.5, 98),      // 03-31 00:30 CET
        at(24 + 21.5, 97),  // 03-31 23:30 CEST
        at(24 + 22.5, 96),  // 04-01 00:30 CEST
    };
    // The last two readings are an hour apart on either side of local midnight. With the winter
    // offset kept all day, 22:30 UTC would read 23:30 on 03-31 and the two would merge into one
    // day.
    EXPECT_EQ(DiskRunway::forecast(samples, kNow).history, (std::vector{samples[1], samples[3], samples[4]}));
    test::ZoneGuard utc("UTC");
    // By UTC the first three readings fall on 03-30 and the last two on 03-31, so the same data
    // leaves two days instead of three.
    EXPECT_EQ(DiskRunway::forecast(samples, kNow).history, (std::vector{samples[2], samples[4]}));
}

TEST(DiskRunwaySteps, ConsistentRunIsTheNewestVolumeAtItsSize) {
    // The walk goes back from the newest reading. The fourth differs in size by just the accepted
    // 67,108,864 bytes and stays; the first would match as well, but it lies behind the reading
    // that ends the walk.
    const std::vector<CapacitySample> sorted = {
        reading(0, 1, 500 * GB), reading(1, 1, 500 * GB, "disk-B"), reading(2, 1, 600 * GB),
        reading(3, 1, 500 * GB), reading(4, 1, 500 * GB + 67'108'864)};
    const auto all = pointers(sorted);
    const auto run = DiskRunwaySteps::consistentRun(all);
    ASSERT_EQ(run.size(), 2u);  // the 600 GB reading ends the walk
    // The run keeps the input's order, oldest first, and hands back the same pointers.
    EXPECT_EQ(run[0], &sorted[3]);
    EXPECT_TRUE(DiskRunwaySteps::consistentRun({}).empty());
}

TEST(DiskRunwaySteps, CleanupsFallBelowTheLastThreeReadingsAndHold) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> used;
        std::size_t index;
        bool cleanup;
    };
    // With 50, 40, 60 and then 20, the fall is 40 and the lowest of the three before is 40. The
    // new reading is 20 below that, exactly half the fall, and passes; at 21 the gap is 19 against
    // 19.5 and fails. A rise to 35 after a fall of 50 to 10 regains 25, exactly half, and cancels
    // the cleanup.
    const Case cases[] = {
        {"falls and holds", {50, 40, 60, 10, 11}, 3, true},
        {"the last reading needs no hold", {50, 40, 60, 10}, 3, true},
        {"bounces back by half the fall", {50, 40, 60, 10, 35}, 3, false},
        {"bounces back by less than half", {50, 40, 60, 10, 34}, 3, true},
        {"not half the fall below the lowest of three", {50, 40, 60, 21}, 3, false},
        {"exactly half the fall below the lowest", {50, 40, 60, 20}, 3, true},
        {"the fourth reading back does not count", {10, 50, 40, 60, 20}, 4, true},
        {"the first reading has no fall", {50, 40}, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> bytes;
        for (auto u : c.used) bytes.push_back(u * GB);
        EXPECT_EQ(DiskRunwaySteps::isCleanup(c.index, dailyUse(bytes)), c.cleanup) << c.name;
    }
}

TEST(DiskRunwaySteps, UnsteadyWhenTwiceTheStandardErrorExceedsThePace) {
    EXPECT_FALSE(DiskRunwaySteps::isUnsteady({}, 1));
    // One rate has no sample variance, since n − 1 is 0, so it counts as not unsteady whatever its
    // size.
    EXPECT_FALSE(DiskRunwaySteps::isUnsteady({-5e9}, 1));
    EXPECT_FALSE(DiskRunwaySteps::isUnsteady({3, 3, 3}, 1));
    // Rates 0 and 4: mean 2, s² = 8, standard error 2, so twice it is 4.
    EXPECT_FALSE(DiskRunwaySteps::isUnsteady({0, 4}, 4));
    // The comparison is strict: 4 against a pace of 4 passes, 4 against 3 does not. The pace is
    // given separately and need not be the mean of the rates.
    EXPECT_TRUE(DiskRunwaySteps::isUnsteady({0, 4}, 3));
}

// Leaves the history and the observed figures at their defaults; the combinations need not be ones
// that a forecast would give.
DiskRunway runwayWith(DiskRunway::State state, std::optional<std::int64_t> pace, std::int64_t available,
                      std::int64_t line = 20 * GB) {
    DiskRunway r;
    r.state = state;
    r.paceBytesPerDay = pace;
    r.available = available;
    r.lowSpaceLine = line;
    return r;
}

TEST(DiskRunwayGoal, BytesForAMonthOfRoomInStepsOfFiveGigabytes) {
    const FillingUp soon{29, kStart};
    const FillingUp month{30, kStart};
    struct Case {
        const char* name;
        DiskRunway runway;
        std::optional<std::int64_t> goal;
    };
    // With a pace, the goal is 30 days of growth plus the line minus the free bytes, rounded up to
    // 5 GB: 60 + 20 − 34 is 46, so 50 GB. A pace of 99,999,999 is ignored when low; counting it
    // would give about 18, so 20 GB instead of 25. The extreme case stops at the largest multiple
    // of 5 GB that fits in 64 bits.
    const Case cases[] = {
        {"low without pace", runwayWith(DiskRunway::Low{}, {}, 5 * GB), 25 * GB},
        {"low with a slow pace", runwayWith(DiskRunway::Low{}, 99'999'999, 5 * GB), 25 * GB},
        {"low with a pace", runwayWith(DiskRunway::Low{}, GB, 5 * GB), 45 * GB},
        {"filling up within 29 days", runwayWith(soon, 1'100'000'000, 50 * GB), 5 * GB},
        {"filling up, rounded up", runwayWith(soon, 2 * GB, 34 * GB), 50 * GB},
        {"filling up, at least one step", runwayWith(soon, 100, 50 * GB), 5 * GB},
        {"filling up without pace", runwayWith(soon, {}, 50 * GB), std::nullopt},
        {"30 days away", runwayWith(month, 2 * GB, 50 * GB), std::nullopt},
        {"steady", runwayWith(DiskRunway::Steady{}, 2 * GB, 50 * GB), std::nullopt},
        {"learning", runwayWith(Learning{}, {}, 50 * GB), std::nullopt},
        {"unsteady", runwayWith(DiskRunway::Unsteady{}, {}, 50 * GB), std::nullopt},
        {"hostile figures saturate", runwayWith(DiskRunway::Low{}, kMax, std::numeric_limits<std::int64_t>::min()),
         kMax / (5 * GB) * (5 * GB)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.runway.monthGoalBytes(), c.goal) << c.name;
}

TEST(DiskRunwayGoal, DaysBoughtAtTheCurrentPace) {
    struct Case {
        std::optional<std::int64_t> pace;
        std::int64_t bytes;
        std::optional<std::int64_t> days;
    };
    // A pace of exactly 100,000,000 is the smallest that gives an answer. Zero or negative bytes
    // give none, which differs from zero days.
    const Case cases[] = {
        {100'000'000, 2'500'000'000, 25},
        {100'000'000, 150'000'000, 2},  // 1.5 rounds away from zero
        {100'000'000, 149'999'999, 1},
        {100'000'000, 0, std::nullopt},
        {100'000'000, -GB, std::nullopt},
        {99'999'999, 2'500'000'000, std::nullopt},
        {std::nullopt, 2'500'000'000, std::nullopt},
        {100'000'000, kMax, 92'233'720'369},  // 92,233,720,368.55 days
    };
    for (const auto& c : cases) {
        const DiskRunway runway = runwayWith(FillingUp{10, kStart}, c.pace, 50 * GB);
        EXPECT_EQ(runway.daysBought(c.bytes), c.days) << c.bytes << " at " << c.pace.value_or(-1);
    }
}

}  // namespace
}  // namespace dravik
