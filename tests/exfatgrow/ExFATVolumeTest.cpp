// exFAT volumes made by mkfs.exfat, filled with files and then damaged byte
// by byte, read back.
#include <gtest/gtest.h>

#include <functional>

#include "ExFATImages.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

using test::kPartitionStart;
using test::readBytes;
using test::resealBoot;
using test::writeBytes;

// Byte offset in the disk image of the volume's first sector. The damage rows add boot-sector
// offsets to it, so kBase + 511 is the last byte of the boot sector.
constexpr std::uint64_t kBase = kPartitionStart * 512;

// Turns a refusal into text that can be compared. A run that finishes without throwing gives "",
// which no expected error equals, so a volume accepted by mistake fails its row. Exceptions other
// than GrowError pass through and fail the test on their own.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Two seeds give contents
// that differ at every position, so reading another file's clusters shows up in a comparison.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}


// Reads the 512-byte boot sector, lets the callback change it, writes it back and then reseals it.
// Without the reseal, a changed field would be refused as a damaged boot region before the check
// of that field is reached.
void editBoot(const std::string& disk, const std::function<void(Bytes&)>& edit, bool reseal = true) {
    Bytes boot = readBytes(disk, kBase, 512);
    edit(boot);
    writeBytes(disk, kBase, boot);
    if (reseal) resealBoot(disk);
}

// A volume with a bit of everything the reader must follow.
void fill(test::ExFATFiller& filler) {
    // The number is how many clusters the folder gets. Later tests depend on the folders made
    // here: Photos and Many lie in the root, and 2024 lies inside Photos.
    const std::string photos = filler.addFolder("", u"Photos", 2);
    const std::string y2024 = filler.addFolder(photos, u"2024");
    filler.addFile(y2024, u"beach.jpg", pattern(3 * filler.clusterBytes() + 5, 1));
    // Each of the 300 short names needs three 32-byte entries, so the sets fill 28800 bytes. That
    // is just over seven 4096-byte clusters, hence 8. The final false gives the folder a
    // contiguous run instead of a FAT chain.
    const std::string many = filler.addFolder("", u"Many", 8, false);
    // The first two characters after the f come from i % 26 and i / 26 and already tell all 300
    // names apart; i = 27 gives fb17.
    for (int i = 0; i < 300; ++i) filler.addFile(many, u"f" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                                          std::u16string(1, char16_t(u'0' + i / 26)) +
                                                          std::u16string(1, char16_t(u'0' + i % 10)),
                                                 {});
    // Two files whose clusters interleave: FAT chains that jump.
    const auto free = filler.freeClusters(6);
    // The six clusters are expected to be neighbours, so each link of this file skips one cluster.
    // The read test checks that step of 2, and the FAT loop row uses it to find the file's second
    // cluster at first + 2. Both files are placed before any later file takes clusters of its own.
    filler.addFile("", u"odd.bin", pattern(3 * filler.clusterBytes(), 2), {free[0], free[2], free[4]});
    filler.addFile("", u"even.bin", pattern(3 * filler.clusterBytes(), 3), {free[1], free[3], free[5]});
    // Nine bytes short of five clusters, so the length must be rounded up to get the right cluster
    // count. The false marks the file as contiguous, without a FAT chain.
    filler.addFile("", u"contiguous.bin", pattern(5 * filler.clusterBytes() - 9, 4), {}, false);
    filler.addFile("", u"empty.txt", {});
    filler.addFile("", u"Ünïcödé ファイル", pattern(10, 5));
    // The read test cuts out and checks the image while its filler is still alive, so everything
    // must be in the image by the time this function returns.
    filler.flush();
}

// GoogleTest builds a new fixture object for each test, so each test gets its own TempTree and
// image names can't clash between tests.
struct ExFATVolumeImage : ::testing::Test {
    test::TempTree tree;
};

