// The partition table read from images that sgdisk made and the tests
// damaged, then written back and judged by sgdisk and sfdisk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "GptImages.h"
#include "RecordingSectorDevice.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

using test::readBytes;
using test::resealHeader;
using test::writeBytes;

// In the base image the backup entries fill sectors 524255 to 524286, just before the header in
// this last sector. That is why the rows below count back from here with kLast - 32.
constexpr std::uint64_t kLast = (256u << 20) / 512 - 1;  // 524287, the base image's last sector
// Expected when a header passes its checksum but its sector numbers can't fit together, for
// example a first usable sector of 20 while the entries fill sectors 2 to 33.
const std::string kUnsound = "The partition table is damaged. Run First Aid on the Partitioning page first";

// Gives the description of a GrowError, or an empty string when nothing was thrown. Other
// exceptions pass through and fail the test, so a wrong exception type can't look like a refusal.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}

// Wipes the signature along with everything else, so a header sector treated this way counts as
// missing and not merely as damaged.
void zeroSector(const std::string& path, std::uint64_t lba) { writeBytes(path, lba * 512, Bytes(512, 0)); }

// Inverting all eight bits changes the byte whatever it held. The checksums are left alone on
// purpose, so the header or entry array that contains the byte no longer matches its CRC.
void flipByte(const std::string& path, std::uint64_t offset) {
    Bytes byte = readBytes(path, offset, 1);
    byte[0] ^= 0xFF;
    writeBytes(path, offset, byte);
}

// Changes a header field and reseals the header (and, when asked, its entries CRC).
void setHeader32(const std::string& path, std::uint64_t lba, std::size_t offset, std::uint32_t value,
                 bool entries = false) {
    // The header is resealed after the change so that the new value itself is judged. With a stale
    // CRC, reading would stop at the checksum and never reach the rule under test.
    Bytes header = readBytes(path, lba * 512, 512);
    put32(header, value, offset);
    writeBytes(path, lba * 512, header);
    resealHeader(path, lba, entries);
}

// The 64-bit counterpart, for fields that hold sector numbers. It leaves the entries CRC as it
// was, so a header pointed at other sectors no longer vouches for what lies there.
void setHeader64(const std::string& path, std::uint64_t lba, std::size_t offset, std::uint64_t value) {
    Bytes header = readBytes(path, lba * 512, 512);
    put64(header, value, offset);
    writeBytes(path, lba * 512, header);
    resealHeader(path, lba, false);
}

// The nine digits are the usual check input for this CRC. Empty input gives 0 because the starting
// value and the final inversion cancel out.
TEST(Gpt, Crc32IsTheIeeeChecksum) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32(Bytes(check.begin(), check.end())), 0xCBF43926u);
    EXPECT_EQ(crc32(Bytes{}), 0u);
}

// The defaults describe the undamaged base image, so a row lists only the leading fields up to the
// last one that differs. For example, {backup, true, 40} still expects the backup entries at kLast
// - 32.
struct Expected {
    GPT::Copy source = GPT::Copy::primary;
    bool needsRepair = false;
    std::uint64_t primaryEntriesLBA = 2;
    std::uint64_t backupEntriesLBA = kLast - 32;
    std::uint64_t backupHeaderLBA = kLast;
};

struct Row {
    const char* name;
    std::vector<std::string> sgdiskExtra;  // before the base partition
    // Runs on the finished image before it is opened for reading, so it may also change the file's
    // size.
    std::function<void(const std::string& path)> damage;
    std::optional<Expected> expected;  // nothing: refused with `error`
    std::string error = {};            // "%s" stands for the image's path
};

