// The sheets on a real disk, as root: a loop device through the Linux disk
// tool, changed through the page and its sheets, read back by the layout
// reader and, on its own, by blkid.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "PartitioningLoop.h"
#include "design/views/TessikButton.h"
#include "screens/partitioning/PartitionSheetSwitch.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/SegmentDetail.h"

namespace dravik::test {
namespace {

// Binary, 1,048,576 bytes, for the loop device only; the sheets count in decimal megabytes.
constexpr std::int64_t kMiB = 1 << 20;

// What blkid reads on the device itself, past any cache; empty for nothing.
std::string probedTag(const std::string& node, const std::string& tag) {
    try {
        // The value arrives with a line end, so trailing newlines are removed before callers
        // compare it.
        std::string value = runOrThrow({"blkid", "-p", "-o", "value", "-s", tag, node});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    } catch (const std::runtime_error&) {
        return "";
    }
}

// A partitioning page over a 2 GiB loop disk, with helpers that work it as a person would. The
// order of the members matters: loop takes page by reference, so page is declared first, is built
// first and is destroyed last.
struct SheetLoop {
    SheetLoop() : loop(page, 2048 * kMiB) {
        // Set before the test calls make(), so the sheets that open are the real views and their
        // confirmations reach this page's own model.
        page.sheetFactory = std::make_shared<views::PartitionSheetView>(
            std::make_shared<PartitioningModelSheetPort>(page.f.model));
    }
    // A fresh copy of the first disk at each call, so a test sees the layout after the latest
    // change; at() throws if no disk is left.
    DiskLayout disk() const { return page.f.model->disks()->at(0); }
    views::SegmentDetail* detail() const { return page.view->diskPanel()->detail(); }
    // Clicks `title` in the detail and gives the sheet that opened.
    views::PartitionSheetContent& open(const QString& title) {
        TessikButton* button = detail()->button(title);
        EXPECT_NE(button, nullptr) << title.toStdString();
        button->click();
        page.settle();
        // The cast gives null when the host shows nothing or some other widget, so a wrong sheet
        // fails the check below too.
        auto* sheet = qobject_cast<views::PartitionSheetContent*>(page.host->current());
        EXPECT_NE(sheet, nullptr) << title.toStdString();
        return *sheet;
    }
    void type(views::PartitionSheetContent& sheet, const QString& name) {
        QLineEdit* field = sheet.nameField()->field();
        // Selecting everything first makes the typed keys replace the starting name instead of
        // adding to it.
        field->selectAll();
        QTest::keyClicks(field, name);
    }
    void confirm(views::PartitionSheetContent& sheet) {
        sheet.buttons()->actionButton()->click();
        // Settling here lets callers read the disk right after a confirmation.
        page.settle();
    }
    std::string node(const DiskSegment& segment) const { return "/dev/" + segment.id; }

