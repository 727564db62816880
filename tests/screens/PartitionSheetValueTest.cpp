/*
 * Checks the value that describes an open sheet, without a model or a widget: the id made from its
 * kind and its item, and the question whether that item is still in a given list of disks. The
 * second test takes its sheets from one layout and then asks them about altered copies of it, so
 * each answer depends on a single change.
 */
#include <gtest/gtest.h>

#include "PartitioningFixtures.h"
#include "screens/partitioning/PartitionSheet.h"

namespace dravik::test {
namespace {

TEST(PartitionSheetValue, IdsNameTheKindAndTheItem) {
    const DiskLayout d = externalDrive();
    const DiskSegment photos = d.segments[1];
    const DiskSegment gap = d.segments[3];
    const APFSVolume volume = apfsVolume("disk5s2", "Vault");
    struct Case {
        PartitionSheet sheet;
        const char* id;
    };
    // The id is the kind, a dash and the item's own id. Grow is named after the partition and not
    // the gap, and a passphrase sheet uses its purpose as the kind, so the three purposes on one
    // volume stay apart.
    const Case cases[] = {
        {PartitionSheet::Erase{photos}, "erase-disk4s2"},
        {PartitionSheet::Rename{photos}, "rename-disk4s2"},
        {PartitionSheet::Resize{photos}, "resize-disk4s2"},
        {PartitionSheet::Delete{photos}, "delete-disk4s2"},
        {PartitionSheet::Add{gap, d.segments[2]}, "add-free-700209735680"},
        {PartitionSheet::Grow{d.segments[4], gap}, "grow-disk4s4"},
        {PartitionSheet::EraseDisk{d}, "erase-disk-disk4"},
        {PartitionSheet::Convert{photos}, "convert-disk4s2"},
        {PartitionSheet::FirstAid{photos}, "first-aid-disk4s2"},
        {PartitionSheet::AddVolume{photos}, "add-volume-disk4s2"},
        {PartitionSheet::RenameVolume{volume}, "rename-volume-disk5s2"},
        {PartitionSheet::DeleteVolume{volume}, "delete-volume-disk5s2"},
        {PartitionSheet::Passphrase{volume, PassphrasePurpose::unlock}, "unlock-disk5s2"},
        {PartitionSheet::Passphrase{volume, PassphrasePurpose::encrypt}, "encrypt-disk5s2"},
        {PartitionSheet::Passphrase{volume, PassphrasePurpose::decrypt}, "decrypt-disk5s2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.sheet.id(), c.id);

    EXPECT_EQ(passphrasePurpose("encrypt"), PassphrasePurpose::encrypt);
    EXPECT_EQ(passphrasePurpose("decrypt"), PassphrasePurpose::decrypt);
    EXPECT_EQ(passphrasePurpose("unlock"), PassphrasePurpose::unlock);
    // The match is exact: a capital letter or an empty text gives no purpose instead of falling
    // back to one.
    EXPECT_EQ(passphrasePurpose("Encrypt"), std::nullopt);
    EXPECT_EQ(passphrasePurpose(""), std::nullopt);
}

TEST(PartitionSheetValue, ASheetIsPresentWhileItsItemIsWhereItWas) {
    const DiskLayout before = externalDrive();
    const DiskSegment old = before.segments[2];
    const DiskSegment gap = before.segments[3];
    const DiskSegment share = before.segments[4];
    // Each sheet hangs on something different: a stretch with the partition before it, a
    // partition, a volume inside a partition, and a whole disk.
    const PartitionSheet add = PartitionSheet::Add{gap, old};
    const PartitionSheet grow = PartitionSheet::Grow{share, gap};
    const PartitionSheet vault = PartitionSheet::Passphrase{before.segments[1].volumes[1], PassphrasePurpose::unlock};
    const PartitionSheet wholeDisk = PartitionSheet::EraseDisk{before};

    for (const PartitionSheet& sheet : {add, grow, vault, wholeDisk}) EXPECT_TRUE(sheet.isPresent({before})) << sheet.id();

    // The gap one byte shorter: the add sheet's stretch is gone; the grow
    // sheet looks only for its partition.
    DiskLayout moved = before;
    moved.segments[3].size -= 1;
    EXPECT_FALSE(add.isPresent({moved}));
    EXPECT_TRUE(grow.isPresent({moved}));

    // Another partition between the anchor and the stretch.
    DiskLayout between = before;
    // Goes in at index 3, behind Old Files, and pushes the gap to index 4. Gap and anchor are both
    // unchanged, so only their no longer being neighbours can make the sheet absent.
    between.segments.insert(between.segments.begin() + 3,
                            partitionAt("disk4s9", PartitionFormat::exfat, "New", gap.offset - 1, 1));
    EXPECT_FALSE(add.isPresent({between}));

    // Unplugged: nothing is present.
    for (const PartitionSheet& sheet : {add, grow, vault, wholeDisk}) EXPECT_FALSE(sheet.isPresent({})) << sheet.id();

    // On a disk Dravik does not change.
    DiskLayout internal = before;
    // The items are all still in place, so only this flag can change the answer.
    internal.isInternal = true;
    EXPECT_FALSE(grow.isPresent({internal}));
    EXPECT_FALSE(vault.isPresent({internal}));
}

}  // namespace
}  // namespace dravik::test