// Which copy is trusted, where each copy belongs, and every refusal.
TEST(Gpt, ReadingDecidesWhichCopyToTrust) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    // Many refusal rows also zero the backup header. Otherwise reading would fall back to the
    // backup and succeed, and the reason for refusing the main copy would not show. Rows that
    // expect the unsound message without zeroing it reach the layout check with a copy that does
    // read, and fail on the positions the headers give.
    const std::vector<Row> rows{
        {"BothIntact", {}, [](const std::string&) {}, Expected{}},
        {"EnlargedDiskKeepsItsBackupWhereThePrimarySays", {},
         [](const std::string& p) { std::filesystem::resize_file(p, (256u + 16u) << 20); }, Expected{}},
        {"PrimaryHeaderDamaged", {}, [](const std::string& p) { flipByte(p, 512 + 16); },
         Expected{GPT::Copy::backup, true}},
        {"PrimaryEntriesDamagedKeepTheirOwnPlace", {"-j", "40"}, [](const std::string& p) { flipByte(p, 40 * 512 + 300); },
         Expected{GPT::Copy::backup, true, 40}},
        {"PrimaryHeaderDamagedWithTheTableElsewhereFallsBackToSector2", {"-j", "40"},
         [](const std::string& p) { flipByte(p, 512 + 16); }, Expected{GPT::Copy::backup, true, 2}},
        {"BackupZeroed", {}, [](const std::string& p) { zeroSector(p, kLast); }, Expected{GPT::Copy::primary, true}},
        {"BackupDiffersInOneEntry", {},
         [](const std::string& p) {
             // Resealing the backup afterwards makes it valid by itself. Only a comparison of the
             // two copies can then find the difference, and the primary wins.
             flipByte(p, (kLast - 32) * 512 + 56);  // entry 0's name, backup copy only
             resealHeader(p, kLast, true);
         },
         Expected{GPT::Copy::primary, true}},
        {"BackupHeaderKeepsItsOwnEntryPlace", {},
         [](const std::string& p) {
             // The backup header stands but its entries are damaged: it still says where they go.
             setHeader64(p, 1, 48, kLast - 100);
             // The last usable sector was lowered to kLast - 100 first, so 32 entry sectors from
             // kLast - 40 lie behind the usable area and end before the header. The layout is
             // sound, and only the entries found at the new place fail their checksum.
             setHeader64(p, kLast, 72, kLast - 40);
         },
         Expected{GPT::Copy::primary, true, 2, kLast - 40}},
        {"LargestEntryArray", {"-S", "8192"}, [](const std::string&) {}, Expected{GPT::Copy::primary, false, 2, kLast - 2048}},
        {"EntryArrayOverOneMiB", {"-S", "8193"}, [](const std::string&) {}, std::nullopt,
         "The partition table has an entry layout this tool doesn't support"},
        {"NoSignatureAnywhere", {}, [](const std::string& p) { zeroSector(p, 1); zeroSector(p, kLast); }, std::nullopt,
         "The disk has no GUID partition table (main header missing)"},
        {"BothDamagedShowTheMainReason", {},
         [](const std::string& p) {
             // A GPT header has at least 92 bytes, so 91 is just too small. The backup is damaged
             // in a different way, which makes it visible whose reason is reported.
             setHeader32(p, 1, 12, 91);
             flipByte(p, kLast * 512 + 16);
         },
         std::nullopt, "The main partition table header has an unexpected size"},
        {"HeaderLargerThanASector", {},
         [](const std::string& p) { setHeader32(p, 1, 12, 513); zeroSector(p, kLast); }, std::nullopt,
         "The main partition table header has an unexpected size"},
        {"MyLBAWrong", {}, [](const std::string& p) { setHeader64(p, 1, 24, 2); zeroSector(p, kLast); }, std::nullopt,
         "The main partition table header is damaged. Run First Aid on the Partitioning page first"},
        {"EntriesSmallerThan128Bytes", {}, [](const std::string& p) { setHeader32(p, 1, 84, 64); zeroSector(p, kLast); },
         std::nullopt, "The partition table has an entry layout this tool doesn't support"},
        {"NoEntries", {}, [](const std::string& p) { setHeader32(p, 1, 80, 0); zeroSector(p, kLast); }, std::nullopt,
         "The partition table has an entry layout this tool doesn't support"},
        {"CountTimesSizeTakenIn64Bits", {},  // 65536 × 65536 is 0 in 32 bits
         [](const std::string& p) {
             setHeader32(p, 1, 80, 65536);
             setHeader32(p, 1, 84, 65536);
             // With the backup gone, the size rule on the main copy is the only thing that decides
             // this row.
             zeroSector(p, kLast);
         },
         std::nullopt, "The partition table has an entry layout this tool doesn't support"},
        {"EntriesPastTheEnd", {}, [](const std::string& p) { setHeader64(p, 1, 72, 1'000'000'000'000); zeroSector(p, kLast); },
         std::nullopt, "Sectors 1000000000000+32 are past the end of %s"},
        {"EntriesCrcWrong", {}, [](const std::string& p) { flipByte(p, 2 * 512 + 300); zeroSector(p, kLast); }, std::nullopt,
         "The main partition table is damaged. Run First Aid on the Partitioning page first"},
        // Every soundness rule of a rebuilt layout, broken once.
        {"RebuiltPrimaryEntriesBeforeSector2", {},
         [](const std::string& p) { setHeader64(p, 1, 72, 1); }, std::nullopt, kUnsound},
        {"RebuiltFirstUsableInsideTheEntries", {},
         [](const std::string& p) { setHeader64(p, 1, 40, 20); zeroSector(p, kLast); }, std::nullopt, kUnsound},
        {"RebuiltLastUsableInsideTheBackupEntries", {},
         [](const std::string& p) { setHeader64(p, 1, 48, kLast - 32); zeroSector(p, kLast); }, std::nullopt, kUnsound},
        {"RebuiltBackupEntriesRunIntoTheHeader", {},
         [](const std::string& p) { setHeader64(p, kLast, 72, kLast - 10); }, std::nullopt, kUnsound},
        {"RebuiltBackupPastTheEnd", {},
         [](const std::string& p) { setHeader64(p, 1, 32, kLast + 5); }, std::nullopt, kUnsound},
        {"RebuiltBackupBeforeItsEntries", {},  // backup LBA < entry sectors: its entries would be at 0
         [](const std::string& p) { setHeader64(p, 1, 32, 10); }, std::nullopt, kUnsound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempTree tree;
        // Every row builds its own image in its own folder, because the damage is written into the
        // file.
        const std::string path = test::makeBaseImage(sgdisk, tree, "d.img", row.sgdiskExtra);
        row.damage(path);
        // Opened only after the damage, since one row enlarges the file and the number of sectors
        // depends on its size.
        BlockStore store(path, false, 512);
        if (!row.expected) {
            std::string error = row.error;
            // The message contains the image's path, which is known only once the temporary folder
            // exists.
            if (auto at = error.find("%s"); at != std::string::npos) error.replace(at, 2, path);
            EXPECT_EQ(errorOf([&] { GPT::read(store); }), error);
            continue;
        }
        const GPT gpt = GPT::read(store);
        EXPECT_EQ(gpt.source(), row.expected->source);
        EXPECT_EQ(gpt.needsRepair(), row.expected->needsRepair);
        // A damaged header can't say where its entries were, so their place falls back to sector 2
        // even if the table was made with -j 40. When only the entries are damaged, the header
        // still stands and sector 40 is kept.
        EXPECT_EQ(gpt.primaryEntriesLBA(), row.expected->primaryEntriesLBA);
        EXPECT_EQ(gpt.backupEntriesLBA(), row.expected->backupEntriesLBA);
        // This holds for the enlarged image too: it has 557056 sectors, but the backup header
        // stays at 524287, where the primary says it is.
        EXPECT_EQ(gpt.backupHeaderLBA(), row.expected->backupHeaderLBA);
        // The headers in memory are the ones that belong on the disk.
        EXPECT_EQ(u64(gpt.primaryHeader(), 24), 1u);
        // Bytes 24 and 72 hold a header's own sector and the start of its entries, and they differ
        // between the copies. A primary rebuilt from the backup must therefore carry 1 and its own
        // entry place, not the values of the backup it came from.
        EXPECT_EQ(u64(gpt.primaryHeader(), 72), gpt.primaryEntriesLBA());
        EXPECT_EQ(u64(gpt.backupHeader(), 24), gpt.backupHeaderLBA());
        EXPECT_EQ(u64(gpt.backupHeader(), 72), gpt.backupEntriesLBA());
        // Partition 1 starts at sector 65536 and has 128 MiB, or 262144 sectors, so it ends at
        // 327679. Every accepted row expects this, whichever copy was used.
        EXPECT_EQ(gpt.partitions(), (std::vector<GPT::Partition>{{0, 65536, 65536 + 262144 - 1}}));
    }
}

