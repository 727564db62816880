/*
 * Checks the one-line summary of how used space moved between two readings, and the label that
 * says since when. The headline depends on the size of the change, on the age of the readings and
 * on the current time, which is passed in so that results do not depend on the clock. The label
 * goes by calendar day in the local time zone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Environment.h"
#include "StoryFixtures.h"
#include "storage/StorageStoryHeadline.h"
#include "storage/StorySinceLabel.h"

namespace dravik {
namespace {

using test::kGB;
using test::kHour;
using test::point;

constexpr std::int64_t kUsed = 500 * kGB;
// 64 MiB. A change of exactly this size, up or down, still counts as steady.
constexpr std::int64_t kTolerance = 67'108'864;

// Two readings a day apart: 2027-01-14 08:00 and 2027-01-15 08:00 UTC.
StorageStoryAnalysis twoReadings(std::int64_t change) {
    return StorageStoryAnalysis({point("older", -24 * kHour, kUsed), point("newer", 0, kUsed + change)});
}

TEST(StorageStoryHeadline, SaysHowUsedSpaceMovedSinceTheOlderPoint) {
    const Date now = test::kStoryStart + 2 * kHour;
    struct Case {
        std::int64_t change;
        const char* headline;
    };
    // One byte past the tolerance gives a figure, shown in decimal units: 67,108,865 bytes read as
    // 67.1 MB.
    const Case cases[] = {
        {kTolerance, "Storage use steady since yesterday"},
        {-kTolerance, "Storage use steady since yesterday"},
        {0, "Storage use steady since yesterday"},
        {kTolerance + 1, "67.1 MB more in use since yesterday"},
        {-3 * kGB, "3 GB less in use since yesterday"},
    };
    for (const auto& c : cases) EXPECT_EQ(storageStoryHeadline(twoReadings(c.change), now), c.headline) << c.change;

    // At 47 hours it is January 17, so the older reading's day is named by date. One hour later,
    // with the newer reading 48 hours old, there is no headline.
    EXPECT_EQ(storageStoryHeadline(twoReadings(kGB), test::kStoryStart + 47 * kHour),
              "1 GB more in use since Jan 14, 2027");
    EXPECT_EQ(storageStoryHeadline(twoReadings(kGB), test::kStoryStart + 48 * kHour), std::nullopt);
    EXPECT_EQ(storageStoryHeadline(StorageStoryAnalysis({point("only", 0, kUsed)}), now), std::nullopt);
}

TEST(StorageStoryHeadline, SinceLabelNamesTheDayInThePersonsZone) {
    const Date now = *Date::parseISO8601("2026-03-04T10:00:00Z");
    const auto at = [](const char* iso) { return *Date::parseISO8601(iso); };
    EXPECT_EQ(storySinceLabel(at("2026-03-04T09:30:00Z"), now), "9:30\u202FAM");  // the locale's narrow space
    // Only about ten hours earlier, but across midnight: days are counted, not spans of 24 hours.
    EXPECT_EQ(storySinceLabel(at("2026-03-03T23:59:00Z"), now), "yesterday");
    EXPECT_EQ(storySinceLabel(at("2026-03-02T23:59:00Z"), now), "Mar 2, 2026");
    // A time after now gets its date, even when it is less than a day ahead.
    EXPECT_EQ(storySinceLabel(at("2026-03-05T09:00:00Z"), now), "Mar 5, 2026");

    // In Tokyo (19:00 now) the evening before in UTC is this morning.
    test::ZoneGuard tokyo("Asia/Tokyo");
    EXPECT_EQ(storySinceLabel(at("2026-03-03T23:59:00Z"), now), "8:59\u202FAM");
    // In Tokyo this is 8:59 on March 3, the day before; in UTC the same moment was March 2 and got
    // a date.
    EXPECT_EQ(storySinceLabel(at("2026-03-02T23:59:00Z"), now), "yesterday");
}

}  // namespace
}  // namespace dravik
