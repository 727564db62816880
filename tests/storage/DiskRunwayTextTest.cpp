/*
 * Checks the wording made from forecasts: durations in three forms, the rounding beneath them,
 * date labels and status titles. The first tests pass plain numbers to DiskRunwayText, while the
 * last fills in the state and pace of a DiskRunway, which are enough to choose a title. Most cases
 * sit at the points where the wording changes unit or a quotient is near a half.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Environment.h"
#include "platform/Date.h"
#include "storage/DiskRunwayText.h"

namespace dravik {
namespace {

TEST(DiskRunwayText, DurationsInThreeRegisters) {
    struct Case {
        std::int64_t days;
        const char* duration;
        const char* compact;
        const char* extraRoom;
    };
    // Days are exact up to 13, weeks run from 14 to 59, and months start at 60. Weeks divide by 7,
    // so 59 gives 8.43 and 8 weeks. Months divide by 30.4: 106 gives 3.49 and 3 months, where a
    // divisor of 30 would give 3.53 and 4.
    const Case cases[] = {
        {-5, "less than a day", "0 days", "Less than a day more"},
        {0, "less than a day", "0 days", "Less than a day more"},
        {1, "1 day", "1 day", "1 more day of room"},
        {13, "13 days", "13 days", "13 more days of room"},
        {14, "about 2 weeks", "~2 weeks", "About 2 more weeks of room"},
        {30, "about 4 weeks", "~4 weeks", "About 4 more weeks of room"},
        {45, "about 6 weeks", "~6 weeks", "About 6 more weeks of room"},
        {59, "about 8 weeks", "~8 weeks", "About 8 more weeks of room"},
        {60, "about 2 months", "~2 months", "About 2 more months of room"},
        {76, "about 3 months", "~3 months", "About 3 more months of room"},  // 2.5 rounds up
        {106, "about 3 months", "~3 months", "About 3 more months of room"},
        {137, "about 5 months", "~5 months", "About 5 more months of room"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiskRunwayText::durationLabel(c.days), c.duration) << c.days;
        EXPECT_EQ(DiskRunwayText::compactDurationLabel(c.days), c.compact) << c.days;
        EXPECT_EQ(DiskRunwayText::extraRoomLabel(c.days), c.extraRoom) << c.days;
    }
    // A wild day count still gives words, not an undefined conversion.
    EXPECT_TRUE(DiskRunwayText::durationLabel(std::numeric_limits<std::int64_t>::max()).starts_with("about "));
}

TEST(DiskRunwayText, RoundsHalfAwayFromZero) {
    // The plain sum fails because 0.49999999999999994 + 0.5 is rounded to 1 in a double. Negative
    // halves must go down, −2.5 to −3, which flooring after adding 0.5 would miss.
    const std::pair<double, double> cases[] = {
        {0.49999999999999994, 0},  // a plain + 0.5 would give 1
        {0.5, 1},     {-0.5, -1},          {2.5, 3},   {-2.5, -3}, {1.4999999999999998, 1},
        {76 / 30.4, 3}, {106 / 30.4, 3}, {0, 0},
    };
    for (const auto& [x, rounded] : cases) EXPECT_EQ(DiskRunwayText::roundHalfAway(x), rounded) << x;
}

TEST(DiskRunwayText, DatesAreCoarseBeyondFiftyNineDays) {
    const Date date = *Date::parseISO8601("2026-03-04T23:30:00Z");
    // The day count passed in picks the form; it isn't worked out from the date. Both of these
    // lines need a zone where 23:30 UTC is still March 4.
    EXPECT_EQ(DiskRunwayText::dateLabel(date, 59), "Mar 4");
    EXPECT_EQ(DiskRunwayText::dateLabel(date, 60), "March");
    test::ZoneGuard tokyo("Asia/Tokyo");  // the person's zone decides the day
    // Tokyo is nine hours ahead of UTC, so the same instant is 08:30 on March 5.
    EXPECT_EQ(DiskRunwayText::dateLabel(date, 59), "Mar 5");
}

TEST(DiskRunwayText, StatusTitles) {
    struct Case {
        DiskRunway::State state;
        std::optional<std::int64_t> pace;
        const char* title;
        const char* compact;
    };
    const Date when = *Date::parseISO8601("2026-03-04T12:00:00Z");
    // Steady has two wordings: a pace above 0 promises over a year, while 0, a negative pace or
    // none says that space is holding. The date in a state never shows up in its title.
    const Case cases[] = {
        {DiskRunway::Learning{when}, {}, "Learning your pace", "Learning pace"},
        {DiskRunway::FillingUp{1, when}, 1, "Runs low in 1 day", "Low in 1 day"},
        {DiskRunway::FillingUp{76, when}, 1, "Runs low in about 3 months", "Low in ~3 months"},
        {DiskRunway::Low{}, {}, "Running low now", "Running low"},
        {DiskRunway::Steady{}, 1, "Over a year of room", "Over a year"},
        {DiskRunway::Steady{}, 0, "Holding steady", "Holding steady"},
        {DiskRunway::Steady{}, -5, "Holding steady", "Holding steady"},
        {DiskRunway::Steady{}, {}, "Holding steady", "Holding steady"},
        {DiskRunway::Unsteady{}, {}, "Too changeable to forecast", "Changeable"},
    };
    for (const auto& c : cases) {
        DiskRunway runway;
        runway.state = c.state;
        runway.paceBytesPerDay = c.pace;
        EXPECT_EQ(DiskRunwayText::statusTitle(runway), c.title);
        EXPECT_EQ(DiskRunwayText::compactStatusTitle(runway), c.compact);
    }
}

}  // namespace
}  // namespace dravik