// 129 entries of 128 bytes: 33 sectors read, exactly 16 512 bytes kept.
TEST(Gpt, AnEntryArrayEndingInsideASectorIsKeptExactAndPaddedForWriting) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    // 132 entries fill 33 sectors exactly, which leaves room for an array of 129 entries that ends
    // inside the last sector.
    const std::string path = test::makeBaseImage(sgdisk, tree, "d.img", {"-S", "132"});
    // Both headers get the smaller count and a new entries CRC over it. Changing only one would
    // make the copies differ and call for a repair.
    setHeader32(path, 1, 80, 129, true);
    setHeader32(path, kLast, 80, 129, true);
    BlockStore store(path, true, 512);
    const GPT gpt = GPT::read(store);
    EXPECT_FALSE(gpt.needsRepair());
    EXPECT_EQ(gpt.entryCount(), 129);
    // 129 × 128 = 16512 bytes, the length the CRC covers. Written out it must be whole sectors: 33
    // × 512 = 16896, which is 384 bytes more.
    EXPECT_EQ(gpt.entries().size(), 16512u);
    EXPECT_EQ(gpt.paddedEntries().size(), 16896u);
    EXPECT_EQ(gpt.entrySectors(), 33u);
    // Written back, the padding lands as zeros and the table reads the same.
    gpt.movingStart(0, 65536).write(store);
    // The array starts at sector 2, so the padding begins 16512 bytes after that and runs to the
    // end of the 33rd entry sector.
    EXPECT_EQ(readBytes(path, 2 * 512 + 16512, 384), Bytes(384, 0));
    EXPECT_EQ(GPT::read(store).partitions(), gpt.partitions());
}

