// The texts below are pinned for the test locale (en_US, UTC), which the
// test runner sets for every test.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "LocaleGuard.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

// Units are powers of 1000: KB has no decimals, MB up to one, GB and TB up to two. The unit is
// settled after rounding: 999'949'999 still reads 999.9 MB, but one byte more would round to 1,000
// MB and so becomes 1 GB. TB is the last unit, so larger values gain grouping instead. The
// smallest int64 has no positive counterpart, so plain negation of it would overflow.
TEST(SharedFormatters, ByteCountTexts) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 KB"},
        {999, "1 KB"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},  // half to even
        {2500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // rounds to 1,000 KB, so the next unit
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {10'000'000, "10 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'500'000'000, "1.5 GB"},  // trailing zero dropped
        {999'994'999'999, "999.99 GB"},
        {999'995'000'000, "1 TB"},
        {1'234'567'890'123, "1.23 TB"},
        {1'000'000'000'000'000, "1,000 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372.04 TB"},
        {-1, "-1 KB"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372.04 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(SharedFormatters::shared().bytes(c.bytes), c.text) << c.bytes;
}

// The last row lies far above 2^53, so a count passed through a double would lose its final
// digits.
TEST(SharedFormatters, CountsAreGroupedForTheLocale) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1'234'567, "1,234,567"},
        {-9876, "-9,876"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(SharedFormatters::shared().count(value), text) << value;
}

// Counts are written without ICU where the locale's rules allow: every
// digit, sign and separator must be the one ICU writes, in locales with
// other separators (a dot, a narrow no-break space, an apostrophe), Indian
// grouping, and digits and a minus sign other than ASCII.
TEST(SharedFormatters, CountsMatchTheLocalesOwnFormatterEverywhere) {
    // Each text is the form of -1'234'567. In en_IN only the last group has three digits, and
    // ar_EG puts the invisible mark U+061C before its minus sign.
    const std::pair<const char*, const char*> pinned[] = {
        {"de_DE", "-1.234.567"},           {"fr_FR", "-1\u202F234\u202F567"}, {"de_CH", "-1\u2019234\u2019567"},
        {"en_IN", "-12,34,567"},           {"es_ES", "-1.234.567"},          {"ar_EG", "\u061C-\u0661\u066C\u0662\u0663\u0664\u066C\u0665\u0666\u0667"},
    };
    // Four- and five-digit values are both here because a locale may start grouping late: Spanish
    // writes 1234 but 12.345.
    std::vector<std::int64_t> values{0, 7, -7, 1'234, -1'234, 12'345, std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()};
    // Adds a negative value of each length from 1 to 18 digits: -1, -13, -133 and so on. The limit
    // stops the loop while v, then about 1.3 * 10^18, still fits.
    for (std::int64_t v = 1; v < 1'000'000'000'000'000'000; v = v * 10 + 3) values.push_back(-v);
    for (const auto& [locale, text] : pinned) {
        test::LocaleGuard guard(locale);
        EXPECT_EQ(SharedFormatters::shared().count(-1'234'567), text) << locale;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> own(icu::NumberFormat::createInstance(icu::Locale(locale), status));
        ASSERT_TRUE(U_SUCCESS(status)) << locale;
        for (std::int64_t value : values) {
            icu::UnicodeString expected;
            // The 64-bit overload keeps all digits, which a double could not do for the largest
            // values.
            own->format(static_cast<int64_t>(value), expected);
            std::string utf8;
            expected.toUTF8String(utf8);
            EXPECT_EQ(SharedFormatters::shared().count(value), utf8) << locale << " " << value;
        }
    }
}

// The compact and fixed-fraction forms, and a change of locale taking
// effect at once (the formatter is shared by the whole process).
TEST(SharedFormatters, CompactAndFixedFractionNumbersFollowTheLocale) {
    SharedFormatters& f = SharedFormatters::shared();
    struct Case {
        std::int64_t value;
        const char* english;
        const char* german;
    };
    // One integer digit brings one decimal (1.2M), more digits bring none (12K). German has no
    // short form for thousands, so 12'345 is written out there.
    const Case compact[] = {
        {0, "0", "0"},
        {950, "950", "950"},
        {12'345, "12K", "12.345"},
        {1'234'567, "1.2M", "1,2\u00A0Mio."},
        {-4'500'000'000, "-4.5B", "-4,5\u00A0Mrd."},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372T", "9.223.372\u00A0Bio."},
    };
    for (const Case& c : compact) EXPECT_EQ(f.compactCount(c.value), c.english) << c.value;
    EXPECT_EQ(f.number(1.25, 2), "1.25");
    EXPECT_EQ(f.number(1234.5, 0), "1,234");  // half to even
    EXPECT_EQ(f.number(0.1, 3), "0.100");
    EXPECT_EQ(f.count(1234), "1,234");  // kept for English only
    {
        // f was obtained before the switch, so the same reference has to notice the new locale at
        // its next call.
        test::LocaleGuard german("de_DE");
        for (const Case& c : compact) EXPECT_EQ(f.compactCount(c.value), c.german) << c.value;
        EXPECT_EQ(f.count(1234), "1.234");
        EXPECT_EQ(f.number(1.25, 2), "1,25");
    }
    EXPECT_EQ(f.count(1234), "1,234");
}

// The offset is the date minus now in seconds, negative for the past. At -60 the text already
// leaves "just now". Beyond that the largest unit that fits is used and the rest dropped: 8 days
// become 1 week.
TEST(SharedFormatters, RelativeDatesSayJustNowWithinAMinuteEitherWay) {
    const Date now = Date::since1970(1'797'333'635);
    struct Case {
        double offset;
        const char* text;
    };
    const Case cases[] = {
        {0, "just now"},
        {59, "just now"},
        {-59, "just now"},
        {-59.999, "just now"},
        {-60, "1 minute ago"},
        {-61, "1 minute ago"},
        {61, "in 1 minute"},
        {-7200, "2 hours ago"},
        {3 * 3600, "in 3 hours"},
        {-2 * 86400, "2 days ago"},
        {2 * 86400, "in 2 days"},
        {-8 * 86400, "1 week ago"},
        {-40 * 86400, "1 month ago"},
        {-400 * 86400, "1 year ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(relativeTessikDate(now + c.offset, now), c.text) << c.offset;
}

TEST(SharedFormatters, CallsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                auto& f = SharedFormatters::shared();
                EXPECT_EQ(f.bytes(1'500'000'000), "1.5 GB");
                // Each thread expects its own text, 1,003 for t = 3, so results mixed up between
                // threads show. The pattern needs t to be a single digit.
                EXPECT_EQ(f.count(1000 + t), "1,00" + std::to_string(t));
                EXPECT_EQ(f.relative(Date::since1970(0), Date::since1970(7200)), "2 hours ago");
            }
        });
    }
    // Join before the vector goes away: destroying a joinable std::thread ends the process.
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace dravik
