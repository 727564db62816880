/*
 * Pins down which uses a measured disk keeps up with and how that is put into words. Results made
 * by result() go through keepsUp, summary and presentSpeedUseLadder, and the tests compare the
 * sentence, the steps and the links between them. Two figures decide: the slower of the sequential
 * pair for every use, and the random read in addition for running apps. Because of that second
 * figure a use in the middle of the ladder can fail while a higher one is met, and several rows
 * are there for that case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LocaleGuard.h"
#include "screens/speedtest/SpeedTestUse.h"

namespace dravik {
namespace {

constexpr double MB = 1'000'000;

// A result whose slower sequential figure is `slower` and whose random read is `randomRead`.
SpeedTestResult result(double slower, double randomRead = 50 * MB) {
    // The read is 1 MB/s above the write, so the write is the figure that counts unless a test
    // overwrites one. The random write is 0 throughout, which would make uses fail if it were ever
    // taken into account.
    return {.date = Date::since1970(1'700'000'000), .sequentialWrite = slower, .sequentialRead = slower + MB,
            .randomRead = randomRead, .randomWrite = 0};
}

std::vector<bool> metFlags(const SpeedUseLadderPresentation& p) {
    std::vector<bool> out;
    for (const auto& s : p.steps) out.push_back(s.met);
    return out;
}

// The lit links, as "left-right" pairs of neighbouring steps.
std::vector<int> litLinks(const SpeedUseLadderPresentation& p) {
    std::vector<int> out;
    for (std::size_t i = 0; i + 1 < p.steps.size(); ++i) {
        const bool right = p.steps[i].rightLink == SpeedTestTint{TXColor::accent, 0.6};
        const bool left = p.steps[i + 1].leftLink == SpeedTestTint{TXColor::accent, 0.6};
        EXPECT_EQ(right, left) << "the two halves of link " << i << " are lit together";
        if (right) out.push_back(static_cast<int>(i));
    }
    return out;
}

TEST(SpeedTestUse, SummarySentencesAlongTheLadder) {
    struct Case {
        double slower, randomRead;
        const char* sentence;
    };
    // The sentence joins the highest use that is met with the lowest one that is not. At 400 MB/s
    // with a random read of 10 MB/s, 4K editing is met while running apps and 8K editing fail, so
    // apps is named although it stands below 4K. With nothing met or nothing missed, one half has
    // no use to name, hence the two special sentences.
    const Case cases[] = {
        {20 * MB, 50 * MB, "Too slow even for backups."},
        {30 * MB, 50 * MB, "Keeps up with backups. Too slow for a photo library."},
        {150 * MB, 50 * MB, "Keeps up with a photo library. Too slow for running apps."},
        {250 * MB, 20 * MB, "Keeps up with running apps. Too slow for 4K editing."},
        {400 * MB, 10 * MB, "Keeps up with 4K editing. Too slow for running apps."},
        {500 * MB, 20 * MB, "Keeps up with 4K editing. Too slow for 8K editing."},
        {1200 * MB, 10 * MB, "Keeps up with 8K editing. Too slow for running apps."},
        {1200 * MB, 20 * MB, "Keeps up with everything, even 8K editing."},
    };
    for (const Case& c : cases) EXPECT_EQ(summary(result(c.slower, c.randomRead)), c.sentence) << c.slower;
}

TEST(SpeedTestUse, ThresholdsAreInclusiveAndOnlyAppsReadsTheRandomFigure) {
    EXPECT_TRUE(keepsUp(result(200 * MB, 15'000'000), SpeedTestUse::apps)) << "exactly 15,000,000 meets it";
    EXPECT_FALSE(keepsUp(result(200 * MB, 14'999'999), SpeedTestUse::apps));
    EXPECT_FALSE(keepsUp(result(199'999'999, 50 * MB), SpeedTestUse::apps));
    // Tests each use on its exact threshold and on the next smaller double, so a change from "at
    // least" to "more than" fails here. The random read stays at its own limit of 15,000,000,
    // which keeps apps dependent on the sequential figure alone.
    for (SpeedTestUse use : kSpeedTestUses) {
        const double threshold = facts(use).threshold;
        EXPECT_TRUE(keepsUp(result(threshold, 15'000'000), use)) << facts(use).title;
        EXPECT_FALSE(keepsUp(result(std::nextafter(threshold, 0.0), 15'000'000), use)) << facts(use).title;
    }
    // The slower figure counts, and the random write never does.
    SpeedTestResult r = result(2'000 * MB);
    // Now the read is the slower one: 79 MB/s passes the 30 of backups and misses the 80 of
    // photos, despite a write of 2,000 MB/s.
    r.sequentialRead = 79 * MB;
    r.randomWrite = 0;
    EXPECT_TRUE(keepsUp(r, SpeedTestUse::backups));
    EXPECT_FALSE(keepsUp(r, SpeedTestUse::photos));
}

TEST(SpeedTestUse, DamagedFiguresKeepUpWithNothingAndThrowNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bad value is tried in both places because a comparison with NaN is false, which makes a
    // minimum depend on the order: std::min(2e9, NaN) gives 2e9, but std::min(NaN, 2e9) gives NaN.
    // Either way no use may count as met.
    for (double bad : {nan, -5.0, 0.0, -inf}) {
        SpeedTestResult r = result(2'000 * MB);
        r.sequentialRead = bad;
        EXPECT_EQ(summary(r), "Too slow even for backups.") << bad;
        r = result(2'000 * MB);
        r.sequentialWrite = bad;
        EXPECT_EQ(summary(r), "Too slow even for backups.") << bad;
    }
    // Very large but finite figures are not treated as damaged.
    SpeedTestResult huge = result(1e300, 1e300);
    EXPECT_EQ(summary(huge), "Keeps up with everything, even 8K editing.");
    SpeedTestResult noRandom = result(2'000 * MB, nan);
    EXPECT_FALSE(keepsUp(noRandom, SpeedTestUse::apps));
}

// Without a result the steps must read "Not tested yet" and not "Too slow", which would claim a
// measurement.
TEST(SpeedTestUse, LadderWithoutAResult) {
    const SpeedUseLadderPresentation p = presentSpeedUseLadder(std::nullopt);
    EXPECT_EQ(p.heading, "Keeps up with");
    EXPECT_EQ(p.top, std::nullopt);
    EXPECT_TRUE(litLinks(p).empty());
    for (const SpeedUseLadderStep& s : p.steps) {
        EXPECT_FALSE(s.met);
        EXPECT_FALSE(s.isTop);
        EXPECT_EQ(s.badgeFill, (SpeedTestTint{TXColor::text, 0.04}));
        EXPECT_EQ(s.badgeContent.color, TXColor::tertiary);
        EXPECT_EQ(s.titleColor.color, TXColor::secondary);
        EXPECT_EQ(s.accessibilityValue, "Not tested yet");
    }
    // The ends have no outer neighbour, so the first step hides its left half and the last its
    // right half.
    EXPECT_FALSE(p.steps.front().showsLeftLink);
    EXPECT_TRUE(p.steps.front().showsRightLink);
    EXPECT_TRUE(p.steps.back().showsLeftLink);
    EXPECT_FALSE(p.steps.back().showsRightLink);
    const char* titles[] = {"Backups", "Photo library", "Running apps", "4K editing", "8K editing"};
    const char* labels[] = {"30 MB/s", "80 MB/s", "200 MB/s", "300 MB/s", "1 GB/s"};
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        EXPECT_EQ(p.steps[i].title, titles[i]);
        EXPECT_EQ(p.steps[i].accessibilityLabel, titles[i]);
        EXPECT_EQ(p.steps[i].thresholdLabel, labels[i]);
        // The steps light up one after another, 0.07 apart: the fourth, index 3, starts at 0.21.
        EXPECT_DOUBLE_EQ(p.steps[i].animationDelay, 0.07 * static_cast<double>(i));
    }
    EXPECT_EQ(p.steps[3].badge.kind, SpeedTestUseBadge::Kind::text);
    EXPECT_EQ(p.steps[3].badge.content, "4K");
}

TEST(SpeedTestUse, LadderStatesOfResults) {
    struct Case {
        const char* name;
        SpeedTestResult result;
        std::vector<bool> met;
        std::optional<SpeedTestUse> top;
        std::vector<int> links;
    };
    // A link is lit when the steps on both its sides are met. In the 400 MB/s row apps fails at
    // index 2, which darkens links 1 and 2, and 8K fails at index 4, which darkens link 3; only
    // link 0 is left, although the top is 4K editing.
    const Case cases[] = {
        {"29,999,999", result(29'999'999), {false, false, false, false, false}, std::nullopt, {}},
        {"exactly 30,000,000", result(30'000'000), {true, false, false, false, false}, SpeedTestUse::backups, {}},
        {"400 MB/s, R 10 MB/s", result(400 * MB, 10 * MB), {true, true, false, true, false}, SpeedTestUse::video4K,
         {0}},
        {"all five", result(1'500 * MB), {true, true, true, true, true}, SpeedTestUse::video8K, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeedUseLadderPresentation p = presentSpeedUseLadder(c.result);
        EXPECT_EQ(metFlags(p), c.met);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(litLinks(p), c.links);
        for (const SpeedUseLadderStep& s : p.steps) {
            // With no top the optional is empty and equals no use, so no step may be marked as the
            // top.
            EXPECT_EQ(s.isTop, s.use == c.top);
            EXPECT_EQ(s.accessibilityValue, s.met ? "Keeps up" : "Too slow");
            EXPECT_EQ(s.titleColor.color, s.met ? TXColor::text : TXColor::tertiary);
            // The top is tested before `met`, since it is itself a met step but has its own
            // colours.
            if (s.isTop) {
                EXPECT_EQ(s.badgeFill.color, TXColor::accentFill);
                EXPECT_EQ(s.badgeContent.color, TXColor::onAccent);
            } else if (s.met) {
                EXPECT_EQ(s.badgeFill, (SpeedTestTint{TXColor::text, 0.08}));
                EXPECT_EQ(s.badgeContent.color, TXColor::accent);
            } else {
                EXPECT_EQ(s.badgeContent.color, TXColor::tertiary);
            }
        }
    }
}

TEST(SpeedTestUse, SpeedLabelsInTheCurrentLocale) {
    struct Case {
        double bytesPerSecond;
        const char* english;
        const char* german;
    };
    // From 1,000 MB/s the label changes to GB/s with at most one decimal, and a zero decimal is
    // dropped: 1,000 MB/s is "1 GB/s" and 12,340 MB/s is "12.3 GB/s". 999.4 MB/s rounds to 999 and
    // so stays below the change of unit.
    const Case cases[] = {
        {30 * MB, "30 MB/s", "30 MB/s"},
        {999'400'000, "999 MB/s", "999 MB/s"},
        {1'000 * MB, "1 GB/s", "1 GB/s"},
        {1'500 * MB, "1.5 GB/s", "1,5 GB/s"},
        {12'340 * MB, "12.3 GB/s", "12,3 GB/s"},
    };
    for (const Case& c : cases) {
        {
            // Each guard has a block of its own, so the English one has ended before the German
            // one begins. Formatting the same value under both shows that the label follows the
            // locale at the time of the call.
            test::LocaleGuard locale("en_US");
            EXPECT_EQ(speedLabel(c.bytesPerSecond), c.english);
        }
        {
            test::LocaleGuard locale("de_DE");
            EXPECT_EQ(speedLabel(c.bytesPerSecond), c.german);
        }
    }
}

}  // namespace
}  // namespace dravik