// Used entries in entry order, as sfdisk lists them; a free entry is
// skipped whatever its sector fields hold.
TEST(Gpt, PartitionsAreTheUsedEntriesAsSfdiskListsThem) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    DRAVIK_REQUIRE_TOOL(sfdisk, "sfdisk");
    test::TempTree tree;
    // Partitions are created out of number order and with numbers missing, so the used entries are
    // 0, 1, 2 and 6. An index is one less than sgdisk's partition number.
    const std::string path = test::makeGptImage(
        sgdisk, tree, "d.img", 256u << 20, {"-n1:2048:+16M", "-n3:65536:+8M", "-n7:131072:+1M", "-n2:40960:+2M"});
    BlockStore store(path, false, 512);
    const auto partitions = GPT::read(store).partitions();
    EXPECT_EQ(partitions, test::sfdiskPartitions(sfdisk, path));
    // Entry 4 is free: sector numbers written into it anyway (in both copies) change nothing.
    for (std::uint64_t entries : {std::uint64_t{2}, kLast - 32}) {
        // Entry 4 begins 4 × 128 = 512 bytes into the array. Only its first and last sector fields
        // are filled in; the type GUID stays zero, and that is what marks it as free.
        Bytes entry = readBytes(path, entries * 512 + 4 * 128, 128);
        put64(entry, 4096, 32);
        put64(entry, 8191, 40);
        writeBytes(path, entries * 512 + 4 * 128, entry);
    }
    // New checksums in both copies keep the table valid. Without them reading would refuse the
    // copies and never get to the question of the free entry.
    resealHeader(path, 1, true);
    resealHeader(path, kLast, true);
    EXPECT_EQ(GPT::read(store).partitions(), partitions);
    EXPECT_EQ(partitions.size(), 4u);
    EXPECT_EQ(partitions[2].index, 2);  // the third entry, with gaps around it
}

// What repair, write and a moved start leave on the disk, as sgdisk judges it.
TEST(Gpt, RepairedAndRewrittenTablesPassSgdisk) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    struct Variant {
        const char* name;
        std::vector<std::string> sgdiskExtra;
        std::function<void(const std::string&)> damage;
    };
    // One image for each way a copy can need repair: a bad header, bad entries away from sector 2,
    // a missing backup, and a backup that is valid but different.
    const std::vector<Variant> variants{
        {"PrimaryHeaderDamaged", {}, [](const std::string& p) { flipByte(p, 512 + 16); }},
        {"PrimaryEntriesDamaged", {"-j", "40"}, [](const std::string& p) { flipByte(p, 40 * 512 + 300); }},
        {"BackupZeroed", {}, [](const std::string& p) { zeroSector(p, kLast); }},
        {"BackupDiffers", {},
         [](const std::string& p) {
             flipByte(p, (kLast - 32) * 512 + 56);
             resealHeader(p, kLast, true);
         }},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        test::TempTree tree;
        const std::string path = test::makeBaseImage(sgdisk, tree, "d.img", variant.sgdiskExtra);
        variant.damage(path);
        BlockStore store(path, true, 512);
        const GPT gpt = GPT::read(store);
        // Stops this test at once if there is nothing to repair, because every check below would
        // then pass without repair having done anything.
        ASSERT_TRUE(gpt.needsRepair());
        gpt.repair(store);
        EXPECT_NE(test::sgdiskVerify(sgdisk, path).find("No problems found."), std::string::npos)
            << test::sgdiskVerify(sgdisk, path);
        const GPT repaired = GPT::read(store);
        EXPECT_FALSE(repaired.needsRepair());
        EXPECT_EQ(repaired.partitions(), gpt.partitions());
        // In the variant made with -j 40 the entries must go back to sector 40, not to the usual
        // sector 2.
        EXPECT_EQ(repaired.primaryEntriesLBA(), gpt.primaryEntriesLBA());
    }
}