    PartitioningPage page;
    PartitioningLoop loop;
};

TEST(PartitionSheetLoop, AddRenameEraseAndDeleteThroughTheSheets) {
    // Asked before SheetLoop is constructed, because its constructor already needs the loop
    // device.
    if (auto reason = PartitioningLoop::reason()) GTEST_SKIP() << *reason;
    SheetLoop t;
    t.page.make();
    t.page.settle();
    const DiskSegment gap = t.disk().segments.back();
    ASSERT_EQ(gap.kind, DiskSegment::Kind::free);
    t.page.f.model->setSelectedSegmentID(gap.id);
    t.page.settle();

    // Add: a name, 1 GB of the gap, exFAT.
    views::PartitionSheetContent& add = t.open("Add Partition…");
    t.type(add, "Trips");
    // Megabytes: 1'000 must come out as exactly 1,000,000,000 bytes.
    add.slider()->setValue(1'000);
    t.confirm(add);
    ASSERT_EQ(*t.page.f.model->error(), std::nullopt);
    // A snapshot from just after the adding. Later steps use only its id and read the current name
    // and format through disk() again.
    std::optional<DiskSegment> trips;
    for (const DiskSegment& s : t.disk().segments)
        if (s.name == "Trips") trips = s;
    ASSERT_TRUE(trips);
    EXPECT_EQ(trips->size, 1'000'000'000);
    EXPECT_EQ(trips->format, PartitionFormat::exfat);
    EXPECT_EQ(probedTag(t.node(*trips), "LABEL"), "Trips");
    EXPECT_EQ(probedTag(t.node(*trips), "TYPE"), "exfat");

    // Rename it while it is mounted.
    t.page.f.model->setSelectedSegmentID(trips->id);
    t.page.settle();
    views::PartitionSheetContent& rename = t.open("Rename…");
    t.type(rename, "Tours");
    t.confirm(rename);
    EXPECT_EQ(t.disk().segment(trips->id)->name, "Tours");
    EXPECT_EQ(probedTag(t.node(*trips), "LABEL"), "Tours");

    // Erase it as FAT32.
    views::PartitionSheetContent& erase = t.open("Erase…");
    // Row 3 is FAT32; the last step shows exFAT in row 0 and APFS in row 1.
    erase.picker()->rows()[3]->click();
    t.type(erase, "Archive");
    t.confirm(erase);
    EXPECT_EQ(t.disk().segment(trips->id)->format, PartitionFormat::fat);
    EXPECT_EQ(probedTag(t.node(*trips), "TYPE"), "vfat");
    // FAT keeps its label in capitals, so the typed Archive comes back as ARCHIVE.
    EXPECT_EQ(probedTag(t.node(*trips), "LABEL"), "ARCHIVE");

    // Delete it.
    views::PartitionSheetContent& remove = t.open("Delete…");
    t.confirm(remove);
    EXPECT_FALSE(t.disk().segment(trips->id));
    EXPECT_EQ(probedTag(t.node(*trips), "TYPE"), "");

    // APFS can't be made here: its row says so and is never chosen; Photos stays as it was.
    t.page.f.model->setSelectedSegmentID(t.loop.partition(2));
    t.page.settle();
    views::PartitionSheetContent& apfs = t.open("Erase…");
    views::FormatPickerRow* row = apfs.picker()->rows()[1];
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("APFS isn’t available on Linux."));
    row->click();
    t.page.settle();
    EXPECT_TRUE(apfs.picker()->rows()[0]->row().isSelected) << "exFAT is still the one chosen";
    apfs.buttons()->cancelButton()->click();
    t.page.settle();
    EXPECT_EQ(probedTag("/dev/" + t.loop.partition(2), "TYPE"), "exfat");
    EXPECT_EQ(probedTag("/dev/" + t.loop.partition(2), "LABEL"), "Photos");
}

TEST(PartitionSheetLoop, DetachingTheLoopDeviceClosesAnOpenSheet) {
    if (auto reason = PartitioningLoop::reason()) GTEST_SKIP() << *reason;
    PartitioningPage page;
    PartitioningLoop loop(page);
    // Set before make(), since this test depends on the page hearing of real device changes.
    page.realBlockDevices = true;
    page.make();
    page.settle();
    // Opened through the controller and never confirmed, as only the closing matters here.
    page.view->controller().open(PartitionSheet::FirstAid{*page.f.model->disks()->at(0).segment(loop.partition(2))});
    page.settle();
    ASSERT_TRUE(page.host->currentID());
    runOrThrow({"losetup", "--detach", loop.disk->device()});
    loop.disk->markDetached();
    // Nothing in the test asks for a refresh, so the job awaited here has to come from the device
    // event itself.
    if (!page.f.main->waitForJob()) GTEST_SKIP() << "no device events reach this namespace";
    page.settle();
    // The controller, the host and the page must all agree that the sheet is gone and that no disk
    // is left.
    EXPECT_FALSE(page.view->controller().sheet());
    EXPECT_FALSE(page.host->currentID());
    EXPECT_EQ(page.view->presentation().content, PartitioningPagePresentation::Content::empty);
}

}  // namespace
}  // namespace dravik::test