TEST_F(ExFATVolumeImage, AFreshVolumeIsTheRootAloneWithItsTables) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"-c", "4K"}, {"-c", "32K"}, {"-c", "128K"}, {"--pack-bitmap"}}) {
        SCOPED_TRACE(arguments.empty() ? "default" : arguments.back());
        const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "fresh.img", arguments);
        BlockStore store(disk, false, 512);
        const ExFATVolume volume(store, kPartitionStart);
        // An ASSERT, because the next line indexes the first folder and must not run on an empty
        // list.
        ASSERT_EQ(volume.directories.size(), 1u);
        EXPECT_EQ(volume.directories[0].path, "");
        EXPECT_TRUE(volume.files.empty());
        // Cluster numbers start at 2, so the FAT has two leading entries that belong to no
        // cluster.
        EXPECT_EQ(volume.fat().size(), volume.clusterCount() + 2u);
        // One bit per cluster, rounded up to whole bytes: 9 clusters need (9 + 7) / 8 = 2 bytes.
        EXPECT_EQ(volume.bitmap.size(), (volume.clusterCount() + 7) / 8);
        // The bitmap and the case table occupy clusters of the same heap they describe, so the
        // bitmap has to mark those clusters as used too.
        for (std::uint32_t c : volume.bitmapClusters) EXPECT_TRUE(volume.isAllocated(c));
        for (std::uint32_t c : volume.upcaseClusters) EXPECT_TRUE(volume.isAllocated(c));
        // The loop above would pass on an empty list, so the list is also checked for having
        // clusters at all.
        EXPECT_FALSE(volume.upcaseClusters.empty());
    }
}

TEST_F(ExFATVolumeImage, ReadsEveryFolderAndFileWithTheirChains) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "filled.img", {"-c", "4K"});
    test::ExFATFiller filler(disk, kPartitionStart);
    fill(filler);
    // fsck.exfat expects the volume at the start of what it opens, so the partition is copied out
    // of the disk image first.
    test::cutPartition(disk, kPartitionStart, test::kPartitionBytes / 512, tree.path("part.img"));
    // With -n the checker changes nothing. Its verdict shows that the filler wrote a valid volume,
    // so a later failure points at the reader rather than at the test data.
    const test::CommandResult fsck = test::runCommand({fsckExfat, "-n", tree.path("part.img")});
    ASSERT_EQ(fsck.exitCode, 0) << fsck.output;

    BlockStore store(disk, false, 512);
    const ExFATVolume volume(store, kPartitionStart);
    std::vector<std::string> folders;
    for (const Directory& d : volume.directories) folders.push_back(d.path);
    EXPECT_EQ(folders, (std::vector<std::string>{"", "/Photos", "/Many", "/Photos/2024"}));  // breadth first
    // The indexes here and below follow the order just checked: 0 is the root, 2 is /Many and 3 is
    // /Photos/2024.
    EXPECT_EQ(volume.directories[0].subdirectories.size(), 2u);
    EXPECT_FALSE(volume.directories[2].usesFatChain);
    EXPECT_EQ(volume.directories[2].clusters.size(), 8u);
    // Folders count as files too, but the root doesn't: 3 folders, 5 files in the root, 300 in
    // /Many and beach.jpg.
    ASSERT_EQ(volume.files.size(), 3u + 5u + 300u + 1u);

    std::map<std::string, FileRecord> byPath;
    for (const FileRecord& f : volume.files) byPath[f.path] = f;
    const FileRecord& odd = byPath.at("/odd.bin");
    const auto chain = volume.chain(odd.firstCluster, odd.dataLength, odd.usesFatChain);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1], chain[0] + 2);
    // read() returns whole clusters. This file is exactly three clusters long, so nothing has to
    // be cut off before comparing.
    EXPECT_EQ(volume.read(chain), pattern(3 * volume.clusterBytes(), 2));
    const FileRecord& contiguous = byPath.at("/contiguous.bin");
    EXPECT_FALSE(contiguous.usesFatChain);
    EXPECT_EQ(volume.chain(contiguous.firstCluster, contiguous.dataLength, false).size(), 5u);
    EXPECT_EQ(byPath.at("/empty.txt").dataLength, 0u);
    // The chain flag is passed as true on purpose: a length of 0 must give no clusters even when
    // the FAT would be consulted.
    EXPECT_TRUE(volume.chain(byPath.at("/empty.txt").firstCluster, 0, true).empty());
    EXPECT_TRUE(byPath.contains("/Ünïcödé ファイル"));
    EXPECT_TRUE(byPath.at("/Photos/2024").isFolder());
    const FileRecord& beach = byPath.at("/Photos/2024/beach.jpg");
    // FileRecord::directory is an index into volume.directories, so 3 means /Photos/2024.
    EXPECT_EQ(beach.directory, 3u);
    Bytes content = volume.read(volume.chain(beach.firstCluster, beach.dataLength, true));
    // The file is 3 * 4096 + 5 = 12293 bytes but occupies four clusters, so read() returns 16384
    // bytes and the tail past the file's end has to go.
    content.resize(beach.dataLength);
    EXPECT_EQ(content, pattern(3 * volume.clusterBytes() + 5, 1));
}

