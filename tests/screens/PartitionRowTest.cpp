/*
 * Covers the row that stands for one disk segment at two levels: the plain presentation worked out
 * from a segment, a reference size and a selected flag, and the widget that shows it. The first
 * three tests compare presentation values and need no widget. The last one hands a presentation to
 * a real row, clicks it and reads back what assistive technology is told. Segments come from the
 * fixture helpers, with single fields overwritten where a test needs a certain size or format.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "screens/partitioning/PartitionRowPresentation.h"
#include "screens/views/partitioning/PartitionRow.h"

namespace dravik::test {
namespace {

TEST(PartitionRow, BarsCompareEachSegmentWithTheLargest) {
    // 200 MB of EFI, 500 GB of APFS and 1.5 TB free on one disk.
    const std::int64_t largest = 1'500 * kGB;
    // The largest segment fills 0.74 of the track, here 71.04. 500 GB against 1,500 GB gets a
    // third of that, 23.68.
    const double track = 96;
    struct Case {
        std::int64_t size;
        double fill;
    };
    // By proportion 200 MB would get about 0.0095, too thin to see, so a segment that isn't empty
    // gets at least the stub, while size zero gets no bar at all.
    const Case cases[] = {
        {largest, 0.74 * track},
        {500 * kGB, 500.0 / 1500 * 0.74 * track},
        {200'000'000, 3},  // the stub
        {0, 0},
    };
    for (const Case& c : cases) {
        DiskSegment s = partition("s", PartitionFormat::apfs);
        s.size = c.size;
        const PartitionRowPresentation row = presentPartitionRow(s, largest, false);
        EXPECT_NEAR(relativeBarFill(row.barFraction, track), c.fill, 1e-9) << c.size;
    }
}

TEST(PartitionRow, SymbolsUsageAndColoursFollowTheFormat) {
    struct Case {
        DiskSegment segment;
        const char* symbol;
        const char* usage;
        TXColor usageColor;
        const char* spoken;
    };
    // Being free must win over the format: with exFAT set, the row still has to read as not in
    // use.
    DiskSegment freeWithFormat = freeStretch(0, kGB);
    freeWithFormat.format = PartitionFormat::exfat;  // whatever it carries
    const Case cases[] = {
        {freeWithFormat, "square.dashed", "Not in use", TXColor::secondary, "free space"},
        {partition("a", PartitionFormat::exfat), "arrow.left.arrow.right", "Mac and Windows", TXColor::accentDeep,
         "Mac and Windows"},
        {partition("b", PartitionFormat::fat), "arrow.left.arrow.right", "Mac and Windows", TXColor::accentDeep,
         "Mac and Windows"},
        {partition("c", PartitionFormat::ntfs), "pc", "Windows · read-only on Mac", TXColor::accentDeep,
         "Windows · read-only on Mac"},
        {partition("d", PartitionFormat::efi), "gearshape", "Used to start up", TXColor::secondary, "Used to start up"},
        {partition("e", PartitionFormat::other), "questionmark.square.dashed", "Not readable on Mac or Windows",
         TXColor::secondary, "Not readable on Mac or Windows"},
        {partition("f", PartitionFormat::apfs), "macwindow", "Mac only", TXColor::secondary, "Mac only"},
        {partition("g", PartitionFormat::hfs), "macwindow", "Mac only", TXColor::secondary, "Mac only"},
    };
    for (const Case& c : cases) {
        const PartitionRowPresentation row = presentPartitionRow(c.segment, kGB, false);
        EXPECT_EQ(row.symbol, c.symbol) << c.usage;
        EXPECT_EQ(row.usage, c.usage);
        EXPECT_EQ(row.usageColor, c.usageColor) << c.usage;
        // The spoken label is name, size and usage joined by commas. Taking the size from the
        // shared formatter keeps the test independent of how bytes are worded.
        EXPECT_EQ(row.accessibilityLabel,
                  c.segment.displayName() + ", " + SharedFormatters::shared().bytes(c.segment.size) + ", " + c.spoken);
    }
}

TEST(PartitionRow, TheSelectedRowIsSemiboldAndHighlightedInItsColour) {
    const DiskSegment free = freeStretch(0, 10 * kGB);
    const PartitionRowPresentation unselected = presentPartitionRow(free, 10 * kGB, false);
    EXPECT_FALSE(unselected.nameIsSemibold);
    EXPECT_EQ(unselected.color, PartitionColor::of(TXColor::tertiary));
    EXPECT_EQ(unselected.chevronColor, PartitionColor::of(TXColor::tertiary));
    const PartitionRowPresentation selected = presentPartitionRow(free, 10 * kGB, true);
    EXPECT_TRUE(selected.nameIsSemibold);
    EXPECT_EQ(selected.chevronColor, selected.color);

    // Free space is tertiary even when unselected, so the chevron is also checked against a
    // format's palette colour.
    const DiskSegment apfs = partition("disk4s2", PartitionFormat::apfs);
    EXPECT_EQ(presentPartitionRow(apfs, kGB, false).chevronColor, PartitionColor::of(TXColor::tertiary));
    EXPECT_EQ(presentPartitionRow(apfs, kGB, true).chevronColor, PartitionPalette::color(PartitionFormat::apfs));
}

TEST(PartitionRow, TheWholeRowIsOneSelectableButton) {
    DesignScope design;
    views::PartitionRow row;
    row.setPresentation(presentPartitionRow(freeStretch(0, 10 * kGB), 10 * kGB, true));
    // The click below lands on the middle of this size, so the two must change together.
    row.resize(600, 54);
    row.show();
    int clicks = 0;
    QObject::connect(&row, &QAbstractButton::clicked, [&] { ++clicks; });
    // The empty space between the name and the bar takes the click too.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 27));
    EXPECT_EQ(clicks, 1);
    const A11y a = a11y(&row);
    EXPECT_EQ(a.role, QAccessible::Button);
    EXPECT_EQ(a.name, QString::fromStdString("Free space, " + SharedFormatters::shared().bytes(10 * kGB) + ", free space"));
    EXPECT_TRUE(a.state.selected);
    // Without children, a screen reader meets one button with one label instead of separate parts.
    EXPECT_EQ(a.childCount, 0);
}

}  // namespace
}  // namespace dravik::test
