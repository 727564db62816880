/*
 * Pins how a transfer speed is split into a number text and a unit text, with the number following
 * the current locale and the unit the same in both tested locales.
 */
#include <gtest/gtest.h>

#include "LocaleScope.h"
#include "core/SpeedParts.h"

namespace dravik {
namespace {

using test::LocaleScope;

TEST(SpeedParts, NumberAndUnitInTheCurrentLocale) {
    struct Case {
        double bytesPerSecond;
        const char* english;
        const char* german;
        const char* unit;
    };
    // Precision is also settled before rounding: 9.96 still counts as below ten, keeps its one
    // decimal and reads 10.0. Zero takes MB/s as its unit.
    const Case cases[] = {
        {5'432'100, "5.4", "5,4", "MB/s"},
        {123'456'789, "123", "123", "MB/s"},
        {2'345'000'000, "2.3", "2,3", "GB/s"},
        {999'600'000, "1,000", "1.000", "MB/s"},  // the unit is chosen before rounding
        {9'960'000, "10.0", "10,0", "MB/s"},
        {1'000'000'000, "1.0", "1,0", "GB/s"},
        {0, "0.0", "0,0", "MB/s"},
    };
    for (const Case& c : cases) {
        {
            LocaleScope locale("en_US");
            EXPECT_EQ(speedParts(c.bytesPerSecond), (SpeedParts{c.english, c.unit})) << c.bytesPerSecond;
        }
        {
            LocaleScope locale("de_DE");
            EXPECT_EQ(speedParts(c.bytesPerSecond), (SpeedParts{c.german, c.unit})) << c.bytesPerSecond;
        }
    }
}

}  // namespace
}  // namespace dravik