TEST_F(ExFATVolumeImage, AFatReadOnDemandGivesTheSameVolumeAsOneReadWhole) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    // 512-byte clusters on 160 MiB: a FAT of about 1.3 MB, more windows than
    // are held at once, so walking it evicts and reloads them.
    const std::string volumeImage = tree.path("many-clusters.img");
    { std::ofstream create(volumeImage, std::ios::binary); }
    std::filesystem::resize_file(volumeImage, 160u << 20);
    const test::CommandResult made = test::runCommand({mkfsExfat, "-c", "512", "-L", "Photos", volumeImage});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The image has no partition table. The volume starts at sector 0, which is also why both
    // volumes below are opened at 0.
    test::ExFATFiller filler(volumeImage, 0);
    const std::string photos = filler.addFolder("", u"Photos", 2);
    // One chain that jumps back and forth across the whole FAT.
    std::vector<std::uint32_t> scattered;
    // Each number is where the search for a free cluster begins. A FAT entry takes 4 bytes, so the
    // link of a cluster near 300000 lies around byte 1200000 and the next one, near 1000, around
    // byte 4000: each step of the chain lands far from the last.
    for (const std::uint32_t from : {300000u, 1000u, 200000u, 50000u, 320000u, 120000u})
        scattered.push_back(filler.freeClusters(1, from).front());
    filler.addFile(photos, u"scattered.bin", pattern(6 * filler.clusterBytes(), 1), scattered);
    filler.addFile(photos, u"beach.jpg", pattern(5 * filler.clusterBytes() + 3, 2));
    filler.addFile("", u"contiguous.bin", pattern(3 << 20, 3), {}, false);
    filler.addFile("", u"empty.txt", {});
    filler.flush();

    BlockStore store(volumeImage, false, 512);
    const ExFATVolume whole(store, 0);
    const ExFATVolume onDemand(store, 0, FatLoading::onDemand);
    // The comparison is only worth making with a FAT too large to be held at once, so the test
    // stops if mkfs.exfat lays out one of 1 MiB or less.
    ASSERT_GT(whole.fat().size() * 4, std::size_t{1} << 20);
    // An on-demand volume leaves fat() empty, so its entries have to be asked for through
    // fatEntry().
    EXPECT_TRUE(onDemand.fat().empty());
    EXPECT_EQ(onDemand.files, whole.files);
    ASSERT_EQ(onDemand.directories.size(), whole.directories.size());
    for (std::size_t i = 0; i < whole.directories.size(); ++i)
        EXPECT_EQ(onDemand.directories[i].clusters, whole.directories[i].clusters);
    EXPECT_EQ(onDemand.bitmapClusters, whole.bitmapClusters);
    EXPECT_EQ(onDemand.upcaseClusters, whole.upcaseClusters);
    for (const FileRecord& f : whole.files)
        EXPECT_EQ(onDemand.chain(f.firstCluster, f.dataLength, f.usesFatChain),
                  whole.chain(f.firstCluster, f.dataLength, f.usesFatChain))
            << f.path;
    // Upward, then from both ends at once: every entry through a window
    // loaded, evicted and loaded again.
    const auto last = static_cast<std::uint32_t>(whole.fat().size() - 1);
    // Mismatches are counted and checked once at the end, since an assertion for each of several
    // hundred thousand entries could flood the output.
    std::size_t differences = 0;
    for (std::uint32_t i = 0; i <= last; ++i) differences += onDemand.fatEntry(i) != whole.fat()[i];
    // The first round reads entry last and then entry 0, the next one last - 1 and then 1. The two
    // positions meet in the middle and go on to the opposite ends, so every entry is read twice,
    // mostly right after a distant one.
    for (std::uint32_t i = 0; i <= last; ++i) {
        differences += onDemand.fatEntry(last - i) != whole.fat()[last - i];
        differences += onDemand.fatEntry(i) != whole.fat()[i];
    }
    EXPECT_EQ(differences, 0u);
}

