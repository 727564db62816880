/*
 * Table-driven checks of the disk meter, which turns a disk's total and available bytes plus one
 * cleanup segment into ordered parts, bar widths and a legend. Used space is total minus
 * available; the rest is what remains of it after the cleanup's parts, except that freed space is
 * added after it. The parts keep raw byte counts, even negative ones, and the widths do the
 * clamping.
 */
#include <gtest/gtest.h>

#include <limits>

#include "screens/cleanup/CleanupDiskMeter.h"

namespace dravik {
namespace {

using Segment = CleanupDiskMeter::Segment;
using Fill = CleanupDiskMeter::Fill;
using Part = CleanupDiskMeter::Part;
constexpr std::int64_t TB = 1'000'000'000'000;
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

CleanupDiskMeter meter(std::int64_t total, std::int64_t available, Segment segment, std::int64_t held = 0) {
    return CleanupDiskMeter(CleanupSheetDisk{"Computer", total, available, held}, segment);
}

TEST(CleanupDiskMeter, PartsAndWidths) {
    struct Case {
        const char* name;
        CleanupDiskMeter meter;
        std::vector<Part> parts;
        std::vector<double> widths;  // for a bar 500 points wide
    };
    // Widths are bytes times 500 over the total: 200 GB of 1 TB gives 100. A cleanup part above
    // zero is raised to at least 10 and the rest pays for it: 0.0005 becomes 10 and 249.9995 drops
    // to 240. Zero or negative parts get no width. In the damaged case total minus available, kMax
    // + 5, is held at kMax, and so is the unmoved remainder, kMax + kMax.
    const Case cases[] = {
        {"selection on a quarter-full disk", meter(TB, 750 * GB, Segment::selected(50 * GB)),
         {{200 * GB, Fill::rest, false}, {50 * GB, Fill::selection, true}},
         {100, 25}},
        {"1 MB on 1 TB: widened to 10, taken from the rest", meter(TB, 500 * GB, Segment::selected(1'000'000)),
         {{500 * GB - 1'000'000, Fill::rest, false}, {1'000'000, Fill::selection, true}},
         {249.9995 - (10 - 0.0005), 10}},
        {"total 0: only the cleanup's minimum", meter(0, 0, Segment::moving(5, 10)),
         {{-10, Fill::rest, false}, {5, Fill::trash, true}, {5, Fill::selection, true}},
         {0, 10, 10}},
        {"moving with 0 moved: the Trash part stays 0", meter(TB, 500 * GB, Segment::moving(0, 100 * GB)),
         {{400 * GB, Fill::rest, false}, {0, Fill::trash, true}, {100 * GB, Fill::selection, true}},
         {200, 0, 50}},
        {"selection above used: the rest is negative and 0 wide", meter(100, 90, Segment::selected(50)),
         {{-40, Fill::rest, false}, {50, Fill::selection, true}},
         {0, 250}},
        {"in the Trash", meter(TB, 500 * GB, Segment::inTrash(100 * GB)),
         {{400 * GB, Fill::rest, false}, {100 * GB, Fill::trash, true}},
         {200, 50}},
        {"freed: after the whole used space", meter(TB, 500 * GB, Segment::freed(100 * GB)),
         {{500 * GB, Fill::rest, false}, {100 * GB, Fill::freed, true}},
         {250, 50}},
        {"none", meter(TB, 500 * GB, Segment::none()), {{500 * GB, Fill::rest, false}}, {250}},
        {"damaged sizes saturate", meter(kMax, -5, Segment::moving(-kMax, kMax)),
         {{0, Fill::rest, false}, {-kMax, Fill::trash, true}, {kMax, Fill::selection, true}},
         {0, 0, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.meter.parts(), c.parts);
        const std::vector<double> widths = c.meter.widths(500);
        // Fatal, because the loop indexes both lists with one counter.
        ASSERT_EQ(widths.size(), c.widths.size());
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-6) << i;
    }
}

TEST(CleanupDiskMeter, Legends) {
    // Free space, the selection and the held bytes add up to the promise: 250 + 3 + 7 = 260.
    EXPECT_EQ(meter(TB, 250 * GB, Segment::selected(3 * GB), 7 * GB).legend(),
              "250 GB free \u00B7 about 260 GB once you empty the Trash");
    EXPECT_EQ(meter(TB, 250 * GB, Segment::selected(3 * GB)).legend(),
              "250 GB free \u00B7 about 253 GB once you empty the Trash");
    EXPECT_EQ(meter(TB, 250 * GB, Segment::inTrash(3 * GB)).legend(), "3 GB in Trash \u00B7 250 GB free");
    EXPECT_EQ(meter(TB, 250 * GB, Segment::freed(3 * GB)).legend(), "+3 GB from this cleanup");
    EXPECT_EQ(meter(TB, 250 * GB, Segment::moving(1, 3)).legend(), "250 GB free");
    EXPECT_EQ(meter(TB, 250 * GB, Segment::none()).legend(), "250 GB free");
    // A damaged receipt: the promise holds at the limit instead of wrapping negative.
    EXPECT_EQ(meter(TB, 250 * GB, Segment::selected(kMax), kMax).legend().find('-'), std::string::npos);
}

}  // namespace
}  // namespace dravik
