// Which actions the disk tool here can carry out, over every action and
// every format at once, with the exact reason a disabled one gives; and
// how the segment detail and the format pickers show them.
#include <gtest/gtest.h>

#include "PartitioningFixtures.h"
#include "screens/partitioning/ActionAvailability.h"
#include "screens/partitioning/PartitionSheets.h"
#include "screens/partitioning/SegmentDetailPresentation.h"

#include <map>

namespace dravik::test {
namespace {

using A = SegmentAction;
// All Linux expectations in these tests use this one support value, so the table, the segment
// detail and both sheets are held to the same rules.
constexpr DiskToolSupport kLinux = DiskToolSupport::exFATAndFAT32Only();

// The label is fixed because the read-only message checked later quotes it as "Photos". Leaving
// out detail keeps formatDetail empty, which is how the table tells a partition with no file
// system from an ext4 one: both are PartitionFormat::other.
DiskSegment holding(PartitionFormat format, std::optional<std::string> detail = std::nullopt) {
    DiskSegment s = partition("loop3p2", format, "Photos");
    s.formatDetail = std::move(detail);
    return s;
}

TEST(ActionAvailability, OnLinuxEachActionAndFormatHasItsReason) {
    const std::string onLinux = " isn’t available on Linux.";
    // FAT32 is the one row that does not use this text; its conversion reason says "yet" and does
    // not mention Linux.
    const std::string convert = "Converting to or from Mac formats" + onLinux;
    // This order is also the column order of Row::reasons: index 0 is erase, 3 is convert, 8 is
    // grow. Adding or moving an action means changing each row in the same way, or reasons are
    // compared with the wrong action.
    const std::vector<A> actions{A::erase, A::rename, A::resize, A::convert, A::firstAid,
                                 A::mount, A::unmount, A::remove, A::grow};
    struct Row {
        const char* what;
        DiskSegment segment;
        // Needs exactly as many strings as there are actions, because the loop indexes it by
        // action position.
        std::vector<std::string> reasons;  // one per action above; empty: available
    };
    // Reasons name the format as a person would read it, so "hfsplus" is never quoted. For
    // PartitionFormat::other the detail is the name, giving "Renaming ext4 volumes", and without a
    // detail the wording falls back to "these volumes".
    const Row rows[] = {
        {"APFS", holding(PartitionFormat::apfs),
         {"Erasing APFS partitions" + onLinux, "Renaming APFS volumes" + onLinux, "Resizing APFS partitions" + onLinux, convert,
          "First Aid on APFS volumes" + onLinux, "", "", "Deleting APFS partitions" + onLinux, ""}},
        {"Mac OS Extended", holding(PartitionFormat::hfs, "hfsplus"),
         {"", "Renaming Mac OS Extended volumes" + onLinux, "Resizing Mac OS Extended partitions" + onLinux, convert,
          "First Aid on Mac OS Extended volumes" + onLinux, "", "", "", ""}},
        {"exFAT", holding(PartitionFormat::exfat, "ExFAT"),
         {"", "", "Resizing exFAT partitions" + onLinux, convert, "", "", "", "", ""}},
        {"FAT32", holding(PartitionFormat::fat, "MS-DOS FAT32"),
         {"", "", "Resizing FAT32 partitions" + onLinux, "Converting FAT32 partitions isn’t available yet.", "", "", "",
          "", ""}},
        {"NTFS", holding(PartitionFormat::ntfs, "ntfs"),
         {"", "Renaming NTFS volumes" + onLinux, "Resizing NTFS partitions" + onLinux, convert,
          "First Aid on NTFS volumes" + onLinux, "", "", "", ""}},
        {"ext4", holding(PartitionFormat::other, "ext4"),
         {"", "Renaming ext4 volumes" + onLinux, "Resizing ext4 partitions" + onLinux, convert,
          "First Aid on ext4 volumes" + onLinux, "", "", "", ""}},
        {"no file system", holding(PartitionFormat::other),
         {"", "Renaming these volumes" + onLinux, "Resizing these partitions" + onLinux, convert,
          "First Aid on these volumes" + onLinux, "", "", "", ""}},
    };
    for (const Row& row : rows)
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // An available action has no reason at all (nullopt), which value_or turns into the
            // table's empty string.
            const std::optional<std::string> reason = unavailableReason(actions[i], row.segment, kLinux);
            EXPECT_EQ(reason.value_or(""), row.reasons[i]) << row.what << ", action " << i;
            // The Mac's disk utility does every one of them.
            EXPECT_EQ(unavailableReason(actions[i], row.segment, DiskToolSupport::everything()), std::nullopt)
                << row.what << ", action " << i;
        }

