// Disk layouts read from recorded diskutil property lists: a Mac with an
// internal startup disk and an external USB disk, and a set of odd disks.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <limits>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "RecordedDiskTool.h"
#include "TempTree.h"
#include "exfatgrow/GrowError.h"
#include "core/SharedFormatters.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/VolumeSpace.h"

namespace dravik {
namespace {

using F = PartitionFormat;
using Args = std::vector<std::string>;

// The two string literals are joined by the preprocessor's neighbour rule, so DRAVIK_TEST_DIR has
// to be defined as a quoted literal by the build.
const std::string kFixtures = DRAVIK_TEST_DIR "/../fixtures/diskutil";

// Fields without a parameter stay at their defaults. The expected layouts set them afterwards one
// by one, so whatever is not set there is also a claim that the reader leaves it alone.
DiskSegment partition(std::string id, std::int64_t offset, std::int64_t size, F format, std::string name,
                      std::optional<std::string> uuid) {
    DiskSegment segment;
    segment.id = std::move(id);
    segment.offset = offset;
    segment.size = size;
    segment.format = format;
    segment.name = std::move(name);
    segment.partitionUUID = std::move(uuid);
    return segment;
}

// Encryption and locking are left at their defaults; the one volume that has them is changed after
// the call.
APFSVolume volume(std::string id, std::string name, std::int64_t used, std::optional<std::string> mount,
                  std::vector<std::string> roles, std::optional<std::string> uuid) {
    APFSVolume v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.used = used;
    v.mountPoint = std::move(mount);
    v.roles = std::move(roles);
    v.uuid = std::move(uuid);
    return v;
}

DriveHealth health(DriveHealth::Status status) {
    DriveHealth value;
    value.status = status;
    return value;
}

// Health by what the disk's info says, so that a test sees which info the
// reader hands over.
DriveHealth healthOf(const std::string& disk, const PlistValue::Dictionary& info) {
    // The failing status for disk4 needs a text MediaName in the info. If the reader handed over
    // an empty or a different dictionary, disk4 would come out verified and the comparison with
    // macExternal would fail.
    const auto media = info.find("MediaName");
    if (disk == "disk4" && media != info.end() && media->second.string()) return health(DriveHealth::Status::failing);
    return health(DriveHealth::Status::verified);
}

// The expected startup disk. Its partitions lie end to end and 20480 bytes stay free behind the
// last one, far below the 16 MiB at which a gap is shown, so no free segment appears.
DiskLayout macInternal() {
    DiskLayout disk;
    disk.id = "disk0";
    disk.name = "APPLE SSD AP0512Q";
    disk.size = 500277792768;
    disk.isInternal = true;
    disk.protocolName = "Apple Fabric";
    disk.isGPT = true;
    disk.containsStartup = true;
    disk.health = health(DriveHealth::Status::verified);

    // Starts at 24576 and ends at 524312576, exactly where the container begins. The container in
    // turn ends at 494909108224, where Recovery begins.
    DiskSegment isc = partition("disk0s1", 24576, 524288000, F::system, "Startup support",
                                "3C6A1F2B-51E0-4B8F-A0D7-1F2E3D4C5B6A");
    isc.formatDetail = "APFS";
    DiskSegment container =
        partition("disk0s2", 524312576, 494384795648, F::apfs, "", "4D7B2A3C-62F1-4C90-B1E8-2A3F4E5D6C7B");
    container.mountPoint = "/";
    // For a container, use is its size less its free space, here 193150228480 bytes. That is more
    // than the 181213922304 bytes its two volumes add up to, so summing the volumes would give a
    // different figure.
    container.used = 494384795648 - 301234567168;
    container.formatDetail = "APFS";
    container.apfsVolumes = {"Macintosh HD", "Data"};
    container.volumes = {volume("disk3s1", "Macintosh HD", 11213922304, "/", {"System"},
                                "0E3F6D1C-8B1A-4C2D-9F00-7A5B6C4D3E21"),
                         volume("disk3s5", "Data", 170000000000, "/System/Volumes/Data", {"Data"},
                                "A1B2C3D4-1111-4222-8333-944455566677")};
    container.apfsContainer = "disk3";
    container.containerFree = 301234567168;
    DiskSegment recovery = partition("disk0s3", 494909108224, 5368664064, F::system, "Recovery",
                                     "5E8C3B4D-7302-4DA1-82F9-3B405F6E7D8C");
    disk.segments = {isc, container, recovery};
    return disk;
}

// The expected external disk, with one of each awkward thing: a locked volume, an unmounted one, a
// volume without a UUID, and gaps both between partitions and at the end. Health is failing
// because healthOf finds the media name in this disk's info.
DiskLayout macExternal() {
    DiskLayout disk;
    disk.id = "disk4";
    disk.name = "Samsung PSSD T7";
    disk.size = 21789429760;
    disk.protocolName = "USB";
    disk.isGPT = true;
    disk.health = health(DriveHealth::Status::failing);

    DiskSegment efi = partition("disk4s1", 20480, 209715200, F::efi, "", "6F9D4C5E-8413-4EB2-93FA-4C5160708E9D");
    DiskSegment container =
        partition("disk4s2", 209735680, 10737418240, F::apfs, "", "70AE5D6F-9524-4FC3-A40B-5D6271819FAE");
    // The container takes the mount point of its first mounted volume, disk5s1. The other three
    // volumes have none.
    container.mountPoint = "/Volumes/Work";
    // 4294967296 bytes, again size less free space and not the sum of the volumes.
    container.used = 10737418240 - 6442450944;
    container.formatDetail = "APFS";
    // Set on the container although Secret is the one volume below that is marked encrypted.
    container.isEncrypted = true;
    // Three names for four volumes: disk5s4, which is expected as "Untitled" and has no UUID, is
    // left out of this list but kept in the list of volumes.
    container.apfsVolumes = {"Work", "Time Machine", "Secret"};
    APFSVolume secret = volume("disk5s3", "Secret", 1048576, std::nullopt, {}, "9F2E9D30-4444-4555-8666-C777888999AA");
    secret.isEncrypted = true;
    secret.isLocked = true;
    container.volumes = {
        volume("disk5s1", "Work", 2147483648, "/Volumes/Work", {}, "5D0C7B1E-2222-4333-8444-A55566677788"),
        volume("disk5s2", "Time Machine", 1073741824, std::nullopt, {"Backup"}, "7E1D8C2F-3333-4444-8555-B66677788899"),
        secret,
        volume("disk5s4", "Untitled", 20480, std::nullopt, {}, std::nullopt)};
    container.apfsContainer = "disk5";
    container.containerFree = 6442450944;
    // Time Machine, disk5s2, is the volume with the Backup role. The startup container has no such
    // volume and its flag stays at the default.
    container.holdsBackup = true;
    // Ends at 16315863040, where the free segment of 1 GiB starts; that one ends at 17389604864,
    // where SHARE starts. The order of the segments is the order of their offsets.
    DiskSegment hfs = partition("disk4s3", 10947153920, 5368709120, F::hfs, "Old Files",
                                "81BF6E70-A635-40D4-B51C-6E7382920ABF");
    hfs.mountPoint = "/Volumes/Old Files";  // not a mount here, so no use is known
    hfs.formatDetail = "Mac OS Extended (Case-sensitive, Journaled)";
    hfs.isCaseSensitive = true;
    DiskSegment exfat = partition("disk4s4", 17389604864, 4294967296, F::exfat, "SHARE",
                                  "92C07F81-B746-41E5-862D-7F8493A31BC0");
    exfat.formatDetail = "ExFAT";
    // Gaps stand among the partitions as segments of their own. The last one starts at SHARE's
    // end, 21684572160, and is 104840192 bytes long.
    disk.segments = {efi,
                     container,
                     hfs,
                     DiskSegment::freeSpace(16315863040, 1073741824),
                     exfat,
                     // 100 MiB before the end, less the 34 reserved blocks.
                     DiskSegment::freeSpace(21684572160, 104857600 - 17408)};
    return disk;
}

// A copy of a fixture set with every property list in binary form.
std::string binaryCopy(const test::TempTree& tree, const std::string& set) {
    // The copy keeps the file names, so the manifest, which is copied as it is, still finds its
    // answers beside it.
    const std::string from = kFixtures + "/" + set;
    const std::string to = tree.makeDir(set);
    DIR* folder = ::opendir(from.c_str());
    // An empty path tells the caller that nothing was copied; the manifest then can't be found
    // under it.
    if (!folder) return {};
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The length is checked first because substr throws when its start lies beyond the end,
        // which size() - 6 would do for a shorter name after wrapping around.
        const bool plist = name.size() > 6 && name.substr(name.size() - 6) == ".plist";
        // The if and else need no braces: GoogleTest's macros are written to stand as a single
        // statement there. EXPECT is used and not ASSERT, since ASSERT returns without a value and
        // this function returns a string.
        if (plist)
            EXPECT_EQ(test::run({test::findOnPath("plistutil"), "-i", from + "/" + name, "-o", to + "/" + name, "-f",
                                 "bin"}),
                      0);
        else
            EXPECT_EQ(test::run({"/bin/cp", from + "/" + name, to + "/" + name}), 0);
    }
    ::closedir(folder);
    return to;
}

TEST(DiskutilLayoutReader, ReadsTheMacsDisksInTheirOrder) {
    RecordedDiskTool tool(kFixtures + "/mac/manifest.json");
    const DiskutilLayoutReader reader(DiskUtility(tool), healthOf);
    // Whole layouts are compared below, every field with its default included, so a field newly
    // filled by the reader has to be added to macInternal or macExternal as well.
    const std::vector<DiskLayout> disks = reader.disks();
    // Checked with ASSERT because the two lines after it index into the vector.
    ASSERT_EQ(disks.size(), 2u);  // the container disks are not disks of their own
    EXPECT_EQ(disks[0], macInternal());
    EXPECT_EQ(disks[1], macExternal());
}

TEST(DiskutilLayoutReader, ReadsBinaryPropertyListsAlikeXML) {
    // The conversion needs an outside program, so a machine without it skips the test instead of
    // failing it.
    if (test::findOnPath("plistutil").empty()) DRAVIK_SKIP_MISSING_TOOL() << "plistutil is not installed";
    test::TempTree tree;
    const std::string folder = binaryCopy(tree, "mac");
    RecordedDiskTool tool(folder + "/manifest.json");
    // Makes sure the converted listing can be parsed at all before layouts are compared. If
    // parsing fails, value_or supplies an array, and the test reports a wrong type instead of
    // reading an empty optional.
    ASSERT_EQ(PlistValue::parse(tool.run(DiskUtility::kExecutable, {"list", "-plist"}, std::nullopt).output)
                  .value_or(PlistValue(PlistValue::Array{}))
                  .type(),
              PlistValue::Type::dictionary);
    EXPECT_EQ(DiskutilLayoutReader(DiskUtility(tool), healthOf).disks(),
              (std::vector<DiskLayout>{macInternal(), macExternal()}));
}

TEST(DiskutilLayoutReader, AsksDiskutilExactlyWhatALayoutNeeds) {
    RecordedDiskTool tool(kFixtures + "/mac/manifest.json");
    // No health function is handed in here, so the calls recorded are those of a reader with its
    // default one.
    DiskutilLayoutReader(DiskUtility(tool)).disks();
    auto info = [](const char* device) { return Args{"info", "-plist", device}; };
    // The list is compared in order and with its repeats. disk0s2 is asked about twice, once to
    // find the startup disk and once as a partition, and disk3s1 and disk5s1 come up a second time
    // in the search for a mounted volume, which stops at the first hit. disk3 and disk5 are asked
    // about as well, although they do not become layouts. A cache in the reader or a change of
    // order would need a new list here.
    const std::vector<Args> expected{
        {"list", "-plist"}, {"apfs", "list", "-plist"},
        // the startup disk: "/" and its physical store
        info("/"), info("disk0s2"),
        info("disk0"), info("disk0s1"), info("disk0s2"),
        // each volume, then the volumes until the first mounted one
        info("disk3s1"), info("disk3s5"), info("disk3s1"),
        info("disk0s3"),
        info("disk3"),
        info("disk4"), info("disk4s1"), info("disk4s2"),
        info("disk5s1"), info("disk5s2"), info("disk5s3"), info("disk5s4"), info("disk5s1"),
        info("disk4s3"), info("disk4s4"),
        info("disk5")};
    EXPECT_EQ(tool.arguments(), expected);
    // Reading a layout sends nothing to standard input and starts no program other than diskutil.
    for (const auto& call : tool.calls()) {
        EXPECT_EQ(call.executable, "/usr/sbin/diskutil");
        EXPECT_EQ(call.input, std::nullopt);
    }
}

TEST(DiskutilLayoutReader, ReadsOddDisksAndLeavesOutWhatItCannotRead) {
    RecordedDiskTool tool(kFixtures + "/odd/manifest.json");  // no APFS listing, no startup disk
    const std::vector<DiskLayout> disks = DiskutilLayoutReader(DiskUtility(tool), healthOf).disks();

    // A writable image: listed as a disk image, unreported, its APFS
    // partition without container data.
    DiskLayout image;
    image.id = "disk7";
    image.name = "Disk image";
    image.size = 209715200;
    image.isDiskImage = true;
    image.protocolName = "Disk Image";
    image.isGPT = true;
    DiskSegment scratch = partition("disk7s1", 20480, 167772160, F::apfs, "Scratch", "A3D18092-C857-42F6-973E-80A5B4C42CD1");
    scratch.formatDetail = "APFS";
    // The gap runs from the partition's end, 167792640, to the last byte before the reserved
    // blocks: 209715200 - 17408 - 167792640 is 41905152 bytes, just under 40 MiB and so large
    // enough to show.
    image.segments = {scratch, DiskSegment::freeSpace(167792640, 209715200 - 17408 - 167792640)};

    // A read-only image: listed to be looked at, never changed; its
    // partition's info can't be read.
    DiskLayout readOnly;
    readOnly.id = "disk6";
    readOnly.name = "Disk image";
    readOnly.size = 104857600;
    readOnly.isDiskImage = true;
    readOnly.isReadOnly = true;
    readOnly.protocolName = "Disk Image";
    readOnly.isGPT = true;
    // A partition whose info can't be read leaves no segment, so its place counts as free. The gap
    // spans everything between the two reserved ends, 104822784 bytes.
    readOnly.segments = {DiskSegment::freeSpace(17408, 104857600 - 2 * 17408)};

    // No partition map: one gap over the whole disk, nothing reserved.
    DiskLayout bare;
    bare.id = "disk8";
    bare.name = "Generic";
    bare.size = 1073741824;
    bare.protocolName = "USB";
    bare.health = health(DriveHealth::Status::verified);
    // Without a GPT the gap starts at byte 0 and ends at the disk's last byte.
    bare.segments = {DiskSegment::freeSpace(0, 1073741824)};

    // Overlapping partitions, a real size, and partitions without a usable
    // place or size (text, negative, above INT64_MAX, out of range) or info.
    DiskLayout mbr;
    mbr.id = "disk9";
    // The expected name is built with the same formatter the reader uses, so this row checks the
    // fallback to the size and not the formatter's wording.
    mbr.name = SharedFormatters::shared().bytes(1073741824) + " disk";  // nothing else names it
    mbr.size = 1073741824;
    mbr.isInternal = true;
    mbr.protocolName = "SATA";
    mbr.health = health(DriveHealth::Status::verified);
    DiskSegment fat = partition("disk9s1", 1048576, 104857600, F::fat, "OLD", std::nullopt);
    fat.formatDetail = "MS-DOS (FAT32)";
    // Lies wholly inside the FAT partition: it ends at 73400320, before the other's end at
    // 105906176.
    const DiskSegment ntfs = partition("disk9s2", 52428800, 20971520, F::ntfs, "Win", std::nullopt);
    const DiskSegment boot = partition("disk9s3", 209715200, 104857600, F::system, "Startup support", std::nullopt);
    // The first gap starts at the end of the FAT partition and not at that of the NTFS one, which
    // follows it in the list. It is 103809024 bytes, or 99 MiB. The 1 MiB before the first
    // partition is too small to be shown.
    mbr.segments = {fat, ntfs, DiskSegment::freeSpace(105906176, 209715200 - 105906176), boot,
                    DiskSegment::freeSpace(314572800, 1073741824 - 314572800)};

    // The layouts are expected as disk6, disk7, disk8, disk9, which is not the order in which they
    // are built above.
    EXPECT_EQ(disks, (std::vector<DiskLayout>{readOnly, image, bare, mbr}));
}

TEST(DiskutilLayoutReader, OnlyAFailedDiskListingFails) {
    // A valid listing with no disks. The rows below spoil it in one way at a time, by exit status
    // or by cutting it short.
    const std::string dictionary = PlistValue(PlistValue::Dictionary{{"AllDisksAndPartitions", PlistValue::Array{}}}).xml();
    struct Row {
        const char* name;
        int status;
        std::string output;
    };
    // The first row has output that could be read, so the exit status alone must be enough to
    // fail. The array parses but has the wrong type. Cutting off the last 20 characters takes the
    // closing tags away, and the last row is no property list at all.
    const std::vector<Row> rows{
        {"Failed", 1, dictionary},
        {"AnArray", 0, PlistValue(PlistValue::Array{}).xml()},
        {"Truncated", 0, dictionary.substr(0, dictionary.size() - 20)},
        {"Garbage", 0, "Unable to run because unable to use the DiskManagement framework.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordedDiskTool tool;
        tool.answer({"list", "-plist"}, row.status, row.output);
        try {
            DiskutilLayoutReader(DiskUtility(tool)).disks();
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test through GoogleTest.
            ADD_FAILURE() << "no error";
        } catch (const GrowError& error) {
            EXPECT_EQ(error.description(), "diskutil couldn't list disks");
        }
        // After a failed listing the reader stops: no APFS listing and no info call follows.
        EXPECT_EQ(tool.arguments(), (std::vector<Args>{{"list", "-plist"}}));
    }
    // A readable dictionary without the AllDisksAndPartitions key is not a failure; it stands for
    // a machine with no disks to show.
    RecordedDiskTool empty;
    empty.answer({"list", "-plist"}, 0, PlistValue(PlistValue::Dictionary{}).xml());
    EXPECT_TRUE(DiskutilLayoutReader(DiskUtility(empty)).disks().empty());
}

TEST(DiskutilLayoutReader, MeasuresAMountedPartitionOnItsFileSystem) {
    using D = PlistValue::Dictionary;
    test::TempTree tree;
    // Answers are given for the listing and the two devices alone. The APFS listing and the info
    // for "/" have none and fail, which the reader puts up with.
    RecordedDiskTool tool;
    tool.answer({"list", "-plist"}, 0,
                PlistValue(D{{"AllDisksAndPartitions",
                              PlistValue::Array{D{{"DeviceIdentifier", "sdb"},
                                                  {"Partitions", PlistValue::Array{D{{"DeviceIdentifier", "sdb1"}}}}}}}})
                    .xml());
    tool.answer({"info", "-plist", "sdb"}, 0, PlistValue(D{{"BusProtocol", "USB"}, {"Size", std::int64_t{1} << 30}}).xml());
    // The partition's mount point is the real temporary folder, so the use can be measured on the
    // file system the test runs on. The recorded sizes stay small and made up: a partition of 512
    // MiB at 1 MiB on a disk of 1 GiB.
    tool.answer({"info", "-plist", "sdb1"}, 0,
                PlistValue(D{{"PartitionMapPartitionOffset", 1048576},
                             {"Size", std::int64_t{1} << 29},
                             {"FilesystemType", "exfat"},
                             {"MountPoint", tree.root()}})
                    .xml());
    const auto disks = DiskutilLayoutReader(DiskUtility(tool)).disks();
    ASSERT_EQ(disks.size(), 1u);
    // The 1 MiB before the partition is below the 16 MiB limit and gives no segment; the 511 MiB
    // after it do.
    ASSERT_EQ(disks[0].segments.size(), 2u);  // the partition and the gap after it
    const std::optional<VolumeSpace> space = readVolumeSpace(tree.root());
    // Total minus free means something only for a file system that reports its size, so an
    // unreadable or empty one ends the test here.
    ASSERT_TRUE(space && space->totalBytes() >= 1);
    EXPECT_EQ(disks[0].segments[0].mountPoint, tree.root());
    // In use as df counts it: what is kept for the administrator is free.
    // Other writers on the same file system move the figure between the two
    // readings.
    ASSERT_TRUE(disks[0].segments[0].used);
    // The tolerance is 1 GiB. The expected value is the use of the whole file system below the
    // temporary folder and can exceed the 512 MiB recorded for the partition.
    EXPECT_NEAR(static_cast<double>(*disks[0].segments[0].used),
                static_cast<double>(space->totalBytes() - space->freeBytes()), 1024.0 * 1024 * 1024);

    // Unmounted, what the disk tool read of the file system's own records.
    tool.answer({"info", "-plist", "sdb1"}, 0,
                PlistValue(D{{"PartitionMapPartitionOffset", 1048576},
                             {"Size", std::int64_t{1} << 29},
                             {"FilesystemType", "exfat"},
                             {"UsedBytes", std::int64_t{37'500'000}}})
                    .xml());
    // The second answer for sdb1 replaces the first, and a new reader then finds no mount point,
    // so UsedBytes is taken as it stands.
    EXPECT_EQ(DiskutilLayoutReader(DiskUtility(tool)).disks()[0].segments[0].used, 37'500'000);
}

TEST(DiskutilLayoutReader, FindsTheStartupDiskThroughItsPhysicalStore) {
    using D = PlistValue::Dictionary;
    using A = PlistValue::Array;
    // Each row pairs what diskutil says of "/" with what it says of the store disk0s2. An empty
    // storeParent means info that is readable but names no parent, whereas nullopt means the info
    // call itself fails.
    struct Row {
        const char* name;
        PlistValue root;
        std::optional<std::string> storeParent;  // the store's ParentWholeDisk; none: its info fails
        bool startup;                             // whether disk0 holds the startup volume
    };
    // The store's parent goes before the volume's own: in the first row "/" claims disk3, the
    // store says disk0, and disk0 wins. A store entry that is a number is passed over for the next
    // one. When the store gives no parent, the volume's ParentWholeDisk decides, which is disk0 in
    // the third row and disk3 in the fourth, so there disk0 is not the startup disk.
    const std::vector<Row> rows{
        {"Store", D{{"APFSPhysicalStores", A{D{{"APFSPhysicalStore", "disk0s2"}}}}, {"ParentWholeDisk", "disk3"}},
         "disk0", true},
        {"LaterStoreWithAName",
         D{{"APFSPhysicalStores", A{D{{"APFSPhysicalStore", 7}}, D{{"APFSPhysicalStore", "disk0s2"}}}}}, "disk0", true},
        {"StoreUnknownFallsBack",
         D{{"APFSPhysicalStores", A{D{{"APFSPhysicalStore", "disk0s2"}}}}, {"ParentWholeDisk", "disk0"}},
         std::nullopt, true},
        {"StoreWithoutParentFallsBack",
         D{{"APFSPhysicalStores", A{D{{"APFSPhysicalStore", "disk0s2"}}}}, {"ParentWholeDisk", "disk3"}}, "", false},
        {"NoStores", D{{"ParentWholeDisk", "disk0"}}, std::nullopt, true},
        {"Nothing", D{}, std::nullopt, false},
    };
    // The one listed disk. Its own info is the same in every row, so the flag can depend only on
    // the answers for "/" and the store.
    D disk0{{"BusProtocol", "SATA"}, {"Size", std::int64_t{1} << 30}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordedDiskTool tool;
        tool.answer({"list", "-plist"}, 0, PlistValue(D{{"AllDisksAndPartitions", A{D{{"DeviceIdentifier", "disk0"}}}}}).xml());
        tool.answer({"info", "-plist", "/"}, 0, row.root.xml());
        tool.answer({"info", "-plist", "disk0"}, 0, PlistValue(disk0).xml());
        // Without an answer registered for disk0s2 the recorded tool fails the call, which is how
        // the row without a parent is played.
        if (row.storeParent) {
            D store;
            if (!row.storeParent->empty()) store["ParentWholeDisk"] = *row.storeParent;
            tool.answer({"info", "-plist", "disk0s2"}, 0, PlistValue(store).xml());
        }
        const auto disks = DiskutilLayoutReader(DiskUtility(tool)).disks();
        ASSERT_EQ(disks.size(), 1u);
        EXPECT_EQ(disks[0].containsStartup, row.startup);
    }
}

TEST(DiskutilLayoutReader, LocatesAVolumeOnItsPhysicalStore) {
    RecordedDiskTool tool(kFixtures + "/mac/manifest.json");
    // The reader is built once and asks the tool again on every call, so the answers changed
    // further down take effect on it.
    const DiskutilLayoutReader reader{DiskUtility(tool)};
    EXPECT_EQ(reader.location("/"), (VolumeLocation{"disk0", "disk0s2"}));
    EXPECT_EQ(reader.location("/Volumes/Work"), (VolumeLocation{"disk4", "disk4s2"}));  // not the container disk5
    // A volume outside APFS has no physical store, so its own disk and partition are the location.
    EXPECT_EQ(reader.location("/Volumes/Old Files"), (VolumeLocation{"disk4", "disk4s3"}));
    EXPECT_EQ(reader.location("/Volumes/Gone"), std::nullopt);

    // A store diskutil no longer knows: the volume's own place.
    tool.answer({"info", "-plist", "disk4s2"}, 1, "Could not find disk: disk4s2\n");
    EXPECT_EQ(reader.location("/Volumes/Work"), (VolumeLocation{"disk5", "disk5s1"}));
    // Now the volume's info names neither a store nor a whole disk. A location needs both the disk
    // and the partition, so the device identifier on its own yields none.
    tool.answer({"info", "-plist", "/Volumes/Work"}, 0,
                PlistValue(PlistValue::Dictionary{{"DeviceIdentifier", "disk5s1"}}).xml());
    EXPECT_EQ(reader.location("/Volumes/Work"), std::nullopt);
}

TEST(DiskutilLayoutReader, InsertsGapsOfSixteenMebibytesOrMore) {
    constexpr std::int64_t MiB = 1 << 20;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Format, name and UUID play no part in finding gaps; the partitions differ by id and place
    // alone.
    auto at = [](const char* id, std::int64_t offset, std::int64_t size) {
        return partition(id, offset, size, F::exfat, "", std::nullopt);
    };
    // A pointer to the static function, used to keep the table short: gap(offset, size).
    auto gap = DiskSegment::freeSpace;
    struct Row {
        const char* name;
        std::vector<DiskSegment> segments;
        std::int64_t diskSize, reserved;
        std::vector<DiskSegment> expected;
    };
    // A gap counts from exactly 16 MiB; one byte less shows nothing. The reserved bytes are taken
    // off both ends, so 20480 - 17408 leaves 3072 bytes in front, which is too little. In the
    // overlap row the position stays at 101 MiB, the end of a, although b ends at 60 MiB, so the
    // gap up to c at 120 MiB is 19 MiB and not 60. With a reserve larger than the disk no room is
    // left for a gap.
    const std::vector<Row> rows{
        {"EmptyDisk", {}, 64 * MiB, 0, {gap(0, 64 * MiB)}},
        {"TooSmallToShow", {}, 16 * MiB - 1, 0, {}},
        {"ExactlySixteen", {at("a", 16 * MiB, MiB)}, 17 * MiB, 0, {gap(0, 16 * MiB), at("a", 16 * MiB, MiB)}},
        {"ReservedAtBothEnds", {at("a", 20480, 100 * MiB)}, 1024 * MiB, 17408,
         {at("a", 20480, 100 * MiB), gap(20480 + 100 * MiB, 1024 * MiB - 17408 - 20480 - 100 * MiB)}},
        {"OverlapNeverMovesBack", {at("a", MiB, 100 * MiB), at("b", 50 * MiB, 10 * MiB), at("c", 120 * MiB, MiB)},
         121 * MiB, 0,
         {at("a", MiB, 100 * MiB), at("b", 50 * MiB, 10 * MiB), gap(101 * MiB, 19 * MiB), at("c", 120 * MiB, MiB)}},
        // Sizes out of any real range saturate instead of overflowing.
        {"HugeEnd", {at("a", kMax - 10, kMax)}, kMax, kMax, {at("a", kMax - 10, kMax)}},
        {"HugeReserved", {}, 64 * MiB, kMax, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Called directly with segments already sorted by offset, without a tool or a property
        // list.
        EXPECT_EQ(DiskutilLayoutReader::withFreeSpace(row.segments, row.diskSize, row.reserved), row.expected);
    }
}

TEST(DiskutilLayoutReader, ReadsNumbersOnlyFromNumbers) {
    const double nan = std::nan("");
    struct Row {
        const char* name;
        std::optional<PlistValue> value;
        std::optional<std::int64_t> expected;
    };
    // Reals are cut toward zero, so -2.9 gives -2. The two ends are not alike: -2^63 is both a
    // valid double and the lowest int64, while 2^63 is one more than the largest int64 and has to
    // be refused before the cast, which would be undefined. Text that looks like a number and
    // booleans count as no number.
    const std::vector<Row> rows{
        {"Integer", PlistValue(std::int64_t{-5}), -5},
        {"Largest", PlistValue(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max()},
        {"RealTruncates", PlistValue(2.9), 2},
        {"NegativeRealTruncates", PlistValue(-2.9), -2},
        {"RealAtTheLowestEnd", PlistValue(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {"RealTooLarge", PlistValue(9223372036854775808.0), std::nullopt},
        {"NaN", PlistValue(nan), std::nullopt},
        {"Infinity", PlistValue(HUGE_VAL), std::nullopt},
        {"Text", PlistValue("1024"), std::nullopt},
        {"Boolean", PlistValue(true), std::nullopt},
        {"Missing", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An absent value reaches the function as a null pointer, the way a failed dictionary
        // lookup would.
        EXPECT_EQ(DiskutilLayoutReader::int64(row.value ? &*row.value : nullptr), row.expected);
    }
    // An unsigned integer above INT64_MAX is not the negative number of its bits.
    const auto parsed = PlistValue::parse(
        "<plist version=\"1.0\"><array><integer>18446744073709551615</integer><integer>-1</integer></array></plist>");
    // Both elements are reached through pointers below, so a failed parse has to end the test
    // here.
    ASSERT_TRUE(parsed && parsed->array());
    EXPECT_EQ(DiskutilLayoutReader::int64(&(*parsed->array())[0]), std::nullopt);
    EXPECT_EQ(DiskutilLayoutReader::int64(&(*parsed->array())[1]), -1);
}

TEST(DiskutilLayoutReader, NamesADiskFromItsMediaOrRegistryName) {
    using D = PlistValue::Dictionary;
    struct Row {
        const char* name;
        D info;
        std::string expected;
    };
    // Spaces and tabs around a name go first. A blank name, one of the wrong type, or the bare
    // "Disk Image" gives way to the registry name, from which every trailing " Media" is cut:
    // "Sparse Media Media" becomes "Sparse". If nothing is left after that, the name is "Disk".
    const std::vector<Row> rows{
        {"Media", D{{"MediaName", " \tWD Elements  "}, {"IORegistryEntryName", "Other Media"}}, "WD Elements"},
        {"DiskImageMedia", D{{"MediaName", "Disk Image"}, {"IORegistryEntryName", "Sparse Media Media"}}, "Sparse"},
        {"BlankMedia", D{{"MediaName", "   "}, {"IORegistryEntryName", "Generic Media"}}, "Generic"},
        {"OnlyMedia", D{{"MediaName", "Disk Image"}, {"IORegistryEntryName", " Media"}}, "Disk"},
        {"WrongTypes", D{{"MediaName", 4}, {"IORegistryEntryName", true}}, "Disk"},
        {"Nothing", D{}, "Disk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DiskutilLayoutReader::diskName(row.info), row.expected);
    }

    // A listed disk: an image by its file where the tool names it, a drive
    // nothing names by its size.
    struct Listed {
        const char* name;
        D info;
        bool isDiskImage;
        std::string expected;
    };
    // Taken from the shared formatter with the same byte count that is passed to layoutName, so
    // the row follows the formatter if its wording changes.
    const std::string size = SharedFormatters::shared().bytes(32'000'000'000);
    // An image goes by its file name or else by "Disk image", and its media name is not used even
    // when there is one. A drive falls back to its size when its info holds no name at all; a
    // registry name that is cut down to nothing still gives "Disk", as the last row shows.
    const std::vector<Listed> listed{
        {"ImageFile", D{{"DiskImageFileName", "photos.img"}, {"MediaName", "Apple UDIF"}}, true, "photos.img"},
        {"MacImage", D{{"MediaName", "Apple UDIF read-only compressed (zlib)"}}, true, "Disk image"},
        {"EmptyImageFile", D{{"DiskImageFileName", ""}}, true, "Disk image"},
        {"Drive", D{{"MediaName", "SanDisk Ultra"}}, false, "SanDisk Ultra"},
        {"UnnamedDrive", D{}, false, size + " disk"},
        {"RegistryOnly", D{{"IORegistryEntryName", " Media"}}, false, "Disk"},
    };
    for (const Listed& row : listed) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DiskutilLayoutReader::layoutName(PlistValue(row.info), row.isDiskImage, 32'000'000'000), row.expected);
    }
}

}  // namespace
}  // namespace dravik
