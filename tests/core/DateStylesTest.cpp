// Pinned for the test locale (en_US); the zone is set per case.
#include <gtest/gtest.h>

#include <cmath>

#include "Environment.h"
#include "core/DateStyles.h"

namespace dravik {
namespace {

TEST(DateStyles, TheStylesOfThePagesInTheLocaleAndZone) {
    const Date date = *Date::parseISO8601("2026-03-04T23:07:00Z");
    {
        test::ZoneGuard utc("UTC");
        EXPECT_EQ(DateStyles::monthAndDay(date), "Mar 4");
        EXPECT_EQ(DateStyles::monthName(date), "March");
        EXPECT_EQ(DateStyles::abbreviatedDate(date), "Mar 4, 2026");
        EXPECT_EQ(DateStyles::shortTime(date), "11:07\u202FPM");
        EXPECT_EQ(DateStyles::abbreviatedDateAndShortTime(date), "Mar 4, 2026, 11:07\u202FPM");
    }
    {
        // The zone is read on every call: the same moment is the next morning in Berlin.
        test::ZoneGuard berlin("Europe/Berlin");
        EXPECT_EQ(DateStyles::monthAndDay(date), "Mar 5");
        EXPECT_EQ(DateStyles::shortTime(date), "12:07\u202FAM");
        EXPECT_EQ(DateStyles::monthName(*Date::parseISO8601("2026-03-31T22:30:00Z")), "April");
    }
    EXPECT_EQ(DateStyles::monthAndDay(Date::sinceReferenceDate(std::nan(""))), "");
}

}  // namespace
}  // namespace dravik