    // A read-only partition takes no change, anywhere; it still mounts.
    DiskSegment locked = holding(PartitionFormat::exfat, "ExFAT");
    // Checked against a tool that supports everything, so the read-only flag is the only thing
    // left that can refuse an action.
    locked.isReadOnly = true;
    for (A action : actions) {
        // First Aid and grow count as changes too, leaving mount and unmount as the two actions of
        // the nine that stay available.
        const bool changes = action != A::mount && action != A::unmount;
        EXPECT_EQ(unavailableReason(action, locked, DiskToolSupport::everything()),
                  changes ? std::optional<std::string>("Photos is read-only.") : std::nullopt);
    }

    // Format reasons start with the bare format name, with no action in front, because the picker
    // shows them beside a format.
    EXPECT_EQ(unavailableFormat(NewPartitionFormat::apfs, kLinux), "APFS" + onLinux);
    EXPECT_EQ(unavailableFormat(NewPartitionFormat::hfs, kLinux), "Mac OS Extended" + onLinux);
    EXPECT_EQ(unavailableFormat(NewPartitionFormat::exfat, kLinux), std::nullopt);
    EXPECT_EQ(unavailableFormat(NewPartitionFormat::fat32, kLinux), std::nullopt);
}

TEST(ActionAvailability, TheDetailDisablesWhatCannotRunWithItsReason) {
    DiskSegment ext4 = partitionAt("loop3p2", PartitionFormat::other, "Data", 1'048'576, 1 * kGB);
    ext4.formatDetail = "ext4";
    ext4.mountPoint = "/media/person/Data";
    const DiskLayout d = disk("loop3", {ext4});
    const SegmentDetailPresentation p = presentSegmentDetail(d, ext4, true, {}, kLinux);
    // The buttons are reached through p.actions on the next lines, so the test has to stop here if
    // it is missing.
    ASSERT_TRUE(p.actions);
    std::map<std::string, std::pair<bool, std::string>> buttons;
    // Keyed by title, so the checks do not depend on button order. A missing title makes at()
    // throw, which fails the test.
    for (const PartitionCommand& b : p.actions->buttons) buttons[b.title] = {b.isEnabled, b.help};
    // A disabled button carries its reason as help text, while an enabled one has empty help.
    EXPECT_EQ(buttons.at("Rename…"), std::pair(false, std::string("Renaming ext4 volumes isn’t available on Linux.")));
    EXPECT_EQ(buttons.at("First Aid…"),
              std::pair(false, std::string("First Aid on ext4 volumes isn’t available on Linux.")));
    EXPECT_EQ(buttons.at("Erase…"), std::pair(true, std::string()));
    EXPECT_EQ(buttons.at("Unmount"), std::pair(true, std::string()));
    EXPECT_EQ(buttons.at("Delete…"), std::pair(true, std::string()));
}

TEST(ActionAvailability, TheMacFormatsAreShownButNeverChosenWhereTheyCannotBeMade) {
    FormatSheet erase{"Erase Photos?", "Everything on Photos will be deleted.", "Erase", "Photos",
                      NewPartitionFormat::exfat, kLinux};
    AddPartitionSheet add = AddPartitionSheet::make(freeStretch(0, 10 * kGB), kLinux);
    for (const FormatPickerPresentation& picker : {erase.present().picker, add.present().picker}) {
        // Fatal on a mismatch, because the checks below index rows 0 to 3.
        ASSERT_EQ(picker.rows.size(), 4u);
        EXPECT_EQ(picker.rows[0].unavailable, std::nullopt);
        EXPECT_EQ(picker.rows[1].unavailable, "APFS isn’t available on Linux.");
        EXPECT_EQ(picker.rows[2].unavailable, "Mac OS Extended isn’t available on Linux.");
        EXPECT_EQ(picker.rows[3].unavailable, std::nullopt);
        EXPECT_TRUE(picker.rows[0].isSelected) << "exFAT is chosen at first";
    }
    // Choosing a format that cannot be made is ignored without an error, and the earlier choice of
    // exFAT stays.
    erase.choose(NewPartitionFormat::apfs);
    add.choose(NewPartitionFormat::hfs);
    EXPECT_EQ(erase.format, NewPartitionFormat::exfat);
    EXPECT_EQ(add.format, NewPartitionFormat::exfat);
    // The counterpart to the ignored choices: a format that can be made does replace exFAT and
    // reaches the confirmed request.
    erase.choose(NewPartitionFormat::fat32);
    EXPECT_EQ(erase.confirm()->format, NewPartitionFormat::fat32);
    // Set by hand, a format that cannot be made is still never sent.
    add.format = NewPartitionFormat::apfs;
    // Assigning the field skips the check in choose(), so the sheet must judge the format again
    // twice: once to disable the button and once to return nothing from confirm().
    EXPECT_FALSE(add.present().buttons.isEnabled);
    EXPECT_EQ(add.confirm(), std::nullopt);
}

}  // namespace
}  // namespace dravik::test
