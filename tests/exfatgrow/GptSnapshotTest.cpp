// The saved partition table: its file, and putting it back on images that
// sgdisk made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "FaultFs.h"
#include "FaultyBlockIO.h"
#include "GptImages.h"
#include "RecordingSectorDevice.h"
#include "core/json/JsonCoding.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GPTSnapshot.h"
#include "exfatgrow/GrowError.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"

namespace dravik {
namespace {

using Call = test::FaultyBlockIO::Call;
using Fault = test::FaultyBlockIO::Fault;

// Shared by the refusals for a wrong sector size, a wrong sector count and the digest check, which
// must all give this same message.
const std::string kDifferentSize = "This saved partition table belongs to a disk of a different size";
// Expected when a recorded sector range no longer hashes to its saved digest.
const std::string kChanged =
    "The resized volume has changed since this partition table was saved, so putting the old one back could lose "
    "files. Nothing was changed";

// Turns a refusal into text that can be compared. A call that throws nothing gives an empty
// string, which matches no expected message, so a missing refusal fails the test. An exception of
// another type isn't caught here and fails the test by itself.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}

// A snapshot for coding and saving only, since its numbers fit no real disk. The primary is two
// sectors of 512 bytes and the backup one, with different fill bytes, so a mix-up of the two
// fields would show in a comparison.
GPTSnapshot sample() {
    GPTSnapshot s;
    s.sectorSize = 512;
    // The largest 64-bit value can't pass through a double, which holds 53 bits exactly, nor
    // through a signed integer. A coder that used either would change it.
    s.sectorCount = UINT64_MAX;
    s.diskGUID = Bytes(16, 0xAB);
    s.primaryLBA = 0;
    s.primary = Bytes(1024, 1);
    s.backupLBA = UINT64_MAX - 2;
    s.backup = Bytes(512, 2);
    return s;
}

TEST(GptSnapshot, CodesAsCompactJsonWithOptionalDigests) {
    GPTSnapshot plain = sample();
    const std::string text = json::encodeCompact(plain);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Digests that were not recorded leave out the key altogether instead of writing a null.
    EXPECT_EQ(text.find("volumeDigests"), std::string::npos);
    EXPECT_NE(text.find("\"sectorCount\":18446744073709551615"), std::string::npos);
    // Byte fields are stored as Base64 text, so the 16 GUID bytes must appear as one JSON string.
    EXPECT_NE(text.find("\"diskGUID\":\"" + base64Encode(std::string(16, '\xAB')) + "\""), std::string::npos);
    EXPECT_EQ(json::decodeText<GPTSnapshot>(text), plain);

    GPTSnapshot digested = plain;
    digested.volumeDigests = std::vector<SectorDigest>{{UINT64_MAX, 24, Bytes(32, 7)}, {3, 1, Bytes(32, 8)}};
    EXPECT_EQ(json::decodeText<GPTSnapshot>(json::encodeCompact(digested)), digested);
    // The difference between an empty list and no list has to survive the file, because
    // checkResizedVolumeUnused answers true for the first and false for the second.
    digested.volumeDigests->clear();  // an empty list stays a list
    EXPECT_EQ(json::decodeText<GPTSnapshot>(json::encodeCompact(digested)), digested);

    Json object = Json::parse(text);
    // A null written out by hand reads like a missing key, although the encoder itself doesn't
    // write one here.
    object["volumeDigests"] = nullptr;
    EXPECT_EQ(json::decodeText<GPTSnapshot>(object.dump()).volumeDigests, std::nullopt);
}

// Each row spoils one thing in text that otherwise decodes, so a row that stops throwing points at
// the one check that was lost.
TEST(GptSnapshot, RefusesDamagedText) {
    const Json good = Json::parse(json::encodeCompact(sample()));
    struct Row {
        const char* name;
        std::function<std::string()> text;
    };
    // Works on its own copy of the good object, so no row sees the change of another. The result
    // is dumped back to text because the decoder is tested from text onwards.
    auto with = [good](const char* key, Json value) {
        Json changed = good;
        changed[key] = std::move(value);
        return changed.dump();
    };
    const std::vector<Row> rows{
        {"Truncated", [&] { return good.dump().substr(0, 40); }},
        {"SectorSizeAsText", [&] { return with("sectorSize", "512"); }},
        {"SectorSizeZero", [&] { return with("sectorSize", 0); }},
        {"NegativeCount", [&] { return with("sectorCount", -1); }},
        {"NotBase64", [&] { return with("primary", "**not base64**"); }},
        {"MissingBackup",
         [&] {
             Json changed = good;
             changed.erase("backup");
             return changed.dump();
         }},
        {"DigestNotBase64",
         [&] { return with("volumeDigests", Json::array({{{"lba", 1}, {"count", 1}, {"sha256", "%%"}}})); }},
        {"DigestsNotAList", [&] { return with("volumeDigests", Json::object()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The exact type matters: errors from the JSON parser, from Base64 and from a missing or
        // out of range value must all arrive as DecodeError.
        EXPECT_THROW(json::decodeText<GPTSnapshot>(row.text()), json::DecodeError);
    }
}

TEST(GptSnapshot, SavesANewFileAndMakesItDurable) {
    test::TempTree tree;
    const std::string path = tree.path("Partitioning/nested/partition-table-disk4-1800000000.json");
    test::FaultyBlockIO io;
    GPTSnapshot snapshot = sample();
    // 1536 bytes at 512 bytes a sector give a digest of 3 sectors, starting at sector 10.
    snapshot.volumeDigests = std::vector<SectorDigest>{SectorDigest::of(10, Bytes(1536, 3), 512)};
    EXPECT_EQ(snapshot.volumeDigests->front().count, 3u);
    snapshot.save(path, io);
    EXPECT_EQ(json::decodeText<GPTSnapshot>(*AtomicFile::read(path, 1 << 20)), snapshot);
    // Only the owner may read or write the backup.
    EXPECT_EQ(statNoFollow(path)->mode, 0600u);
    EXPECT_EQ(io.count(Call::fsync), 2);  // the file, then its folder

    // A second save of the same name never replaces the first backup.
    const std::string first = *AtomicFile::read(path, 1 << 20);
    // This sample has no digests and so differs from the saved snapshot. Had it replaced the file,
    // the comparison of the bytes below would show it.
    EXPECT_EQ(errorOf([&] { sample().save(path); }),
              "Couldn't save the partition table backup at " + path + ": File exists. Nothing was changed");
    EXPECT_EQ(*AtomicFile::read(path, 1 << 20), first);
}

TEST(GptSnapshot, AFlushThatFailsIsReported) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("Partitioning");
    struct Row {
        const char* name;
        // Two ways to cause a failure: the block IO object fails the nth call of a kind, while the
        // file system faults are tied to a path.
        std::function<void(test::FaultyBlockIO&, test::FaultFs&, const std::string& file)> arrange;
        std::string error;  // "%f" the file, "%d" the folder
    };
    // The number given to inject follows the order of the flushes: the first fsync is for the
    // file, the second for its folder, and the message names whichever one failed. An interrupted
    // fsync is reported like any other error.
    const std::vector<Row> rows{
        {"FileCannotBeOpened",
         [](auto&, auto& faults, const std::string& file) { faults.fail(fault::Operation::open, file, EACCES); },
         "Couldn't open %f to save the partition table backup: Permission denied"},
        {"FileNotSynced", [](auto& io, auto&, const std::string&) { io.inject(Call::fsync, 1, Fault::error, EIO); },
         "Couldn't save the partition table backup at %f: Input/output error. Nothing was changed"},
        {"FolderNotSynced", [](auto& io, auto&, const std::string&) { io.inject(Call::fsync, 2, Fault::error, EIO); },
         "Couldn't save the partition table backup at %d: Input/output error. Nothing was changed"},
        {"FsyncInterruptedIsNotRetried",
         [](auto& io, auto&, const std::string&) { io.inject(Call::fsync, 1, Fault::interrupted); },
         "Couldn't save the partition table backup at %f: Interrupted system call. Nothing was changed"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own file name. A file left behind by an earlier row would otherwise
        // make the next save stop with "File exists" before it reached its fault.
        const std::string file = folder + "/snapshot-" + std::to_string(++n) + ".json";
        test::FaultyBlockIO io;
        test::FaultFs faults;
        row.arrange(io, faults, file);
        // The row is const and its placeholders are filled in at run time, since the temporary
        // folder isn't known before.
        std::string error = row.error;
        if (auto at = error.find("%f"); at != std::string::npos) error.replace(at, 2, file);
        if (auto at = error.find("%d"); at != std::string::npos) error.replace(at, 2, folder);
        EXPECT_EQ(errorOf([&] { sample().save(file, io); }), error);
        // When the open itself fails, no flush is reached and there is nothing to close, so that
        // row skips the check.
        if (io.count(Call::fsync) > 0) {  // what was opened is closed, also after a failure
            EXPECT_EQ(io.closed().size(), static_cast<std::size_t>(io.count(Call::open)));
        }
    }
}

// The base disk, its snapshot, and the same disk after its partition moved.
struct MovedDisk {
    std::string path;
    GPTSnapshot before;
    std::vector<GPT::Partition> oldPartitions, newPartitions;
};

// Makes an image, keeps its snapshot and then moves the partition's start from sector 4096 to 2048
// on the disk. The snapshot has to be taken before the write, or it would hold the new table and a
// restore would change nothing.
MovedDisk moveThePartition(const std::string& sgdisk, const test::TempTree& tree, std::uint64_t size,
                           const std::string& name = "d.img", const std::string& partition = "-n1:4096:+2M") {
    MovedDisk disk;
    disk.path = test::makeGptImage(sgdisk, tree, name, size, {partition});
    BlockStore store(disk.path, true, 512);
    const GPT gpt = GPT::read(store);
    disk.before = gpt.snapshot(store);
    disk.oldPartitions = gpt.partitions();
    // The move gives a new value and leaves the table that was read as it is, so both partition
    // lists can be compared later.
    const GPT moved = gpt.movingStart(0, 2048);
    disk.newPartitions = moved.partitions();
    moved.write(store);
    return disk;
}

TEST(GptSnapshot, TakesBothRegionsAsTheyAreOnTheDisk) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    const std::string path = test::makeGptImage(sgdisk, tree, "d.img", 8u << 20, {"-n1:4096:+2M"});
    BlockStore store(path, false, 512);
    const GPTSnapshot snapshot = GPT::read(store).snapshot(store);
    // 8 MiB is 16384 sectors of 512 bytes, so the last one is 16383.
    const std::uint64_t last = (8u << 20) / 512 - 1;
    EXPECT_EQ(snapshot.sectorSize, 512);
    EXPECT_EQ(snapshot.sectorCount, last + 1);
    // The disk GUID lies at byte 56 of the main header, which is sector 1.
    EXPECT_EQ(snapshot.diskGUID, test::readBytes(path, 512 + 56, 16));
    EXPECT_EQ(snapshot.primaryLBA, 0u);
    EXPECT_EQ(snapshot.primary, test::readBytes(path, 0, 34 * 512));  // MBR, header, 32 entry sectors
    // The backup region starts with its entries at 16383 - 32 = 16351. With 32 entry sectors and
    // the header it is 33 sectors long and ends exactly with the disk.
    EXPECT_EQ(snapshot.backupLBA, last - 32);
    EXPECT_EQ(snapshot.backup, test::readBytes(path, (last - 32) * 512, 33 * 512));
    EXPECT_EQ(snapshot.volumeDigests, std::nullopt);
}

TEST(GptSnapshot, RestorePutsTheOldTableBack) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    const MovedDisk disk = moveThePartition(sgdisk, tree, 8u << 20);
    BlockStore store(disk.path, true, 512);
    EXPECT_FALSE(disk.before.isInPlace(store));
    disk.before.restore(store);
    EXPECT_TRUE(disk.before.isInPlace(store));
    EXPECT_EQ(GPT::read(store).partitions(), disk.oldPartitions);
    EXPECT_NE(test::sgdiskVerify(sgdisk, disk.path).find("No problems found."), std::string::npos);

    // One changed byte in either region, and it is no longer in place.
    const std::uint64_t last = store.sectorCount() - 1;
    // Offset 446 is in the MBR, which no GPT checksum covers, and the other offset is in the
    // backup entries. Both must be noticed, so isInPlace has to compare the saved bytes and not
    // just the parsed table.
    for (std::uint64_t offset : {std::uint64_t{446}, (last - 20) * 512 + 7}) {
        Bytes byte = test::readBytes(disk.path, offset, 1);
        test::writeBytes(disk.path, offset, Bytes{static_cast<std::uint8_t>(byte[0] ^ 1)});
        EXPECT_FALSE(disk.before.isInPlace(store)) << offset;
        test::writeBytes(disk.path, offset, byte);
        EXPECT_TRUE(disk.before.isInPlace(store));
    }

    // The main header damaged: the backup header still proves the disk.
    test::writeBytes(disk.path, 512, Bytes(512, 0));
    disk.before.restore(store);
    EXPECT_TRUE(disk.before.isInPlace(store));
}

// Refusals leave the disk exactly as it was.
TEST(GptSnapshot, RestoreRefusesBeforeWriting) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    const MovedDisk disk = moveThePartition(sgdisk, tree, 8u << 20);
    const MovedDisk other = moveThePartition(sgdisk, tree, 8u << 20, "other.img", "-n1:4096:+3M");  // its own GUID
    // This snapshot differs in both size and GUID, yet its row expects the size message, so the
    // size is checked first.
    const MovedDisk larger = moveThePartition(sgdisk, tree, 9u << 20, "larger.img");
    struct Row {
        const char* name;
        std::function<GPTSnapshot()> snapshot;
        std::string error;
    };
    const std::vector<Row> rows{
        {"AnotherDisk", [&] { return other.before; }, "This saved partition table belongs to a different disk"},
        {"AnotherSize", [&] { return larger.before; }, kDifferentSize},
        {"AnotherSectorSize",
         [&] {
             GPTSnapshot s = disk.before;
             s.sectorSize = 4096;
             return s;
         },
         kDifferentSize},
        {"PrimaryNotWholeSectors",
         [&] {
             GPTSnapshot s = disk.before;
             // The primary is the second region to be written. Its length must still be refused
             // before the backup is written, or the disk would be left half restored.
             s.primary.pop_back();
             return s;
         },
         "A write to sector 0 isn't a whole number of sectors"},
        {"BackupPastTheEnd",
         [&] {
             GPTSnapshot s = disk.before;
             // One sector more makes 34 from sector 16351, which ends at 16385 on a disk of 16384
             // sectors.
             s.backup.resize(s.backup.size() + 512);
             return s;
         },
         "Sectors 16351+34 are past the end of memory.img"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a fresh device in memory with the same bytes, so the recorded events
        // belong to that row alone.
        auto [device, store] = test::RecordingSectorDevice::store(test::readWholeFile(disk.path), 512);
        EXPECT_EQ(errorOf([&] { row.snapshot().restore(*store); }), row.error);
        EXPECT_TRUE(device->events().empty());
    }
}

// Every prefix of a restore's writes: the old table or the new, and the
// backup is always the first to change.
TEST(GptSnapshot, ARestoreStoppedAnywhereLeavesTheOldTableOrTheNew) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    test::TempTree tree;
    const MovedDisk disk = moveThePartition(sgdisk, tree, 8u << 20);
    const Bytes moved = test::readWholeFile(disk.path);
    auto [device, store] = test::RecordingSectorDevice::store(moved, 512);
    disk.before.restore(*store);
    const auto writes = device->writes();
    // One write for each region: the backup region first, then the primary region from sector 0.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].sector, disk.before.backupLBA);
    // The event between the two writes is a flush. Without it the primary could reach the disk
    // before the backup, and a stop could leave neither copy whole.
    EXPECT_FALSE(device->events()[1].isWrite);
    // Zero writes leave the moved table with nothing to repair, one leaves the moved table with a
    // backup that differs, and two leave the old table in both copies.
    for (std::size_t count = 0; count <= writes.size(); ++count) {
        SCOPED_TRACE(count);
        auto [replay, replayStore] =
            test::RecordingSectorDevice::store(test::RecordingSectorDevice::replayed(moved, writes, count, 512), 512);
        const GPT read = GPT::read(*replayStore);
        EXPECT_EQ(read.partitions(), count == 2 ? disk.oldPartitions : disk.newPartitions);
        EXPECT_EQ(read.needsRepair(), count == 1);  // between the writes: the new primary wins over the old backup
    }

    // A restore whose second write fails leaves that same readable state.
    auto [failing, failingStore] = test::RecordingSectorDevice::store(moved, 512);
    // Failing the second write gives the state of one finished write in the loop above.
    failing->failWrite(2);
    EXPECT_EQ(errorOf([&] { disk.before.restore(*failingStore); }), "Writing sector 0 failed");
    EXPECT_EQ(GPT::read(*failingStore).partitions(), disk.newPartitions);
}

TEST(GptSnapshot, TheResizedVolumeMustStillMatchItsDigests) {
    test::TempTree tree;
    const std::size_t sectors = 40000;  // a digest longer than one 8 MiB piece
    Bytes image(sectors * 512);
    // The pattern repeats every 253 bytes, which shares no factor with 512, so equal sectors are
    // 253 apart. A read that is off by a few sectors therefore gives a different digest.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 % 253);
    const std::string path = tree.path("disk.img");
    test::writeWholeFile(path, image);
    auto digestOf = [&](std::uint64_t lba, std::size_t count) {
        return SectorDigest::of(lba, std::span<const std::uint8_t>(image).subspan(lba * 512, count * 512), 512);
    };
    GPTSnapshot snapshot;
    snapshot.sectorSize = 512;
    snapshot.sectorCount = sectors;

    test::FaultyBlockIO io;
    BlockStore store(path, true, 512, io);
    EXPECT_FALSE(snapshot.checkResizedVolumeUnused(store));  // nothing recorded, nothing proven
    snapshot.volumeDigests.emplace();
    EXPECT_TRUE(snapshot.checkResizedVolumeUnused(store));
    // Neither call above had a range to check, so neither may read the disk.
    EXPECT_EQ(io.count(Call::read), 0);

    snapshot.volumeDigests = std::vector<SectorDigest>{digestOf(100, 24), digestOf(1000, 20000)};
    EXPECT_TRUE(snapshot.checkResizedVolumeUnused(store));
    // The short range takes one read. The 20000 sectors take two: 16384 sectors, which are 8 MiB,
    // and the remaining 3616.
    EXPECT_EQ(io.sizes(Call::read), (std::vector<std::size_t>{24 * 512, 8u << 20, (20000 - 16384) * 512}));

    // The last byte of the last recorded sector, in the second piece of the long range. The
    // pattern holds 35 there, so writing 0 is a real change, and a hash that stopped after the
    // first piece would miss it.
    test::writeBytes(path, (1000 + 19999) * 512 + 511, Bytes{0});
    EXPECT_EQ(errorOf([&] { snapshot.checkResizedVolumeUnused(store); }), kChanged);

    // The changed byte is still on the disk, so getting the size message here shows that the size
    // is compared before any digest.
    snapshot.sectorCount = sectors + 1;
    EXPECT_EQ(errorOf([&] { snapshot.checkResizedVolumeUnused(store); }), kDifferentSize);
    snapshot.sectorCount = sectors;
    // Two sectors from 39999 end at 40001 on a disk of 40000. The range is refused before the
    // digest, which is only filler, can matter.
    snapshot.volumeDigests = std::vector<SectorDigest>{{sectors - 1, 2, Bytes(32, 0)}};
    EXPECT_EQ(errorOf([&] { snapshot.checkResizedVolumeUnused(store); }),
              "Sectors 39999+2 are past the end of " + path);
}

}  // namespace
}  // namespace dravik
