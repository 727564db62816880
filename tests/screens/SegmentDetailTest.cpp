/*
 * Checks the detail of one disk segment in two steps. Most tests hand a DiskLayout and a segment
 * to presentSegmentDetail, with a flag that is false while the model is busy and the partitions of
 * a running conversion, and compare the texts and commands that come back. The last two put such
 * presentations into a SegmentDetail widget, click its controls and read what its callback
 * receives. Segments are picked from externalDrive() by index, so the tests rely on its order:
 * EFI, APFS, Mac OS Extended, free space, exFAT, free end.
 */
#include <gtest/gtest.h>

#include <QMenu>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "design/views/TessikButton.h"
#include "screens/partitioning/SegmentDetailPresentation.h"
#include "screens/views/partitioning/SegmentDetail.h"
#include "screens/views/partitioning/SegmentDetailPieces.h"
#include "screens/views/partitioning/SymbolMenuButton.h"

namespace dravik::test {
namespace {

using Chip = CompatibilityChipPresentation;

// Keeps the menu's order, so comparing with an expected list checks the order as well as the
// entries.
std::vector<std::string> titles(const std::vector<PartitionCommand>& commands) {
    std::vector<std::string> out;
    for (const PartitionCommand& c : commands) out.push_back(c.title);
    return out;
}

// The titles of a detail's action buttons and, where one is disabled, its help.
std::vector<std::string> actionTitles(const SegmentDetailPresentation& p) {
    std::vector<std::string> out;
    // A missing actions block and one that holds nothing both give an empty list, which is what
    // the EFI case expects.
    if (!p.actions) return out;
    if (p.actions->addPartition) out.push_back(p.actions->addPartition->title);
    // This one is a sentence to show, not a command, so it is added as it stands. The expected
    // lists below follow the order used here: add, erase, grow, then the plain buttons.
    if (p.actions->eraseToUse) out.push_back(*p.actions->eraseToUse);
    if (p.actions->grow) out.push_back(p.actions->grow->title);
    for (const PartitionCommand& c : p.actions->buttons) out.push_back(c.title);
    return out;
}

// Searches only the plain buttons, so "Add Partition…" and "Grow Into Free Space" are not found
// here. The presentation must have an actions block. It must also outlive the result, which refers
// into it. An absent title throws, which fails the test with the title in the message.
const PartitionCommand& command(const SegmentDetailPresentation& p, const std::string& title) {
    for (const PartitionCommand& c : p.actions->buttons)
        if (c.title == title) return c;
    throw std::logic_error("no " + title);
}

TEST(SegmentDetail, ShareOfTheDisk) {
    // A disk of size 0 gives a single space, since no share can be worked out.
    EXPECT_EQ(shareOfDisk(5, 0), " ");
    // The share is rounded before the text is chosen: 4 of 1000 is 0.4 % and rounds to 0, so it
    // reads "Under 1%", while 5 of 1000 rounds up to 1.
    EXPECT_EQ(shareOfDisk(4, 1000), "Under 1% of disk");   // 0.4 %
    EXPECT_EQ(shareOfDisk(5, 1000), "1% of disk");         // 0.5 %
    // 12.5 must become 13. Cutting off the fraction, or rounding halves to the even number, would
    // give 12.
    EXPECT_EQ(shareOfDisk(125, 1000), "13% of disk");      // 12.5 %
    EXPECT_EQ(shareOfDisk(1000, 1000), "100% of disk");
}

TEST(SegmentDetail, EachSegmentOffersItsOwnActions) {
    const DiskLayout d = externalDrive();
    // A copy, so the exFAT partition inside d stays mounted and the cases that use d still expect
    // "Unmount".
    DiskSegment unmountedShare = d.segments[4];
    unmountedShare.mountPoint.reset();
    // With the partition alone on its disk there is no free stretch before it, so the expected
    // list has no "Grow Into Free Space".
    DiskLayout exfatFirst = d;
    exfatFirst.segments = {unmountedShare};
    DiskLayout leadingGap = d;
    // Shifts the indexes of leadingGap by one but leaves those of d alone. The new stretch is
    // leadingGap.segments[0] and has no partition before it to anchor an "Add Partition…" sheet,
    // so the erase sentence is expected instead.
    leadingGap.segments.insert(leadingGap.segments.begin(), freeStretch(0, 20'480));
    struct Case {
        const char* what;
        DiskLayout disk;
        DiskSegment segment;
        std::vector<std::string> actions;
    };
    // The rows differ in three ways. "Resize…" is there for APFS and Mac OS Extended but not for
    // exFAT, which can get "Grow Into Free Space" from the stretch before it. "Mount" or "Unmount"
    // follows the mount point, and APFS has neither because its volumes are mounted one by one.
    // EFI has no actions.
    const Case cases[] = {
        {"APFS: no mount of its own, its volumes have one", d, d.segments[1],
         {"Erase…", "Rename…", "Resize…", "Convert…", "First Aid…", "Delete…"}},
        {"Mac OS Extended, not mounted", d, d.segments[2],
         {"Erase…", "Rename…", "Resize…", "Convert…", "First Aid…", "Mount", "Delete…"}},
        {"exFAT after a gap", d, d.segments[4],
         {"Grow Into Free Space", "Erase…", "Rename…", "Convert…", "First Aid…", "Unmount", "Delete…"}},
        {"exFAT first on its disk", exfatFirst, unmountedShare,
         {"Erase…", "Rename…", "Convert…", "First Aid…", "Mount", "Delete…"}},
        {"free space after a partition", d, d.segments[3], {"Add Partition…"}},
        {"free space before every partition", leadingGap, leadingGap.segments[0], {"Erase the disk to use this space."}},
        {"EFI", d, d.segments[0], {}},
    };
    for (const Case& c : cases) {
        const SegmentDetailPresentation p = presentSegmentDetail(c.disk, c.segment, true, {});
        EXPECT_EQ(actionTitles(p), c.actions) << c.what;
    }

    // The free stretch's sheet is anchored on the partition nearest before it.
    const SegmentDetailPresentation gap = presentSegmentDetail(d, d.segments[5], true, {});
    // A command's does holds either a sheet to open or an action to run. std::get throws when it
    // holds the other kind, so these lines check the kind as well as the contents.
    EXPECT_EQ(std::get<PartitionSheet>(gap.actions->addPartition->does),
              PartitionSheet(PartitionSheet::Add{d.segments[5], d.segments[4]}));
    const SegmentDetailPresentation share = presentSegmentDetail(d, d.segments[4], true, {});
    // Grow names the partition first and the free stretch second, the reverse of Add above. Both
    // are segments, so swapping them would still compile.
    EXPECT_EQ(std::get<PartitionSheet>(share.actions->grow->does),
              PartitionSheet(PartitionSheet::Grow{d.segments[4], d.segments[3]}));
    EXPECT_EQ(std::get<PartitionAction>(command(share, "Unmount").does),
              PartitionAction(PartitionAction::Unmount{d.segments[4]}));

    // "Rename…" needs a mount point.
    const SegmentDetailPresentation old = presentSegmentDetail(d, d.segments[2], true, {});
    // The button stays in the list and is disabled with a reason, so it is the flag and the help
    // that must be checked, not its absence.
    EXPECT_FALSE(command(old, "Rename…").isEnabled);
    EXPECT_EQ(command(old, "Rename…").help, "Mount it to rename it");

    const SegmentDetailPresentation efi = presentSegmentDetail(d, d.segments[0], true, {});
    // The note stands where other partitions have actions and compatibility chips.
    EXPECT_EQ(efi.startupNote, "Your computer uses this to start up from the disk. Leave it as it is.");
    EXPECT_TRUE(efi.chips.empty());
}

TEST(SegmentDetail, VolumeMenusFollowEachVolumesState) {
    APFSVolume locked = apfsVolume("v1", "Vault");
    // Locked and encrypted together: the expected detail is just "Locked", so the lock takes the
    // place of both "Encrypted" and "Not mounted".
    locked.isLocked = true;
    locked.isEncrypted = true;
    APFSVolume plain = apfsVolume("v2", "Plain");
    APFSVolume secured = apfsVolume("v3", "Secured");
    secured.isEncrypted = true;
    secured.mountPoint = "/media/person/Secured";
    struct Case {
        APFSVolume volume;
        std::vector<std::string> menu;
        std::string detail;
    };
    APFSVolume counted = plain;
    // The only volume here given a used size, to show that the size comes first and is joined to
    // the state with a dot.
    counted.used = 2 * kGB;
    APFSVolume mountedPlain = plain;
    mountedPlain.mountPoint = "/media/person/Plain";
    const std::string used = SharedFormatters::shared().bytes(2 * kGB);
    // The first entry follows the state: "Unlock…", "Mount" or "Unmount". "Rename…" is there for
    // the mounted volumes only, and "Encrypt…" turns into "Decrypt…" on the encrypted one. A
    // mounted, unencrypted volume without a used size has nothing to report, so its detail is
    // empty.
    const Case cases[] = {
        {locked, {"Unlock…", "Delete Volume…"}, "Locked"},
        {plain, {"Mount", "Encrypt…", "Delete Volume…"}, "Not mounted"},
        {secured, {"Unmount", "Rename…", "Decrypt…", "Delete Volume…"}, "Encrypted"},
        {counted, {"Mount", "Encrypt…", "Delete Volume…"}, used + " used · Not mounted"},
        {mountedPlain, {"Unmount", "Rename…", "Encrypt…", "Delete Volume…"}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<PartitionCommand> menu = volumeActions(c.volume, true);
        EXPECT_EQ(titles(menu), c.menu) << c.volume.name;
        // Whatever the state, deletion comes last, set apart by a divider and styled as
        // destructive.
        EXPECT_TRUE(menu.back().dividerBefore);
        EXPECT_EQ(menu.back().style, PartitionCommand::Style::destructive);
        EXPECT_EQ(volumeDetail(c.volume), c.detail) << c.volume.name;
    }
    // Unlocking has to ask for a passphrase and so opens a sheet, while mounting runs at once.
    // front() relies on the menu order checked above.
    EXPECT_EQ(std::get<PartitionSheet>(volumeActions(locked, true).front().does),
              PartitionSheet(PartitionSheet::Passphrase{locked, PassphrasePurpose::unlock}));
    EXPECT_EQ(std::get<PartitionAction>(volumeActions(plain, true).front().does),
              PartitionAction(PartitionAction::MountVolume{plain}));

    // A system volume has no menu; every menu needs a disk Dravik may change.
    DiskLayout d = externalDrive();
    APFSVolume recovery = apfsVolume("v9", "Recovery");
    // The role is what takes the menu away. The volume is still listed, as the third row after the
    // fixture's two.
    recovery.roles = {"Recovery"};
    d.segments[1].volumes.push_back(recovery);
    const SegmentDetailPresentation p = presentSegmentDetail(d, d.segments[1], true, {});
    // ASSERT, not EXPECT, because the lines below read through the optional.
    ASSERT_TRUE(p.volumes);
    EXPECT_EQ(p.volumes->rows.size(), 3u);
    EXPECT_TRUE(p.volumes->rows[0].hasMenu);
    EXPECT_EQ(p.volumes->rows[0].menuAccessibilityLabel, "Actions for Library");
    EXPECT_EQ(p.volumes->rows[1].symbol, "lock.fill");
    EXPECT_FALSE(p.volumes->rows[2].hasMenu);
    EXPECT_EQ(p.volumes->containerFree, SharedFormatters::shared().bytes(180 * kGB) + " free, shared");
    ASSERT_TRUE(p.volumes->addVolume);
    EXPECT_TRUE(p.volumes->addVolume->isEnabled);

    DiskLayout internal = d;
    // On an internal disk the actions block and the Add Volume command are absent, not just
    // disabled. The volumes are still listed, without menus.
    internal.isInternal = true;
    const SegmentDetailPresentation viewOnly = presentSegmentDetail(internal, internal.segments[1], true, {});
    EXPECT_FALSE(viewOnly.actions);
    EXPECT_FALSE(viewOnly.volumes->addVolume);
    for (const VolumeRowPresentation& row : viewOnly.volumes->rows) EXPECT_FALSE(row.hasMenu);

    DiskSegment empty = d.segments[1];
    empty.volumes.clear();
    EXPECT_FALSE(presentSegmentDetail(d, empty, true, {}).volumes) << "no volumes block, so no Add Volume";
}

TEST(SegmentDetail, TheConversionsPartitionsAreNotOfferedForChangesTheModelRefuses) {
    const DiskLayout d = externalDrive();
    // Names two partitions by UUID, here the APFS and the exFAT one. The loop below runs over
    // both, since each must be held back while the conversion is unfinished.
    const ConversionPartitions conversion{d.segments[1].partitionUUID, d.segments[4].partitionUUID};
    for (const DiskSegment& segment : {d.segments[1], d.segments[4]}) {
        const SegmentDetailPresentation p = presentSegmentDetail(d, segment, true, conversion);
        for (const char* refused : {"Erase…", "Delete…"}) {
            EXPECT_FALSE(command(p, refused).isEnabled) << segment.id << refused;
            EXPECT_EQ(command(p, refused).help, "Finish or put back the conversion first.");
        }
        EXPECT_TRUE(command(p, "First Aid…").isEnabled) << "nothing else is disabled";
    }
    const SegmentDetailPresentation source = presentSegmentDetail(d, d.segments[1], true, conversion);
    // The held-back APFS partition may not gain a volume either, and gives the same reason as the
    // buttons.
    EXPECT_FALSE(source.volumes->addVolume->isEnabled);
    EXPECT_EQ(source.volumes->addVolume->help, "Finish or put back the conversion first.");
    const SegmentDetailPresentation other = presentSegmentDetail(d, d.segments[2], true, conversion);
    // A partition outside the conversion keeps its commands, although it is on the same disk.
    EXPECT_TRUE(command(other, "Erase…").isEnabled);

    // While the model is busy every control shows, disabled.
    const SegmentDetailPresentation busy = presentSegmentDetail(d, d.segments[1], false, {});
    for (const PartitionCommand& c : busy.actions->buttons) EXPECT_FALSE(c.isEnabled) << c.title;
    EXPECT_FALSE(busy.volumes->addVolume->isEnabled);
    EXPECT_FALSE(busy.volumes->rows[0].menuIsEnabled);
}

TEST(SegmentDetail, ChipsAndTheUsedBar) {
    const DiskLayout d = externalDrive();
    struct Case {
        PartitionFormat format;
        std::vector<std::string> texts;
        std::vector<std::string> symbols;
        std::vector<std::string> spoken;
    };
    // Only the read-only state is written out in a chip's text, as in "Mac · read-only". The other
    // two look alike in text and differ by symbol, so the spoken label has to put every state into
    // words.
    const Case cases[] = {
        {PartitionFormat::ntfs, {"Mac · read-only", "Windows"}, {"eye", "checkmark"}, {"Mac: read-only", "Windows: works"}},
        {PartitionFormat::apfs, {"Mac", "Windows"}, {"checkmark", "xmark"}, {"Mac: works", "Windows: doesn’t work"}},
        {PartitionFormat::other, {"Mac", "Windows"}, {"xmark", "xmark"}, {"Mac: doesn’t work", "Windows: doesn’t work"}},
    };
    for (const Case& c : cases) {
        // The partition is not in the list of d, and its chips are presented all the same.
        DiskSegment s = partition("x", c.format);
        const SegmentDetailPresentation p = presentSegmentDetail(d, s, true, {});
        // Stops the test before the loop indexes chips that are not there.
        ASSERT_EQ(p.chips.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(p.chips[i].text, c.texts[i]);
            EXPECT_EQ(p.chips[i].symbol, c.symbols[i]);
            EXPECT_EQ(p.chips[i].accessibilityLabel, c.spoken[i]);
            // Read-only shares the accent color of a format that works. Only the state no is
            // dimmed.
            EXPECT_EQ(p.chips[i].foreground,
                      p.chips[i].state == Chip::State::no ? TXColor::tertiary : TXColor::accentDeep);
        }
    }

    DiskSegment full = partition("x", PartitionFormat::exfat);
    full.size = 100;
    // More used than the size: 250 of 100 would be a fraction of 2.5 and leave -150 free. The bar
    // stops at 1 and the free part at 0, while the text still gives the used size as 250.
    full.used = 250;
    const SegmentDetailPresentation over = presentSegmentDetail(d, full, true, {});
    ASSERT_TRUE(over.used);
    EXPECT_EQ(over.used->bar.fraction, 1);
    EXPECT_EQ(over.used->bar.accessibilityValue, "100 percent");
    EXPECT_EQ(over.used->text, SharedFormatters::shared().bytes(250) + " used · " + SharedFormatters::shared().bytes(0) + " free");
    // No bar without a used size. A known use of 0 on a size of 0 gives none either, as there is
    // no fraction to draw.
    full.used.reset();
    EXPECT_FALSE(presentSegmentDetail(d, full, true, {}).used);
    full.used = 0;
    full.size = 0;
    EXPECT_FALSE(presentSegmentDetail(d, full, true, {}).used);
    // The spoken percentage drops its fraction, so 33.9 is read as 33. This differs from
    // shareOfDisk, which rounds.
    EXPECT_EQ(presentFillBar(0.339).accessibilityValue, "33 percent");
    // The lower end is held too: a negative fraction becomes 0.
    EXPECT_EQ(presentFillBar(-2).fraction, 0);

    DiskSegment gap = d.segments[3];
    const SegmentDetailPresentation free = presentSegmentDetail(d, gap, true, {});
    EXPECT_TRUE(free.chips.empty());
    EXPECT_EQ(free.subtitle, "Not in any partition");
    EXPECT_FALSE(free.used);
}

TEST(SegmentDetail, TheWidgetHandsOnCommandsAndReadsAsElements) {
    DesignScope design;
    const DiskLayout d = externalDrive();
    std::vector<std::string> acted;
    // The callback keeps a reference to acted, so acted is declared first and outlives the widget.
    views::SegmentDetail detail([&](const PartitionCommand& c) { acted.push_back(c.title); });
    detail.setPresentation(presentSegmentDetail(d, d.segments[1], true, {}));
    detail.resize(360, 500);
    detail.show();
    partitioningTurn();
    TessikButton* erase = detail.button("Erase…");
    ASSERT_NE(erase, nullptr);
    erase->click();
    views::SymbolMenuButton* menu = detail.volumeMenu("disk4v1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(a11y(menu).name, "Actions for Library");
    // Triggers the menu's first action directly, without opening the menu. The result shows that
    // commands from buttons and from volume menus reach the same callback, in the order they were
    // given.
    menu->entryMenu()->actions().front()->trigger();
    EXPECT_EQ(acted, (std::vector<std::string>{"Erase…", "Unmount"}));

    const auto chips = detail.findChildren<views::CompatibilityChip*>();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(a11y(chips[0]).name, "Mac: works");
    // The chip counts as one element to assistive technology: its name says it all and no child is
    // read separately.
    EXPECT_EQ(a11y(chips[0]).childCount, 0);
    const auto bars = detail.findChildren<views::FillBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(a11y(bars[0]).value, "64 percent");

    // Busy: shown, disabled.
    detail.setPresentation(presentSegmentDetail(d, d.segments[1], false, {}));
    partitioningTurn();
    ASSERT_NE(detail.button("Erase…"), nullptr);
    // A busy model leaves the controls where they are, so they must still be found by title and
    // volume id, but disabled.
    EXPECT_FALSE(detail.button("Erase…")->isEnabled());
    EXPECT_FALSE(detail.volumeMenu("disk4v1")->isEnabled());
}

// Another segment keeps the detail's widgets: its buttons are set to the
// new segment's commands, and its blocks show or hide.
TEST(SegmentDetail, AnotherSegmentReusesTheWidgetsWithItsOwnCommands) {
    DesignScope design;
    const DiskLayout d = externalDrive();
    std::vector<PartitionCommand> acted;
    views::SegmentDetail detail([&](const PartitionCommand& c) { acted.push_back(c); });
    detail.resize(360, 600);
    detail.show();
    detail.setPresentation(presentSegmentDetail(d, d.segments[1], true, {}));
    partitioningTurn();
    // The pointer is kept to compare after the segment changes: the same widget must then serve
    // another partition.
    TessikButton* erase = detail.button("Erase…");
    ASSERT_NE(erase, nullptr);
    // Counts every button under the detail, shown or hidden, as the baseline for the check that
    // none is added.
    const int made = static_cast<int>(detail.findChildren<TessikButton*>().size());

    detail.setPresentation(presentSegmentDetail(d, d.segments[4], true, {}));  // SHARE, after a gap
    partitioningTurn();
    EXPECT_EQ(detail.button("Erase…"), erase);
    EXPECT_NE(detail.button("Grow Into Free Space"), nullptr);
    EXPECT_NE(detail.button("Unmount"), nullptr);
    // What belonged to the APFS segment's volumes must no longer be found by title or id.
    EXPECT_EQ(detail.button("Add Volume…"), nullptr);
    EXPECT_EQ(detail.volumeMenu("disk4v1"), nullptr);
    EXPECT_EQ(static_cast<int>(detail.findChildren<TessikButton*>().size()), made) << "no button made anew";
    // The kept button must carry the new segment's command. If it still held the old one, the
    // click would ask to erase segment 1 instead of segment 4.
    erase->click();
    ASSERT_EQ(acted.size(), 1u);
    EXPECT_EQ(std::get<PartitionSheet>(acted[0].does), PartitionSheet(PartitionSheet::Erase{d.segments[4]}));

    detail.setPresentation(presentSegmentDetail(d, d.segments[5], true, {}));  // the free end
    partitioningTurn();
    ASSERT_EQ(detail.buttons().size(), 1);
    EXPECT_EQ(detail.buttons()[0]->title(), "Add Partition…");
    // The chips may live on as hidden widgets, so the test asks whether they would show within the
    // detail, not whether they exist.
    for (const auto* chip : detail.findChildren<views::CompatibilityChip*>()) EXPECT_FALSE(chip->isVisibleTo(&detail));
    EXPECT_TRUE(screenshotShows(&detail, DRAVIK_SCREENSHOT_DIR "/segment-detail-free-after-partition.png",
                                {"Free space", "Not in any partition", "Add Partition…"}));

    detail.setPresentation(presentSegmentDetail(d, d.segments[0], true, {}));  // EFI
    partitioningTurn();
    // The last step goes from one button to none, so the "Add Partition…" button of the free end
    // must go too.
    EXPECT_TRUE(detail.buttons().isEmpty());
    EXPECT_TRUE(visibleTexts(&detail).contains(
        QStringLiteral("Your computer uses this to start up from the disk. Leave it as it is.")));
}

}  // namespace
}  // namespace dravik::test
