// Pinned for the test locale (en_US); the zone is set per case.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "Environment.h"
#include "LocaleGuard.h"
#include "core/DateStyles.h"

namespace dravik {
namespace {

// The date styles are static calls that take zone and locale from the surroundings, so each block
// holds its own guard and the expected texts follow from the guard in force.
TEST(DateStyles, TheStylesOfThePagesInTheLocaleAndZone) {
    // 53 minutes before midnight in UTC, so a zone one hour ahead already shows the next day.
    const Date date = *Date::parseISO8601("2026-03-04T23:07:00Z");
    {
        test::ZoneGuard utc("UTC");
        EXPECT_EQ(DateStyles::monthAndDay(date), "Mar 4");
        EXPECT_EQ(DateStyles::monthName(date), "March");
        EXPECT_EQ(DateStyles::monthAndYear(date), "Mar 2026");
        EXPECT_EQ(DateStyles::abbreviatedDate(date), "Mar 4, 2026");
        // U+202F is the narrow no-break space that stands before PM; an ordinary space here would
        // fail the comparison.
        EXPECT_EQ(DateStyles::shortTime(date), "11:07\u202FPM");
        EXPECT_EQ(DateStyles::abbreviatedDateAndShortTime(date), "Mar 4, 2026, 11:07\u202FPM");
    }
    {
        // The zone is read on every call: the same moment is the next morning in Berlin.
        test::ZoneGuard berlin("Europe/Berlin");
        EXPECT_EQ(DateStyles::monthAndDay(date), "Mar 5");
        EXPECT_EQ(DateStyles::shortTime(date), "12:07\u202FAM");
        // Berlin is on summer time by this date: 22:30 UTC plus two hours is 00:30 on April 1, so
        // the month changes too.
        EXPECT_EQ(DateStyles::monthName(*Date::parseISO8601("2026-03-31T22:30:00Z")), "April");
    }
    // A date that is not a number gives empty text.
    EXPECT_EQ(DateStyles::monthAndDay(Date::sinceReferenceDate(std::nan(""))), "");
}

TEST(DateStyles, ABatchWritesItsDaysInTheZoneAndLocaleOfWhenItWasMade) {
    const Date date = *Date::parseISO8601("2026-03-04T23:07:00Z");
    {
        test::ZoneGuard utc("UTC");
        DateStyles::Batch utcBatch;
        EXPECT_EQ(utcBatch.monthAndDay(date), "Mar 4");
        EXPECT_EQ(utcBatch.monthAndYear(*Date::parseISO8601("2026-03-31T22:30:00Z")), "Mar 2026");
    }
    // Texts are kept by day: a batch made after a change of zone or locale
    // finds the other day and the other words.
    test::ZoneGuard berlin("Europe/Berlin");
    DateStyles::Batch berlinBatch;
    EXPECT_EQ(berlinBatch.monthAndDay(date), "Mar 5");
    // The same moment gave "Mar 2026" in the UTC batch; in Berlin it is already April 1.
    EXPECT_EQ(berlinBatch.monthAndYear(*Date::parseISO8601("2026-03-31T22:30:00Z")), "Apr 2026");
    // A locale passed in replaces the default words, while the zone still comes from the guard,
    // hence the 5th and not the 4th.
    EXPECT_EQ(DateStyles::Batch("de_DE").monthAndDay(date), "5. M\u00E4rz");
    {
        test::LocaleGuard german("de_DE");
        EXPECT_EQ(DateStyles::Batch().monthAndDay(date), "5. M\u00E4rz");
        EXPECT_EQ(DateStyles::monthAndDay(date), "5. M\u00E4rz");
    }
    // The German guard ended with its block, so a new batch is back to English.
    EXPECT_EQ(DateStyles::Batch().monthAndDay(date), "Mar 5");
    EXPECT_EQ(berlinBatch.monthAndDay(Date::sinceReferenceDate(std::nan(""))), "");
}

TEST(DateStyles, StylesInAGivenLocaleAndTheSameYearTest) {
    test::ZoneGuard utc("UTC");
    const Date date = *Date::parseISO8601("2026-03-04T23:07:00Z");
    EXPECT_EQ(DateStyles::longDateAndShortTime(date, "en_US"), "March 4, 2026 at 11:07\u202FPM");
    EXPECT_EQ(DateStyles::longDateAndShortTime(date, "de_DE"), "4. M\u00E4rz 2026 um 23:07");
    EXPECT_EQ(DateStyles::abbreviatedDateAndShortTime(date, "de_DE"), "4. M\u00E4rz 2026, 23:07");
    EXPECT_EQ(DateStyles::monthAndDay(date, "de_DE"), "4. M\u00E4rz");
    EXPECT_EQ(DateStyles::abbreviatedDate(date, "en_US"), "Mar 4, 2026");

    EXPECT_TRUE(DateStyles::isSameYear(date, *Date::parseISO8601("2026-12-31T23:59:59Z"), "en_US"));
    // One second after the date above, which puts the two checks on either side of the turn of the
    // year.
    EXPECT_FALSE(DateStyles::isSameYear(date, *Date::parseISO8601("2027-01-01T00:00:00Z"), "en_US"));
    {
        test::ZoneGuard tokyo("Asia/Tokyo");  // already 2027 there
        // Tokyo is nine hours ahead: 16:00 UTC on December 31 is 01:00 on January 1, 2027, while
        // the first date stays in March 2026.
        EXPECT_FALSE(DateStyles::isSameYear(date, *Date::parseISO8601("2026-12-31T16:00:00Z")));
    }
    EXPECT_FALSE(DateStyles::isSameYear(Date::sinceReferenceDate(std::nan("")), date));
    // The ends of the calendar format without failing.
    EXPECT_FALSE(DateStyles::longDateAndShortTime(Date::distantPast(), "en_US").empty());
    EXPECT_FALSE(DateStyles::abbreviatedDate(*Date::parseISO8601("9999-12-31T23:59:59Z"), "de_DE").empty());
}

}  // namespace
}  // namespace dravik