TEST(Gpt, AMovedStartIsWrittenToBothCopies) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    const std::string path = test::makeBaseImage(sgdisk, tree);
    {
        BlockStore store(path, true, 512);
        const GPT gpt = GPT::read(store);
        // Halves the start from 65536 to 32768. The end stays at 327679, so the partition grows
        // towards the front of the disk.
        const GPT moved = gpt.movingStart(0, 32768);
        EXPECT_EQ(gpt.partitions().front().startLBA, 65536u);  // a value: the original is unchanged
        // The table has 128 entries, so 127 is the last valid index. A wrong index is an error of
        // the caller and gives std::out_of_range, not a GrowError.
        EXPECT_THROW(gpt.movingStart(128, 1), std::out_of_range);
        moved.write(store);
        const GPT reread = GPT::read(store);
        EXPECT_FALSE(reread.needsRepair());  // both copies intact and equal
        EXPECT_EQ(reread.partitions(), (std::vector<GPT::Partition>{{0, 32768, 65536 + 262144 - 1}}));
        EXPECT_EQ(reread.diskGUID(), gpt.diskGUID());
    }
    EXPECT_NE(test::sgdiskVerify(sgdisk, path).find("No problems found."), std::string::npos)
        << test::sgdiskVerify(sgdisk, path);
    // Left for a person (or a script) to check with sgdisk after the run.
    std::filesystem::create_directories(DRAVIK_TEST_ARTIFACT_DIR);
    // Overwriting lets the test run again with the artifact of an earlier run still in place.
    std::filesystem::copy_file(path, std::string(DRAVIK_TEST_ARTIFACT_DIR) + "/gpt-moved.img",
                               std::filesystem::copy_options::overwrite_existing);

    // On an enlarged disk the backup stays where it was; sgdisk notes only its position.
    const std::string enlarged = test::makeBaseImage(sgdisk, tree, "enlarged.img");
    std::filesystem::resize_file(enlarged, (256u + 16u) << 20);
    {
        BlockStore store(enlarged, true, 512);
        // The write puts the backup where the primary header says, at sector 524287, although the
        // disk now ends at 557055.
        GPT::read(store).movingStart(0, 32768).write(store);
    }
    const std::string verdict = test::sgdiskVerify(sgdisk, enlarged);
    EXPECT_NE(verdict.find("secondary header's self-pointer"), std::string::npos) << verdict;
    // Exactly one problem: the backup's position is all that sgdisk objects to, so both headers
    // and entry arrays passed its other checks.
    EXPECT_NE(verdict.find("Identified 1 problems!"), std::string::npos) << verdict;
}

// Every prefix of the writes of repair() and write(), as a stop at that
// point would leave it: the table reads as the old one or the new one.
TEST(Gpt, AWriteStoppedAnywhereLeavesTheOldTableOrTheNew) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
        // With a value the case calls movingStart and write, and without one it calls repair.
        std::optional<std::uint64_t> newStart;  // nothing: repair only
    };
    const std::uint64_t last = (8u << 20) / 512 - 1;
    const std::vector<Case> cases{
        {"RepairOfThePrimary", [](const std::string& p) { flipByte(p, 512 + 16); }, std::nullopt},
        {"RepairOfTheBackup", [last](const std::string& p) { zeroSector(p, last); }, std::nullopt},
        {"WriteOfAMovedStart", [](const std::string&) {}, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::makeGptImage(sgdisk, tree, std::string(c.name) + ".img", 8u << 20, {"-n1:2048:+4M"});
        c.damage(path);
        const Bytes original = test::readWholeFile(path);
        // Reading and writing happen on a copy in memory that records each write and flush, so
        // that the writes can be replayed one by one.
        auto [device, store] = test::RecordingSectorDevice::store(original, 512);
        const GPT gpt = GPT::read(*store);
        const auto before = gpt.partitions();
        // A repair must not change which partitions are read, so for those cases the old and the
        // new list are the same.
        auto after = before;
        if (c.newStart) {
            const GPT moved = gpt.movingStart(0, *c.newStart);
            after = moved.partitions();
            moved.write(*store);
        } else {
            gpt.repair(*store);
        }
        const auto writes = device->writes();
        // A copy takes two writes, its entries and its header. A repair rewrites one copy, while a
        // moved start goes to both.
        ASSERT_EQ(writes.size(), c.newStart ? 4u : 2u);
        for (std::size_t count = 0; count <= writes.size(); ++count) {
            SCOPED_TRACE(count);
            // Starts from the original bytes each time and applies the first count writes, which
            // is the disk as a stop after that many writes would leave it.
            auto [replay, replayStore] = test::RecordingSectorDevice::store(
                test::RecordingSectorDevice::replayed(original, writes, count, 512), 512);
            const auto read = GPT::read(*replayStore).partitions();
            EXPECT_TRUE(read == before || read == after);
            if (count == writes.size()) {
                // With every write applied the old table is no longer good enough, so this rules
                // out a run that changed nothing.
                EXPECT_EQ(read, after);
            }
        }
        // Each entry array is made durable before the header that vouches for it.
        const auto& events = device->events();
        // The first event is a write and the second is a flush. If the header could land before
        // its entries, its CRC would cover an array that isn't on the disk yet.
        EXPECT_TRUE(events[0].isWrite && !events[1].isWrite);
    }
}