TEST(ExFATVolumeNames, UnpairedSurrogatesAndShortLengthsStillGiveAPath) {
    // A high surrogate without its partner becomes U+FFFD and the b after it survives. The literal
    // is split because the hex escape would otherwise take the b as another digit.
    EXPECT_EQ(test::ExFATFiller::utf8(u"a\xD800" u"b"), "a\uFFFD" "b");
    EXPECT_EQ(test::ExFATFiller::utf8(u"\xDC00"), "\uFFFD");
    EXPECT_EQ(test::ExFATFiller::utf8(u"\U0001F600"), "\U0001F600");
    // NameLength 3 over a 15-unit entry cuts the name.
    Bytes set(96, 0);
    // The smallest named set: a file entry with two secondaries, the stream entry at byte 32 with
    // NameLength at byte 35, and one name entry at byte 64. Its 15 UTF-16 units fill bytes 66 to
    // 95.
    set[0] = 0x85;
    set[1] = 2;
    set[32] = 0xC0;
    set[35] = 3;
    set[64] = 0xC1;
    for (int i = 0; i < 15; ++i) put16(set, static_cast<std::uint16_t>(u'a' + i), 66 + 2 * i);
    EXPECT_EQ(fileRecord(set, {EntryKind::file, 0, 3}, "/x", 7).path, "/x/abc");
    // With a NameLength of 0, only the folder's path and the slash remain.
    set[35] = 0;
    EXPECT_EQ(fileRecord(set, {EntryKind::file, 0, 3}, "", 0).path, "/");
}

// Where things lie in the filled volume, found by reading it once.
struct Map {
    std::uint64_t rootOffset = 0;  // byte offset of the root folder in the image
    // These are byte offsets within the root folder, not the image; add rootOffset to reach the
    // entry on disk. The first three stay 0 if no such entry is found.
    std::size_t bitmapEntry = 0, upcaseEntry = 0, labelEntry = 0, firstFileSet = 0;
    std::uint32_t bitmapCluster = 0, rootCluster = 0, clusterCount = 0;
    std::map<std::string, FileRecord> files;
    // Indexed by FileRecord::directory. Each value is the start of the folder's first cluster, so
    // adding a set's offset reaches the right bytes only for sets that lie in that cluster.
    std::vector<std::uint64_t> folderOffsets;
    std::uint64_t fatOffset = 0;  // byte offset of the FAT in the image
};

// Finds the positions with ExFATVolume itself, so it has to run on an undamaged image; a damaged
// one would throw here.
Map mapOf(const std::string& disk) {
    BlockStore store(disk, false, 512);
    const ExFATVolume volume(store, kPartitionStart);
    Map map;
    // sectorOf() already counts from the start of the disk, so kPartitionStart isn't added here.
    // The boot sector's FAT offset counts from the start of the volume, so it is added there.
    map.rootOffset = volume.sectorOf(volume.directories[0].clusters[0]) * 512;
    for (const Directory& d : volume.directories) map.folderOffsets.push_back(volume.sectorOf(d.clusters[0]) * 512);
    for (const EntrySet& set : entrySets(volume.directories[0].bytes, "")) {
        if (set.kind == EntryKind::bitmap) map.bitmapEntry = set.offset;
        if (set.kind == EntryKind::upcase) map.upcaseEntry = set.offset;
        if (set.kind == EntryKind::label) map.labelEntry = set.offset;
        if (set.kind == EntryKind::file && map.firstFileSet == 0) map.firstFileSet = set.offset;
    }
    map.bitmapCluster = volume.bitmapClusters[0];
    map.rootCluster = volume.directories[0].clusters[0];
    map.clusterCount = volume.clusterCount();
    for (const FileRecord& f : volume.files) map.files[f.path] = f;
    map.fatOffset = (kPartitionStart + volume.boot().fatOffset()) * 512;
    return map;
}

// Like the two helpers below, this changes raw bytes and updates no checksum. A row that edits a
// file set has to call resealSet() afterwards if the edit itself, and not the checksum, is to be
// refused.
void put8At(const std::string& disk, std::uint64_t offset, std::uint8_t value) { writeBytes(disk, offset, {value}); }
void put32At(const std::string& disk, std::uint64_t offset, std::uint32_t value) {
    Bytes b(4);
    put32(b, value, 0);
    writeBytes(disk, offset, b);
}
void put64At(const std::string& disk, std::uint64_t offset, std::uint64_t value) {
    Bytes b(8);
    put64(b, value, 0);
    writeBytes(disk, offset, b);
}

