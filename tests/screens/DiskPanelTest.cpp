/*
 * Checks the disk panel in two steps: first the values presentDiskPanel derives from a DiskLayout
 * and a selection, then the widgets that show them. The widget tests keep one DiskPanel, hand it
 * one presentation after another and call partitioningTurn before they look at positions or
 * visibility. Selection makes a round trip: a click on a row reports a segment id through the
 * callback, and the test feeds that id back in the next presentation. What must survive the trip
 * is the row objects themselves, while a change of disk must leave none of the former rows drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QTest>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "design/views/DesignLabel.h"
#include "design/views/TextCut.h"
#include "screens/partitioning/DiskPanelPresentation.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/PartitionRow.h"
#include "screens/views/partitioning/SegmentDetail.h"

namespace dravik::test {
namespace {

TEST(DiskPanel, SummaryCountsPartitionsAndUseAndNamesTheKind) {
    DiskSegment efi = partitionAt("s1", PartitionFormat::efi, "", 0, 200'000'000);
    DiskSegment apfs = partitionAt("s2", PartitionFormat::apfs, "A", 1, kGB);
    DiskSegment exfat1 = partitionAt("s3", PartitionFormat::exfat, "B", 2, kGB);
    DiskSegment exfat2 = partitionAt("s4", PartitionFormat::exfat, "C", 3, kGB);
    DiskSegment system = partitionAt("s5", PartitionFormat::system, "", 4, kGB);
    const DiskSegment gap = freeStretch(5, kGB);
    struct Count {
        std::vector<DiskSegment> segments;
        const char* text;
    };
    // EFI and system partitions and free stretches are left out of the count. The first case has
    // three segments and gives 1; the second has three as well and gives 2, because just the EFI
    // one drops out. Zero takes the plural.
    const Count counts[] = {
        {{efi, apfs, gap}, "1 partition"},
        {{efi, exfat1, exfat2}, "2 partitions"},
        {{gap}, "0 partitions"},
        {{efi, system}, "0 partitions"},
        {{}, "0 partitions"},
    };
    for (const Count& c : counts) EXPECT_EQ(partitionCount(disk("d", c.segments)), c.text);

    DiskSegment inUse = apfs;
    inUse.used = 200 * kGB;
    DiskSegment unknown = exfat1;
    // One known use beside an unknown one still gives a figure: the sum of what is known, here 200
    // * kGB. The figure is not held to the size of the partition, which is smaller.
    DiskLayout d = disk("d", {inUse, unknown, gap});
    EXPECT_EQ(presentDiskPanel(d, {}).used, SharedFormatters::shared().bytes(200 * kGB) + " used");
    EXPECT_EQ(diskUsed(disk("d", {})), 0);
    // Nothing read of any partition is not an empty disk; free space alone is.
    const std::string zero = SharedFormatters::shared().bytes(0) + " used";
    EXPECT_EQ(presentDiskPanel(disk("d", {unknown, gap}), {}).used, "Use unknown");
    // An EFI partition next to an unread one does not turn the unknown use into zero.
    EXPECT_EQ(presentDiskPanel(disk("d", {efi, unknown}), {}).used, "Use unknown");
    EXPECT_EQ(presentDiskPanel(disk("d", {gap}), {}).used, zero);
    EXPECT_EQ(presentDiskPanel(disk("d", {}), {}).used, zero);

    struct Kind {
        bool image, startup, internal;
        const char* kind;
        const char* symbol;
    };
    // The first two rows set two flags each to fix the order of choice: a disk image wins over the
    // startup disk, and the startup disk wins over internal. With no flag set the disk is
    // external. The symbol follows the same choice, so an image gets the external drive's.
    const Kind kinds[] = {
        {true, true, false, "Disk image", "externaldrive"},
        {false, true, true, "Startup disk", "internaldrive"},
        {false, false, true, "Internal", "internaldrive"},
        {false, false, false, "External", "externaldrive"},
    };
    for (const Kind& k : kinds) {
        DiskLayout each = disk("d", {});
        each.size = 2000 * kGB;
        each.isDiskImage = k.image;
        each.containsStartup = k.startup;
        each.isInternal = k.internal;
        const DiskPanelPresentation p = presentDiskPanel(each, {});
        EXPECT_EQ(p.sizeLine, SharedFormatters::shared().bytes(2000 * kGB) + " total  ·  " + k.kind);
        EXPECT_EQ(p.driveSymbol, k.symbol) << k.kind;
    }
}

TEST(DiskPanel, RowsMeasureAgainstTheLargestSegmentAndTheDetailFollowsTheSelection) {
    const DiskLayout d = externalDrive();
    const DiskPanelPresentation p = presentDiskPanel(d, {d.segments[4].id, true, std::nullopt, {}});
    // Stops the test here when rows are missing, since the checks below index rows 4 and 5.
    ASSERT_EQ(p.rows.size(), d.segments.size());
    // The free stretch at the end is the largest: its bar is the longest.
    EXPECT_EQ(p.rows[5].barFraction, 1);
    EXPECT_TRUE(p.rows[4].isSelected);
    EXPECT_EQ(std::count_if(p.rows.begin(), p.rows.end(), [](const auto& r) { return r.isSelected; }), 1);
    ASSERT_TRUE(p.detail);
    EXPECT_EQ(p.detail->name, "SHARE");

    EXPECT_FALSE(presentDiskPanel(d, {}).detail);
    // A selected id that matches no segment of this disk gives no detail, so a selection left over
    // from another disk is harmless to the presentation.
    EXPECT_FALSE(presentDiskPanel(d, {std::string("disk9s1"), true, std::nullopt, {}}).detail) << "another disk's";

    // The largest segment is 0 bytes as well, so a plain division would be 0 / 0. The bar has to
    // come out as 0, not as NaN.
    DiskLayout zero = disk("d", {partitionAt("s1", PartitionFormat::exfat, "Z", 0, 0)});
    const DiskPanelPresentation only = presentDiskPanel(zero, {});
    ASSERT_EQ(only.rows.size(), 1u);
    EXPECT_EQ(only.rows[0].barFraction, 0);
}

TEST(DiskPanel, RowsAreKeptBySegmentAndTheDetailMovesBesideTheListWhenWide) {
    DesignScope design;
    const DiskLayout d = externalDrive();
    std::vector<std::string> selected;
    // The callback holds `selected` by reference, so the vector is declared before the panel and
    // outlives it.
    views::DiskPanel panel({[&](const std::string& id) { selected.push_back(id); }, {}});
    panel.setPresentation(presentDiskPanel(d, {d.segments[1].id, true, std::nullopt, {}}));
    panel.resize(1000, 900);
    panel.show();
    partitioningTurn();
    EXPECT_TRUE(panel.isWide());
    EXPECT_EQ(panel.rowsMade(), 6);
    views::PartitionRow* share = panel.row(d.segments[4].id);
    ASSERT_NE(share, nullptr);
    // The click reports the id of the row, disk4s4. The new selection itself arrives with the
    // presentation set below.
    QTest::mouseClick(share, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(selected, std::vector<std::string>{"disk4s4"});

    panel.setPresentation(presentDiskPanel(d, {d.segments[4].id, true, std::nullopt, {}}));
    partitioningTurn();
    EXPECT_EQ(panel.rowsMade(), 6) << "a new selection repaints rows, it makes none";
    // The same pointer as before the change: the row is kept by its segment id and just given new
    // content.
    EXPECT_EQ(panel.row(d.segments[4].id), share);
    EXPECT_TRUE(share->presentation().isSelected);
    EXPECT_EQ(panel.detail()->presentation()->name, "SHARE");
    EXPECT_TRUE(panel.detail()->isVisibleTo(&panel));
    // Both positions are mapped to the panel, because x() alone is relative to a widget's own
    // parent. The detail must start more than 300 pixels to the right of the row's left edge.
    EXPECT_GT(panel.detail()->mapTo(&panel, QPoint()).x(), share->mapTo(&panel, QPoint()).x() + 300);

    panel.resize(700, 1200);
    partitioningTurn();
    EXPECT_FALSE(panel.isWide());
    // At 700 pixels the detail moves under the list, so it must start lower than the last row
    // does.
    EXPECT_GT(panel.detail()->mapTo(&panel, QPoint()).y(), panel.rows().back()->mapTo(&panel, QPoint()).y());

    panel.setPresentation(presentDiskPanel(d, {}));
    partitioningTurn();
    EXPECT_FALSE(panel.detail()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.noSelectionLabel()->isVisibleTo(&panel));
    EXPECT_EQ(panel.noSelectionLabel()->text(), "Select a partition.");
}

// Disk lists read one after another, each with another disk chosen: only
// the rows of the disk shown are drawn, each in a place of its own, and the
// summary speaks of that disk with none of its texts cut.
TEST(DiskPanel, EachDiskListShownDrawsOnlyItsOwnRowsAndAWholeSummary) {
    DesignScope design;
    const DiskLayout stick = readDisk("loop3", {partitionAt("loop3p1", PartitionFormat::exfat, "Photos 2024", 1'048'576, 64 * kGB)},
                                      "USB Stick");
    // This disk is one free stretch, so it counts 0 partitions and its use is a known zero, not
    // unknown.
    DiskLayout startup = disk("vda", {freeStretch(0, 274'877'906'944)}, "Disk");
    startup.size = 274'877'906'944;
    startup.containsStartup = true;
    DiskSegment full = partitionAt("sda1", PartitionFormat::exfat, "Archive", 1'048'576, 999 * kGB);
    full.used = 999'990'000'000;
    DiskLayout large = readDisk("sda", {full}, "Large");
    large.size = 1'000 * kGB;
    views::DiskPanel panel({});
    panel.resize(924, 420);
    panel.show();
    // The first two disks come round again, so going back to a disk is checked after another one
    // was shown in between.
    for (const DiskLayout* d : std::vector<const DiskLayout*>{&stick, &startup, &large, &stick, &startup}) {
        SCOPED_TRACE(d->id);
        const DiskPanelPresentation shown = presentDiskPanel(*d, {d->segments[0].id, true, std::nullopt, {}});
        panel.setPresentation(shown);
        partitioningTurn();
        (void)panel.grab();

        std::vector<views::PartitionRow*> drawn;
        // findChildren searches the whole widget tree, so it also finds a row that panel.rows() no
        // longer lists. Such a row, if still visible, makes the comparison below fail.
        for (auto* row : panel.findChildren<views::PartitionRow*>())
            if (row->isVisibleTo(&panel)) drawn.push_back(row);
        // Child order need not be screen order, so the rows are sorted from top to bottom before
        // they are compared with panel.rows().
        std::sort(drawn.begin(), drawn.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        EXPECT_EQ(drawn, panel.rows()) << "a row of a disk no longer shown is still drawn";
        ASSERT_EQ(drawn.size(), shown.rows.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i]->presentation().name, shown.rows[i].name);
            if (i > 0) {
                // QRect::bottom() is the last pixel row inside the rectangle. A row at y 0 with
                // height 40 has bottom 39, so a next row at 40 passes and one at 39 overlaps.
                EXPECT_GT(drawn[i]->y(), drawn[i - 1]->geometry().bottom());
            }
        }
        // The first of each pair is the label's object name. A text can be right and still be
        // drawn cut, so both are checked.
        for (const auto& [name, text] : {std::pair{"diskName", shown.name}, std::pair{"diskSizeLine", shown.sizeLine},
                                         std::pair{"diskUsed", shown.used}, std::pair{"partitionCount", shown.partitionCount}}) {
            auto* label = panel.findChild<DesignLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->text().toStdString(), text) << name;
            EXPECT_TRUE(TextCut::cutText(label).isEmpty()) << name << " is cut: " << text;
        }
    }
    // The loop ended on `startup`, so the labels must hold its texts and nothing of the larger
    // disks shown before.
    EXPECT_EQ(panel.findChild<DesignLabel*>(QStringLiteral("partitionCount"))->text(), "0 partitions");
    EXPECT_EQ(panel.findChild<DesignLabel*>(QStringLiteral("diskUsed"))->text(), "Zero KB used");
}

}  // namespace
}  // namespace dravik::test
