/*
 * Checks the sentences, labels, filters and tints that StoryWording derives from storage figures.
 * Points and maps come from the story fixtures, placed by an offset in seconds and by used bytes
 * out of a 1 TB total, and the tests share no mutable state. Fixed wording is compared as whole
 * literals, so a changed word, unit or separator fails here. Dates and some byte counts are built
 * with the formatting helpers instead, so those expectations follow a change of format.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "StoryFixtures.h"
#include "core/DateStyles.h"
#include "storage/DiskRunwayText.h"
#include "storage/StoryWording.h"

namespace dravik {
namespace {

using test::kGB;
using test::kHour;
using test::point;
using namespace StoryWording;

// 64 MiB, the largest change still worded as none. The texts count in decimal units, so one byte
// more reads 67.1 MB.
constexpr std::int64_t kBand = 67'108'864;
// 256 MiB, the smallest domain change that is reported. This bound is inclusive: a change of
// exactly this size counts, while one of exactly kBand does not.
constexpr std::int64_t kMeaningful = 268'435'456;

// The cases sit on both sides of each edge. A positive delta means more storage in use to
// changeHeadline, but more free space in the points given to freeChangeSince.
TEST(StoryWording, TheDeadBandHoldsUpTo64MiBEitherWay) {
    struct Case {
        std::int64_t delta;
        const char* headline;
        const char* available;
        const char* freeNow;  // the newest point has `delta` more free bytes
    };
    const Case cases[] = {
        {kBand, "Storage use is holding steady", "No meaningful change", "Same free space as now"},
        {-kBand, "Storage use is holding steady", "No meaningful change", "Same free space as now"},
        {0, "Storage use is holding steady", "No meaningful change", "Same free space as now"},
        {kBand + 1, "67.1 MB more storage is in use", "67.1 MB more", "67.1 MB more free now"},
        {-kBand - 1, "67.1 MB less storage is in use", "67.1 MB less", "67.1 MB less free now"},
        {-3 * kGB, "3 GB less storage is in use", "3 GB less", "3 GB less free now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(changeHeadline(c.delta), c.headline);
        EXPECT_EQ(availableChangeLabel(c.delta), c.available);
        const auto then = point("then", 0, 500 * kGB);
        // Used space falls by delta so that free space grows by it: a delta of -3 GB takes used
        // from 500 to 503 GB, hence "3 GB less free now".
        const auto now = point("now", kHour, 500 * kGB - c.delta);
        EXPECT_EQ(freeChangeSince(then, now), c.freeNow);
    }
}

TEST(StoryWording, SignedBytesUseTheMinusSignAndSaturate) {
    EXPECT_EQ(signedBytes(0), "0 B");
    EXPECT_EQ(signedBytes(2 * kGB), "+2 GB");
    EXPECT_EQ(signedBytes(-2 * kGB), "\u22122 GB");
    // U+2212 takes three bytes in UTF-8 and none of them is '-', so this finds nothing but an
    // ASCII hyphen.
    EXPECT_EQ(signedBytes(-2 * kGB).find('-'), std::string::npos);
    // The most negative count has no magnitude in 64 bits: the largest stands in.
    const auto lowest = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(signedBytes(lowest), "\u2212" + byteText(std::numeric_limits<std::int64_t>::max()));
    // Negating -2^63 would overflow, as 2^63 is one above the largest value. The headline
    // therefore shows 2^63 - 1, and the sign still picks "less".
    EXPECT_EQ(changeHeadline(lowest), byteText(std::numeric_limits<std::int64_t>::max()) + " less storage is in use");
}

TEST(StoryWording, CapacitySummaryShowsNoNegativeUsedSpace) {
    const auto latest = point("now", 0, 400 * kGB);
    const std::string date = DateStyles::abbreviatedDateAndShortTime(latest.capturedAt);
    EXPECT_EQ(capacitySummary(latest, std::nullopt), "400 GB used of 1 TB · Checked " + date);
    // With a comparison the summary leads with available space and drops the total. The figures
    // are those of the latest point; the older 300 GB must not appear.
    const StorageStoryComparison comparison{point("then", -kHour, 300 * kGB), latest};
    EXPECT_EQ(capacitySummary(latest, comparison), "600 GB available · 400 GB used · Checked " + date);

    // More available than total: nothing is used.
    const auto odd = point("odd", 0, -5 * kGB);
    // Used space of -5 GB stands for 1,005 GB available out of 1,000 GB; the difference is clamped
    // to 0.
    EXPECT_EQ(usedSpace(odd), 0);
    EXPECT_EQ(capacitySummary(odd, std::nullopt), byteText(0) + " used of 1 TB · Checked " + date);
}

// "Since" needs the last argument, which marks the current comparison, to be true, and the scope
// and the rewound flag not to be step and true together.
TEST(StoryWording, PeriodLabelSaysSinceForTheCurrentComparisonAndFromToOtherwise) {
    const auto older = point("older", 0, 400 * kGB);  // 2027-01-15 08:00 UTC
    // Three hours after 08:00 is 11:00 on the same day, so the end of the period is given as a
    // time without its date. The literal hour expects times shown in UTC.
    const StorageStoryComparison sameDay{older, point("newer", 3 * kHour, 410 * kGB)};
    const StorageStoryComparison nextDay{older, point("later", 30 * kHour, 410 * kGB)};
    const std::string from = DateStyles::abbreviatedDateAndShortTime(older.capturedAt);
    using Scope = StoryChangeScope;

    EXPECT_EQ(periodLabel(sameDay, Scope::sinceThen, false, true), "Since your map on " + from);
    EXPECT_EQ(periodLabel(sameDay, Scope::step, false, true), "Since your map on " + from);
    EXPECT_EQ(periodLabel(sameDay, Scope::sinceThen, true, true), "Since your map on " + from);
    // A rewound step, or a comparison that is not the current one, names both ends.
    EXPECT_EQ(periodLabel(sameDay, Scope::step, true, true), "From your map on " + from + " to 11:00\u202FAM");
    // Thirty hours later is 14:00 on the next day, where a bare time would mislead, so the end
    // carries its date too.
    EXPECT_EQ(periodLabel(nextDay, Scope::sinceThen, false, false),
              "From your map on " + from + " to " + DateStyles::abbreviatedDateAndShortTime(nextDay.newer.capturedAt));
}

TEST(StoryWording, RunwayLineAddsTheLowDateWhileFillingUp) {
    DiskRunway runway;
    runway.state = DiskRunway::Steady{};
    EXPECT_EQ(runwayLine(runway), DiskRunwayText::statusTitle(runway));
    const Date low = test::kStoryStart + 12 * 86'400.0;
    // The day count and the date have to agree, since both go into the expected label: 12 days of
    // 86,400 seconds after the start.
    runway.state = DiskRunway::FillingUp{12, low};
    EXPECT_EQ(runwayLine(runway), DiskRunwayText::statusTitle(runway) + ", around " + DiskRunwayText::dateLabel(low, 12));
}

TEST(StoryWording, MeaningfulDomainChangesStartAt256MiBEitherWay) {
    const auto domains = [](std::int64_t downloads, std::int64_t media, std::int64_t documents) {
        // Every domain starts from 100 GB, so a negative change still leaves a positive total.
        return std::vector<StorageDomainTotal>{{StorageDomain::documents, 100 * kGB + documents},
                                               {StorageDomain::downloads, 100 * kGB + downloads},
                                               {StorageDomain::media, 100 * kGB + media}};
    };
    const auto older = test::map("older", {.seconds = 0, .used = 300 * kGB, .mappedBytes = 300 * kGB,
                                           .domains = domains(0, 0, 0)});
    // Downloads grow and media shrink by exactly the bound; documents grow by one byte less and
    // must be left out.
    const auto newer = test::map("newer", {.seconds = kHour, .used = 300 * kGB, .mappedBytes = 300 * kGB,
                                           .domains = domains(kMeaningful, -kMeaningful, kMeaningful - 1)});
    const StorageStoryComparison comparison{older, newer};
    ASSERT_TRUE(comparison.hasComparableDomains());
    const auto meaningful = meaningfulDomainChanges(comparison);
    // Fatal on a mismatch, because the lines below index both elements.
    ASSERT_EQ(meaningful.size(), 2u);
    // The two changes are equally large, so size cannot decide their order; downloads come before
    // media as in the totals.
    EXPECT_EQ(meaningful[0].domain, StorageDomain::downloads);
    EXPECT_EQ(meaningful[1].domain, StorageDomain::media);
}

TEST(StoryWording, UniqueCandidatesKeepTheFirstCopyInItsPlace) {
    const auto candidate = [](std::uint8_t id, const char* name) {
        ScanCandidate c;
        // The number fills the first byte and the rest stay zero, so equal numbers give equal ids
        // whatever the names.
        Uuid::Bytes bytes{};
        bytes[0] = id;
        c.id = Uuid(bytes);
        c.displayName = name;
        return c;
    };
    // Ids 1 and 2 return under other names. Matching by name would keep all five, and keeping the
    // last copy would yield "a again" and "b again".
    const auto unique = uniqueCandidates({candidate(1, "a"), candidate(2, "b"), candidate(1, "a again"),
                                          candidate(3, "c"), candidate(2, "b again")});
    std::vector<std::string> names;
    for (const auto& c : unique) names.push_back(c.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StoryWording, DomainTintsAreTokensOfBothAppearances) {
    EXPECT_EQ(domainTint(StorageDomain::downloads), StoryTint(SystemColor::blue));
    EXPECT_EQ(domainTint(StorageDomain::otherUserFiles), StoryTint(TXColor::accentDeep));
    EXPECT_EQ(domainTint(StorageDomain::systemManaged), StoryTint(TXColor::secondary));
    EXPECT_EQ(domainTint(StorageDomain::unmapped), StoryTint(TXColor::tertiary));
    EXPECT_EQ(domainTint(StorageDomain::other), StoryTint(TXColor::tertiary));
    // The desktop colours have a light and a dark value; each domain but the
    // last two has its own colour.
    std::vector<Rgba> light;
    // The domains other and unmapped are left out because they share the tertiary tint and would
    // fail the uniqueness check.
    for (StorageDomain d : {StorageDomain::downloads, StorageDomain::documents, StorageDomain::media,
                            StorageDomain::developerData, StorageDomain::applications,
                            StorageDomain::applicationData, StorageDomain::otherUserFiles,
                            StorageDomain::otherVolumes, StorageDomain::systemManaged}) {
        const Rgba l = resolve(domainTint(d), Appearance::light);
        EXPECT_NE(l, resolve(domainTint(d), Appearance::dark)) << static_cast<int>(d);
        // Each light colour is compared with those before it, which covers every pair once. Dark
        // values are checked only against their own light one.
        for (const Rgba& seen : light) EXPECT_NE(l, seen) << static_cast<int>(d);
        light.push_back(l);
    }
}

}  // namespace
}  // namespace dravik
