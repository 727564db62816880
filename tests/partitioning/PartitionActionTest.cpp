// Partition actions: their texts, and how each finds its partition, disk or
// volume again in a fresh reading, or refuses.
#include <gtest/gtest.h>

#include <functional>

#include "GrowErrorText.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/PartitionAction.h"

namespace dravik {
namespace {

using A = PartitionAction;
using Disks = std::vector<DiskLayout>;

// Sizes are decimal, so 2 * kGB is the amount that the resize notice below reads as "2 GB".
constexpr std::int64_t kGB = 1'000'000'000;

// Fields without a parameter, such as the mount point, keep their defaults. The tests compare
// whole segments with ==, so a field set on just one side shows up as a difference.
DiskSegment partition(std::string id, std::int64_t offset, std::int64_t size, PartitionFormat format, std::string name,
                      std::optional<std::string> uuid) {
    DiskSegment s;
    s.id = std::move(id);
    s.offset = offset;
    s.size = size;
    s.format = format;
    s.name = std::move(name);
    s.partitionUUID = std::move(uuid);
    return s;
}

// The UUID is optional because a volume without one has to be refused when it is looked up again;
// a test below resets it for that.
APFSVolume volume(std::string id, std::string name, std::optional<std::string> uuid) {
    APFSVolume v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.uuid = std::move(uuid);
    return v;
}

// An external GUID disk: EFI, exFAT "Photos", 10 GB free, an APFS container
// with the volume "Work".
DiskLayout external(std::string id = "disk4") {
    // Only the disk's id and the ids of its partitions follow the parameter. Names, sizes, offsets
    // and UUIDs stay the same, so external("disk7") stands for the same disk plugged in again,
    // while two such layouts in one list are an ambiguous match.
    DiskLayout d;
    d.id = id;
    d.name = "Samsung T7";
    d.size = 100 * kGB;
    d.protocolName = "USB";
    d.isGPT = true;
    // The segments lie end to end: EFI covers 20'480 + 209'715'200 = 209'735'680, which is where
    // Photos starts.
    d.segments.push_back(partition(id + "s1", 20'480, 209'715'200, PartitionFormat::efi, "EFI", "EFI-UUID"));
    d.segments.push_back(partition(id + "s2", 209'735'680, 40 * kGB, PartitionFormat::exfat, "Photos", "PHOTOS-UUID"));
    // The gap starts where Photos ends and runs 10 GB, up to the container at 50 GB + 209'735'680.
    // The tests for adding a partition depend on this gap directly following Photos.
    d.segments.push_back(DiskSegment::freeSpace(40 * kGB + 209'735'680, 10 * kGB));
    DiskSegment container =
        partition(id + "s3", 50 * kGB + 209'735'680, 49 * kGB, PartitionFormat::apfs, "", "APFS-UUID");
    // The container's own name is empty, so texts about it have to come from its volumes: it reads
    // as "Work". Its disk5 ids don't follow the parameter.
    container.apfsContainer = "disk5";
    container.apfsVolumes = {"Work"};
    container.volumes = {volume("disk5s1", "Work", "WORK-UUID")};
    d.segments.push_back(container);
    return d;
}

// These helpers go by position, so they only fit layouts that keep the order built above. They
// return references into the layout, which must outlive them.
const DiskSegment& photos(const DiskLayout& d) { return d.segments[1]; }
const DiskSegment& freeSpace(const DiskLayout& d) { return d.segments[2]; }
const DiskSegment& container(const DiskLayout& d) { return d.segments[3]; }
const APFSVolume& work(const DiskLayout& d) { return d.segments[3].volumes[0]; }

// Gone texts name the item looked for, off-limits texts name the disk that holds it. The
// comparison is exact, down to the curly apostrophe.
const std::string kGonePhotos = "Photos isn’t where it was. Its disk may have been unplugged, so nothing was changed.";
const std::string kOffLimits = "Samsung T7 isn’t a disk Dravik changes, so nothing was changed.";

TEST(PartitionAction, EveryCaseHasItsTexts) {
    const DiskLayout d = external();
    // A copy of the volume, shared by the rows that act on a volume rather than on a segment.
    const APFSVolume v = work(d);
    struct Row {
        A action;
        std::string progress;
        std::string done;
    };
    // The name in the first row has a space on both sides and keeps them in the notice, hence the
    // double space in "as  Archive ": these texts use the name as typed, without trimming it.
    const std::vector<Row> rows = {
        {A::Erase{photos(d), NewPartitionFormat::apfs, " Archive "}, "Erasing Photos…", "Erased Photos as  Archive "},
        {A::Rename{photos(d), "Pictures"}, "Renaming Photos…", "Renamed to Pictures"},
        {A::Delete{photos(d)}, "Deleting Photos…", "Deleted Photos"},
        {A::Add{freeSpace(d), photos(d), NewPartitionFormat::exfat, "Spare", std::nullopt}, "Adding Spare…",
         "Added Spare"},
        {A::Resize{photos(d), 2 * kGB}, "Resizing Photos…", "Photos is now 2 GB"},
        {A::GrowExFAT{photos(d)}, "Growing Photos…", "Photos now fills the free space"},
        {A::EraseDisk{d, NewPartitionFormat::exfat, "Big"}, "Erasing Samsung T7…", "Erased Samsung T7"},
        {A::ConvertToAPFS{photos(d)}, "Converting Photos to APFS…", "Photos is now APFS"},
        {A::FirstAid{photos(d)}, "Running First Aid on Photos…", "First Aid finished on Photos"},
        {A::Mount{photos(d)}, "Mounting Photos…", "Mounted Photos"},
        {A::Unmount{photos(d)}, "Unmounting Photos…", "Unmounted Photos"},
        {A::Eject{d}, "Ejecting Samsung T7…", "Ejected Samsung T7. You can unplug it."},
        {A::AddVolume{container(d), "Notes", true}, "Adding Notes…", "Added Notes"},
        {A::RenameVolume{v, "Job"}, "Renaming Work…", "Renamed to Job"},
        {A::DeleteVolume{v}, "Deleting Work…", "Deleted Work"},
        {A::MountVolume{v}, "Mounting Work…", "Mounted Work"},
        {A::UnmountVolume{v}, "Unmounting Work…", "Unmounted Work"},
        {A::EncryptVolume{v, "secret"}, "Starting to encrypt Work…", "Work is encrypting. You can keep using it."},
        {A::DecryptVolume{v, "secret"}, "Starting to decrypt Work…", "Work is decrypting. You can keep using it."},
        {A::UnlockVolume{v, "secret"}, "Unlocking Work…", "Unlocked Work"},
    };
    // Ties the table to the variant: a case added to A::Case without a row of its own makes the
    // sizes differ, and the test stops before the loop.
    ASSERT_EQ(rows.size(), std::variant_size_v<A::Case>);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.progress);
        EXPECT_EQ(row.action.progressTitle(), row.progress);
        EXPECT_EQ(row.action.doneNotice(), row.done);
    }
    // Unnamed segments read by their display name.
    DiskSegment unnamed = container(d);
    // The container has no name, so the title takes the name of its volume, Work.
    EXPECT_EQ(A(A::Delete{unnamed}).progressTitle(), "Deleting Work…");
    // Free space has no name either and reads as "Free space", the same words its refusal uses
    // further down.
    EXPECT_EQ(A(A::Mount{freeSpace(d)}).doneNotice(), "Mounted Free space");
}

TEST(PartitionAction, EqualityComparesCaseAndEveryPayloadField) {
    const DiskLayout d = external();
    // The passphrase is part of the payload, so two unlocks of the same volume with different ones
    // are different actions.
    const A unlock = A::UnlockVolume{work(d), "one"};
    EXPECT_EQ(unlock, A(A::UnlockVolume{work(d), "one"}));
    EXPECT_NE(unlock, A(A::UnlockVolume{work(d), "two"}));
    // The payload is identical here and only the case differs, so equality must look at the
    // variant's alternative as well.
    EXPECT_NE(unlock, A(A::EncryptVolume{work(d), "one"}));
    // An Add without a size and an Add of size 0 differ: the missing value is not treated as zero.
    EXPECT_NE(A(A::Add{freeSpace(d), photos(d), NewPartitionFormat::exfat, "X", std::nullopt}),
              A(A::Add{freeSpace(d), photos(d), NewPartitionFormat::exfat, "X", 0}));
}

TEST(PartitionAction, APartitionIsFoundAgainByItsUUIDOnAChangeableDisk) {
    const DiskLayout before = external();
    DiskLayout now = external("disk7");  // plugged in again under another name
    // The name changes along with the ids, so only the UUID still ties the old reading to the new
    // one. The result must be the fresh segment, with id disk7s2 and its new name.
    now.segments[1].name = "Renamed";
    EXPECT_EQ(A::current(photos(before), {now}), photos(now));

    DiskSegment withoutUUID = photos(before);
    // Without a UUID the lookup refuses even though the very same disk is listed: it doesn't fall
    // back to the id, name or offset.
    withoutUUID.partitionUUID.reset();
    DiskLayout internal = external();
    internal.isInternal = true;
    DiskLayout startup = external();
    startup.containsStartup = true;
    DiskLayout mbr = external();
    mbr.isGPT = false;
    DiskLayout other = external("disk9");
    // This disk still carries the same partition UUIDs as disk4. With both listed the match is
    // ambiguous, and the lookup refuses instead of taking the first.
    other.name = "Other";
    DiskLayout readOnly = external();
    readOnly.isReadOnly = true;
    struct Row {
        const char* what;
        DiskSegment segment;
        Disks disks;
        std::string refusal;
    };
    // The first three rows fail to find exactly one partition, so the text names Photos. In the
    // other four it is found, but its disk may not be changed, so the text names the disk; a
    // read-only disk has a text of its own.
    const std::vector<Row> rows = {
        {"no UUID", withoutUUID, {before}, kGonePhotos},
        {"unplugged", photos(before), {}, kGonePhotos},
        {"the UUID on two disks", photos(before), {before, other}, kGonePhotos},
        {"internal disk", photos(before), {internal}, kOffLimits},
        {"startup disk", photos(before), {startup}, kOffLimits},
        {"no GUID map", photos(before), {mbr}, kOffLimits},
        {"read-only disk", photos(before), {readOnly}, "Samsung T7 is read-only, so nothing was changed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The lookup's result is dropped, since what counts here is the text of the error it
        // throws.
        EXPECT_EQ(test::growErrorOf([&] { A::current(row.segment, row.disks); }), row.refusal);
    }
}

TEST(PartitionAction, ADiskIsFoundAgainByNameSizePlaceAndItsPartitions) {
    const DiskLayout before = external();
    // A new id alone doesn't stop a disk from being found, and the fresh layout is what comes
    // back.
    DiskLayout replugged = external("disk8");
    EXPECT_EQ(A::current(before, {replugged}), replugged);

    DiskLayout added = external();
    // The new partition fills exactly the old gap, so name, size and place of the disk stay equal.
    // Only the set of partition UUIDs differs, now four instead of three, and that is enough to
    // refuse.
    added.segments[2] =
        partition("disk4s4", freeSpace(before).offset, 10 * kGB, PartitionFormat::fat, "NEW", "NEW-UUID");
    DiskLayout resized = external();
    // A single byte of difference makes it another disk, as the size is compared exactly.
    resized.size += 1;
    DiskLayout internal = external();
    internal.isInternal = true;
    // Looked up from an internal disk, this one still matches, because being internal agrees on
    // both sides. It gets past the search and is refused as off limits instead.
    DiskLayout internalAndStartup = internal;
    internalAndStartup.containsStartup = true;
    DiskLayout startup = external();
    startup.containsStartup = true;
    DiskLayout mbr = external();
    mbr.isGPT = false;
    const std::string gone = "Samsung T7 isn’t where it was. Its disk may have been unplugged, so nothing was changed.";
    struct Row {
        const char* what;
        DiskLayout disk;
        Disks disks;
        std::string refusal;
    };
    // Identity is settled before permission. An external disk that now reads as internal counts as
    // gone, since the place is part of its identity. A disk that now holds the startup system or
    // lacks a GUID map is still recognised, and is then refused as off limits.
    const std::vector<Row> rows = {
        {"a changed UUID set", before, {added}, gone},
        {"another size", before, {resized}, gone},
        {"two of the same", before, {before, external("disk9")}, gone},
        {"unplugged", before, {}, gone},
        {"now internal", before, {internal}, gone},
        {"internal", internal, {internalAndStartup}, kOffLimits},
        {"startup", before, {startup}, kOffLimits},
        {"no GUID map", before, {mbr}, kOffLimits},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(test::growErrorOf([&] { A::current(row.disk, row.disks); }), row.refusal);
    }
}

TEST(PartitionAction, AVolumeIsFoundAgainByItsUUID) {
    const DiskLayout before = external();
    DiskLayout now = external("disk6");
    // The mount point is set only in the fresh reading, so the comparison below fails if the old
    // volume is handed back.
    now.segments[3].volumes[0].mountPoint = "/Volumes/Work";
    EXPECT_EQ(A::current(work(before), {now}), work(now));

    APFSVolume withoutUUID = work(before);
    withoutUUID.uuid.reset();
    DiskLayout startup = external();
    startup.containsStartup = true;
    const std::string gone = "Work isn’t where it was. Its disk may have been unplugged, so nothing was changed.";
    EXPECT_EQ(test::growErrorOf([&] { A::current(withoutUUID, {before}); }), gone);
    // Both disks carry WORK-UUID, so the volume can't be told apart and counts as gone.
    EXPECT_EQ(test::growErrorOf([&] { A::current(work(before), {before, external("disk9")}); }), gone);
    EXPECT_EQ(test::growErrorOf([&] { A::current(work(before), {}); }), gone);
    // The volume itself is found, but the rules for the disk around it apply to its volumes too.
    EXPECT_EQ(test::growErrorOf([&] { A::current(work(before), {startup}); }), kOffLimits);
}

TEST(PartitionAction, ResolvingKeepsThePayloadAndTakesTheFreshItem) {
    const DiskLayout before = external();
    DiskLayout now = external("disk7");
    // These two changes, with the new disk id, make the fresh partition, disk and volume differ
    // from the old ones. An action that kept a stale item would compare unequal below.
    now.segments[1].mountPoint = "/Volumes/Photos";
    now.segments[3].volumes[0].name = "Job";

    // The expected action pairs the fresh item with the old format and name: resolving replaces
    // the target and passes the other choices through.
    EXPECT_EQ(A(A::Erase{photos(before), NewPartitionFormat::fat32, "x"}).resolved({now}),
              A(A::Erase{photos(now), NewPartitionFormat::fat32, "x"}));
    EXPECT_EQ(A(A::EraseDisk{before, NewPartitionFormat::hfs, "y"}).resolved({now}),
              A(A::EraseDisk{now, NewPartitionFormat::hfs, "y"}));
    EXPECT_EQ(A(A::AddVolume{container(before), "z", true}).resolved({now}),
              A(A::AddVolume{container(now), "z", true}));
    EXPECT_EQ(A(A::UnlockVolume{work(before), "p"}).resolved({now}), A(A::UnlockVolume{work(now), "p"}));
    // resolved() gives the same refusal as a direct lookup when the partition is on no listed
    // disk.
    EXPECT_EQ(test::growErrorOf([&] { A(A::Resize{photos(before), kGB}).resolved({}); }), kGonePhotos);
}

TEST(PartitionAction, AddingFindsTheSameFreeSpaceRightAfterTheSamePartition) {
    const DiskLayout before = external();
    // An Add carries two items to find again, the gap and the partition before it, besides the
    // format, name and size that must survive.
    const A add = A::Add{freeSpace(before), photos(before), NewPartitionFormat::exfat, "Spare", 3 * kGB};
    DiskLayout now = external("disk7");
    EXPECT_EQ(add.resolved({now}), A(A::Add{freeSpace(now), photos(now), NewPartitionFormat::exfat, "Spare", 3 * kGB}));

    const std::string goneFree =
        "Free space isn’t where it was. Its disk may have been unplugged, so nothing was changed.";
    DiskLayout grown = external();
    // The start is unchanged here and only the length differs, by 1 MiB. A larger gap is refused
    // just like a smaller one, so the size must match exactly.
    grown.segments[2].size += 1'048'576;
    DiskLayout shrunk = external();
    shrunk.segments[2].size -= 1'048'576;
    DiskLayout moved = external();
    moved.segments[2].offset += 1'048'576;
    // A new partition between Photos and the gap, the gap itself unchanged.
    DiskLayout between = external();
    // Photos shrinks to 38 GB and a 1 GB partition goes in right after it. The gap keeps its
    // offset and size, so only its neighbour gives the change away.
    between.segments[1].size -= 2 * kGB;
    // This must come after the shrinking above, because the offset of the new partition is
    // computed from the reduced size of Photos.
    between.segments.insert(between.segments.begin() + 2,
                            partition("disk4s9", photos(between).offset + photos(between).size, kGB,
                                      PartitionFormat::fat, "WEDGE", "WEDGE-UUID"));
    DiskLayout internal = external();
    internal.isInternal = true;
    struct Row {
        const char* what;
        Disks disks;
        std::string refusal;
    };
    // The partition is looked up before the gap: with no disks listed the text names Photos, and
    // on an internal disk it is the disk that is refused. The gap is named only once its partition
    // was found on a disk that may be changed.
    const std::vector<Row> rows = {
        {"free space grown", {grown}, goneFree},
        {"free space shrunk", {shrunk}, goneFree},
        {"free space moved", {moved}, goneFree},
        {"another partition before it", {between}, goneFree},
        {"its partition gone", {}, kGonePhotos},
        {"an internal disk", {internal}, kOffLimits},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(test::growErrorOf([&] { add.resolved(row.disks); }), row.refusal);
    }
}

}  // namespace
}  // namespace dravik