// A failing write leaves the copies written so far, and the table still reads.
TEST(Gpt, AWriteThatFailsMidwayKeepsATableThatReads) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    const std::string path = test::makeGptImage(sgdisk, tree, "d.img", 8u << 20, {"-n1:2048:+4M"});
    auto [device, store] = test::RecordingSectorDevice::store(test::readWholeFile(path), 512);
    const GPT moved = GPT::read(*store).movingStart(0, 1024);
    // The writes go out as main entries, main header, backup entries and backup header. Failing
    // the third leaves a complete new primary beside the untouched old backup.
    device->failWrite(3);
    // Sector 16351 is 16383 - 32, the start of the backup entries on this 8 MiB image.
    EXPECT_EQ(errorOf([&] { moved.write(*store); }), "Writing sector 16351 failed");
    const GPT read = GPT::read(*store);
    EXPECT_EQ(read.partitions(), moved.partitions());
    // The new primary is read, but the backup still holds the old start, so the copies differ and
    // a repair is due.
    EXPECT_TRUE(read.needsRepair());
}

// The same table on a real block device with 4096-byte sectors.
TEST(Gpt, ALoopDeviceWith4096ByteSectorsReadsAndWrites) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    DRAVIK_REQUIRE_TOOL(sfdisk, "sfdisk");
    DRAVIK_REQUIRE_TOOL(losetup, "losetup");
    test::TempTree tree;
    const std::string image = tree.path("loop.img");
    { std::ofstream create(image, std::ios::binary); }
    std::filesystem::resize_file(image, 256u << 20);
    // With --show losetup prints the path of the device it picked, and the first line of that
    // output is used as the device below.
    const test::CommandResult attached = test::runCommand({losetup, "--sector-size", "4096", "--find", "--show", image});
    if (attached.exitCode != 0) GTEST_SKIP() << "losetup could not attach a loop device";
    const std::string device = attached.output.substr(0, attached.output.find('\n'));
    // Detaches the loop device however the test ends, including the early return of a failed
    // ASSERT. It is declared after the tree and before the store, so the store is closed first,
    // then the device is detached, and only then is the image's folder removed.
    struct Detach {
        std::string losetup, device;
        ~Detach() { test::runCommand({losetup, "--detach", device}); }
    } detach{losetup, device};

    ASSERT_EQ(test::runCommand({sgdisk, "-n1:8192:+128M", "-t1:0700", device}).exitCode, 0);
    // The 512 passed here gives way to the size the device itself reports, as the next check
    // shows.
    BlockStore store(device, true, 512);
    EXPECT_EQ(store.sectorSize(), 4096);
    EXPECT_EQ(store.sectorCount(), (256u << 20) / 4096);
    const GPT gpt = GPT::read(store);
    EXPECT_FALSE(gpt.needsRepair());
    // 128 entries of 128 bytes are 16384 bytes, which is 4 sectors of 4096 bytes instead of 32 of
    // 512.
    EXPECT_EQ(gpt.entrySectors(), 4u);
    EXPECT_EQ(gpt.partitions(), test::sfdiskPartitions(sfdisk, device));
    // Sector numbers count in 4096-byte units here, so the start moves from 32 MiB to 16 MiB.
    gpt.movingStart(0, 4096).write(store);
    EXPECT_EQ(GPT::read(store).partitions().front().startLBA, 4096u);
    EXPECT_NE(test::sgdiskVerify(sgdisk, device).find("No problems found."), std::string::npos);
}

}  // namespace
}  // namespace dravik