// Recomputes the set checksum of the file set at `offset` (bytes into the image).
void resealSet(const std::string& disk, std::uint64_t offset) {
    // The count is read back from the image, so a row that changed it gets a checksum over the new
    // number of entries. The + 1 is for the primary entry, which SecondaryCount leaves out.
    const std::size_t count = readBytes(disk, offset + 1, 1)[0] + 1;
    Bytes set = readBytes(disk, offset, count * 32);
    put16(set, entrySetChecksum(set, 0, count), 2);
    writeBytes(disk, offset, set);
}

// One way to damage a volume: the name labels failures, damage() edits a private copy of the
// image, and error is the complete message expected.
struct Refusal {
    const char* name;
    std::function<void(const std::string& disk, const Map& map)> damage;
    std::string error;
};

// These are compared with the whole description, so a change of wording in the messages has to be
// made here as well.
const std::string kLayout = "The volume's layout is inconsistent. Run First Aid on the Partitioning page first";
const std::string kMissing =
    "The volume's allocation bitmap or case table is missing. Run First Aid on the Partitioning page first";
const std::string kBroken = "A file's cluster chain is broken. Run First Aid on the Partitioning page first";
const std::string kDamagedRoot = "An entry in / is damaged. Run First Aid on the Partitioning page first";

// One filled volume is made and mapped once. Each row then damages a fresh copy, opens it and
// follows every chain, and must get exactly its own message.
TEST_F(ExFATVolumeImage, RefusesWhatItCannotCarryOver) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string pristine = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "pristine.img", {"-c", "4K"});
    {
        // The inner block ends the filler's life before mapOf() opens the same image.
        test::ExFATFiller filler(pristine, kPartitionStart);
        fill(filler);
    }
    const Map map = mapOf(pristine);
    const std::uint64_t root = map.rootOffset;
    // Gives the byte offset in the image of the entry set of a file or folder: the start of its
    // parent folder plus the set's place in it.
    auto fileSet = [&](const std::string& path) {
        const FileRecord& f = map.files.at(path);
        return map.folderOffsets[f.directory] + f.setOffset;
    };
    // The name and signature rows skip resealing, so those two checks must come before the
    // checksum. In the file set rows, + 32 steps to the stream entry, where byte 20 holds the
    // first cluster and byte 24 the data length.
    const std::vector<Refusal> rows = {
        {"name", [](auto& d, auto&) { put8At(d, kBase + 3, 'N'); }, "The partition isn't exFAT"},
        {"signature", [](auto& d, auto&) { put8At(d, kBase + 511, 0x00); }, "The partition isn't exFAT"},
        {"4096-byte sectors on a 512-byte disk", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { b[108] = 12; }); },
         "The volume's sector size (4096) doesn't match the disk's (512)"},
        {"checksum", [](auto& d, auto&) { put8At(d, kBase + 2 * 512 + 7, 0x5A); },
         "The volume's boot region is damaged. Run First Aid on the Partitioning page first"},
        {"two FATs", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { b[110] = 2; }); },
         "Volumes with two FATs (TexFAT) aren't supported"},
        {"no clusters", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { put32(b, 0, 92); }); }, kLayout},
        {"FAT inside the boot regions", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { put32(b, 23, 80); }); },
         kLayout},
        {"FAT too short", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { put32(b, 1, 84); }); }, kLayout},
        {"heap inside the FAT", [](auto& d, auto&) {
             // The smallest overlap: with a FAT of 2048 sectors starting at 2048, the heap would
             // begin at 4095, the FAT's last sector.
             editBoot(d, [](Bytes& b) { put32(b, u32(b, 80) + u32(b, 84) - 1, 88); }); }, kLayout},
        {"heap past the volume", [](auto& d, auto&) {
             // One sector less is enough, as the clusters are expected to reach the end of the
             // volume.
             editBoot(d, [](Bytes& b) { put64(b, u64(b, 72) - 1, 72); put32(b, u32(b, 92), 92); }); }, kLayout},
        {"volume past the disk", [](auto& d, auto&) {
             editBoot(d, [](Bytes& b) { put64(b, u64(b, 72) + 400000, 72); }); }, kLayout},
        {"start + length wraps", [](auto& d, auto&) {
             // The length becomes 2^64 - 11. Added to a partition start S of 11 or more, it wraps
             // round to S - 11, which would look as if it fitted on the disk.
             editBoot(d, [](Bytes& b) { put64(b, ~std::uint64_t{0} - 10, 72); }); }, kLayout},
        {"cluster shift 64", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { b[109] = 64; }); }, kLayout},
        {"cluster shift 200", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { b[109] = 200; }); }, kLayout},
        {"cluster over 32 MiB", [](auto& d, auto&) { editBoot(d, [](Bytes& b) { b[109] = 17; }); }, kLayout},
        {"cluster count overflowing the FAT", [](auto& d, auto&) {
             // The FAT needs two entries more than there are clusters, and in 32 bits 0xFFFFFFFF +
             // 2 is 1, so a narrow sum would make this FAT look tiny.
             editBoot(d, [](Bytes& b) { put32(b, 0xFFFFFFFF, 92); }); }, kLayout},
        {"bitmap missing", [root](auto& d, const Map& m) { put8At(d, root + m.bitmapEntry, 0x01); }, kMissing},
        {"case table missing", [root](auto& d, const Map& m) { put8At(d, root + m.upcaseEntry, 0x02); }, kMissing},
        {"second bitmap only", [root](auto& d, const Map& m) { put8At(d, root + m.bitmapEntry + 1, 0x01); }, kMissing},
        {"bitmap one byte long", [root](auto& d, const Map& m) {
             // One byte more than the cluster count calls for. A bitmap of the wrong size is
             // reported like a missing one.
             put64At(d, root + m.bitmapEntry + 24, (m.clusterCount + 7) / 8 + 1); }, kMissing},
        {"stray secondary", [root](auto& d, const Map& m) { put8At(d, root + m.labelEntry, 0xC1); },
         "/ has a stray directory entry. Run First Aid on the Partitioning page first"},
        {"type 84", [root](auto& d, const Map& m) { put8At(d, root + m.labelEntry, 0x84); },
         "/ has a directory entry type this tool doesn't know (84)"},
        {"vendor allocation in a file set", [&](auto& d, auto&) {
             const std::uint64_t set = fileSet("/odd.bin");
             // Byte 64 is the third entry of the set, where the name begins. It becomes a vendor
             // allocation entry, and the 1 in its flags says it may own clusters.
             put8At(d, set + 64, 0xE1);
             put8At(d, set + 65, 0x01);
             resealSet(d, set); }, "/ holds vendor data this tool can't move"},
        {"vendor primary that may own clusters", [root](auto& d, const Map& m) {
             put8At(d, root + m.labelEntry, 0xA0);
             // In a label this byte is the character count, but in the new entry type it would be
             // read as SecondaryCount and claim the entries that follow.
             put8At(d, root + m.labelEntry + 1, 0);
             put8At(d, root + m.labelEntry + 4, 0x01); }, "/ holds vendor data this tool can't move"},
        {"set past the end of the folder", [&](auto& d, const Map& m) {
             // The last set of the one-cluster /Photos/2024 claims 200 entries.
             const std::uint64_t set = fileSet("/Photos/2024/beach.jpg");
             (void)m;
             // 201 entries take 6432 bytes, more than the folder's 4096. The set isn't resealed:
             // its length has to be refused before a checksum could be computed over it.
             put8At(d, set + 1, 200); }, "An entry in /Photos/2024 runs past the end of the folder. Run First Aid on the Partitioning page first"},
        {"bad set checksum", [&](auto& d, auto&) { put8At(d, fileSet("/odd.bin") + 2, 0x00); put8At(d, fileSet("/odd.bin") + 3, 0x00); },
         kDamagedRoot},
        {"SecondaryCount 1", [&](auto& d, auto&) {
             // Only the file and stream entries remain in the set, with no name. The reseal covers
             // just those two, so the refusal is for the count and not the checksum.
             put8At(d, fileSet("/odd.bin") + 1, 1); resealSet(d, fileSet("/odd.bin")); }, kDamagedRoot},
        {"FAT loop", [&](auto& d, const Map& m) {
             const std::uint32_t first = m.files.at("/odd.bin").firstCluster;
             // The second cluster's link now leads back to the first, so the chain never reaches
             // an end mark.
             put32At(d, m.fatOffset + 4 * (first + 2), first); }, kBroken},
        {"link out of range", [&](auto& d, const Map& m) {
             // Valid clusters run from 2 to clusterCount + 1, so this is the first number past the
             // end.
             put32At(d, m.fatOffset + 4 * m.files.at("/odd.bin").firstCluster, m.clusterCount + 2); }, kBroken},
        {"root chain loops", [](auto& d, const Map& m) { put32At(d, m.fatOffset + 4 * m.rootCluster, m.rootCluster); },
         kBroken},
        {"chain too long", [&](auto& d, auto&) {
             // The length now covers two clusters while the chain still has three.
             put64At(d, fileSet("/odd.bin") + 32 + 24, 2 * 4096); resealSet(d, fileSet("/odd.bin")); }, kBroken},
        {"chain too short", [&](auto& d, auto&) {
             // The length now asks for four clusters, but the chain ends after three. This has a
             // message of its own, unlike a chain that goes on too long.
             put64At(d, fileSet("/odd.bin") + 32 + 24, 4 * 4096); resealSet(d, fileSet("/odd.bin")); },
         "A file's cluster chain doesn't match its size. Run First Aid on the Partitioning page first"},
        {"NoFatChain past the end", [&](auto& d, const Map& m) {
             // The file needs five clusters, but only clusterCount - 1, clusterCount and
             // clusterCount + 1 exist from here on.
             put32At(d, fileSet("/contiguous.bin") + 32 + 20, m.clusterCount - 1);
             resealSet(d, fileSet("/contiguous.bin")); },
         "A file runs past the end of the volume. Run First Aid on the Partitioning page first"},
        {"first cluster outside", [&](auto& d, auto&) {
             // Cluster 1 lies just below the first valid number, 2.
             put32At(d, fileSet("/odd.bin") + 32 + 20, 1); resealSet(d, fileSet("/odd.bin")); },
         "A file points outside the volume. Run First Aid on the Partitioning page first"},
        {"folder of length 0", [&](auto& d, auto&) {
             // An empty file is fine without clusters, but a folder needs at least one to hold its
             // entries.
             put64At(d, fileSet("/Photos") + 32 + 24, 0); resealSet(d, fileSet("/Photos")); },
         "The folder /Photos has no space allocated. Run First Aid on the Partitioning page first"},
        {"subfolder pointing back at the root", [&](auto& d, const Map& m) {
             const std::uint64_t set = fileSet("/Photos/2024");
             // If this were followed, the root would turn up again inside its own subfolder and
             // the walk through the folders would never end.
             put32At(d, set + 32 + 20, m.rootCluster);
             put64At(d, set + 32 + 24, 4096);
             resealSet(d, set); }, kBroken},
        {"subfolder pointing at its parent", [&](auto& d, const Map& m) {
             const std::uint64_t set = fileSet("/Photos/2024");
             put32At(d, set + 32 + 20, m.files.at("/Photos").firstCluster);
             resealSet(d, set); }, kBroken},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one file name. copyImage() truncates the target first, so nothing of the
        // previous row's damage is left.
        const std::string disk = tree.path("damaged.img");
        test::copyImage(pristine, disk);
        row.damage(disk, map);
        BlockStore store(disk, false, 512);
        // Opening reads the folders; file chains are followed by whoever needs them.
        EXPECT_EQ(errorOf([&] {
                      ExFATVolume volume(store, kPartitionStart);
                      // The chains themselves are thrown away; only the errors raised while
                      // following them matter.
                      for (const FileRecord& f : volume.files) volume.chain(f.firstCluster, f.dataLength, f.usesFatChain);
                  }),
                  row.error);
    }
}

TEST(ExFATEntrySets, SkipsDeletedEntriesStopsAtTheEndAndAcceptsBenignSets) {
    // Eight entries, all zero at first. The one at byte 128 is left that way and serves as the end
    // mark.
    Bytes folder(8 * 32, 0);
    folder[0] = 0x05;         // deleted
    folder[32] = 0x83;        // label
    folder[64] = 0xA0;        // volume GUID, AllocationPossible clear
    folder[65] = 0;
    folder[96] = 0x81;        // bitmap
    folder[160] = 0x85;       // after the end mark: never looked at
    // Each expected set is its kind, byte offset and number of entries. The deleted entry yields
    // no set but still takes up its 32 bytes, so the label is at 32.
    EXPECT_EQ(entrySets(folder, ""), (std::vector<EntrySet>{{EntryKind::label, 32, 1},
                                                             {EntryKind::benign, 64, 1},
                                                             {EntryKind::bitmap, 96, 1}}));
}

}  // namespace
}  // namespace dravik
