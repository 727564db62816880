/*
 * Checks how dates are read from ISO 8601 text, written back, rounded and held within range. Most
 * tests pair a text with seconds since 1970, negative for earlier dates, or send a date through
 * iso8601() and parseISO8601() and compare the results.
 */
#include <gtest/gtest.h>

#include "platform/Date.h"

namespace dravik {
namespace {

TEST(Date, Iso8601RoundTripsAcrossTheWholeRange) {
    struct Case {
        const char* text;
        double since1970;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-15T11:20:35Z", 1797333635},
        {"0001-01-01T00:00:00Z", -62135596800.0},
        {"9999-12-31T23:59:59Z", 253402300799.0},
        {"2000-02-29T12:00:00Z", 951825600},
    };
    for (const auto& c : cases) {
        auto parsed = Date::parseISO8601(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // Exact comparison of doubles is fine here: whole seconds up to 253402300799 are far below
        // 2^53, so a double holds them without rounding.
        EXPECT_EQ(parsed->timeIntervalSince1970(), c.since1970) << c.text;
        EXPECT_EQ(parsed->iso8601(), c.text);
    }
    EXPECT_EQ(Date::distantPast().iso8601(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(Date::distantFuture().iso8601(), "4001-01-01T00:00:00Z");
}

TEST(Date, YearOneAndTheDistantBoundsSurviveTheTextForm) {
    for (Date d : {Date::distantPast(), Date::distantFuture(), *Date::parseISO8601("0001-06-15T12:30:45Z"),
                   *Date::parseISO8601("0001-01-01T00:00:01Z")}) {
        auto back = Date::parseISO8601(d.iso8601());
        ASSERT_TRUE(back) << d.iso8601();
        EXPECT_EQ(*back, d) << d.iso8601();
    }
    EXPECT_LT(Date::distantPast(), *Date::parseISO8601("0001-01-01T00:00:01Z"));
    // Fractions of a second are kept in the value itself.
    EXPECT_EQ(Date::fromUnix(1797333635, 250000000).timeIntervalSince1970(), 1797333635.25);
}

TEST(Date, WritingFloorsToWholeSeconds) {
    EXPECT_EQ(Date::since1970(10.999).iso8601(), "1970-01-01T00:00:10Z");
    // Negative values tell flooring from truncation: -0.5 goes down to -1, which is 23:59:59 the
    // day before, where truncation would give midnight.
    EXPECT_EQ(Date::since1970(-0.5).iso8601(), "1969-12-31T23:59:59Z");
}

TEST(Date, ReadsOffsetsAndRejectsOtherForms) {
    EXPECT_EQ(Date::parseISO8601("2026-12-15T12:20:35+01:00")->iso8601(), "2026-12-15T11:20:35Z");
    EXPECT_EQ(Date::parseISO8601("2026-12-15T10:50:35-00:30")->iso8601(), "2026-12-15T11:20:35Z");
    for (const char* bad : {"2026-12-15T11:20:35.5Z", "2026-12-15 11:20:35Z", "2026-12-15T11:20:35", "2026-02-30T00:00:00Z",
                            "0000-01-01T00:00:00Z", "2026-12-15T24:00:00Z", "", "2026-12-15T11:20:35+0100", "abc"}) {
        EXPECT_FALSE(Date::parseISO8601(bad)) << bad;
    }
}

TEST(Date, OutOfRangeValuesClampInsteadOfOverflowing) {
    // A value of 1e300 fits no 64-bit integer, so the clamp has to come before any conversion to
    // whole seconds.
    EXPECT_EQ(Date::sinceReferenceDate(1e300).iso8601(), "9999-12-31T23:59:59Z");
    EXPECT_EQ(Date::sinceReferenceDate(-1e300).iso8601(), "0001-01-01T00:00:00Z");
}

}  // namespace
}  // namespace dravik
