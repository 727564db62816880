// The resize driver end to end in one process: GPT images made by sgdisk and
// mkfs.exfat, the disk utility answered from the image itself, and the real
// fsck.exfat as its volume check.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "Environment.h"
#include "ExFATImages.h"
#include "FaultyBlockIO.h"
#include "GrowErrorText.h"
#include "ImageDiskTool.h"
#include "ManualClock.h"
#include "core/json/JsonCoding.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/ExFATGrower.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GrowError.h"
#include "platform/PartitionRescanner.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

using test::kPartitionStart;
using test::listing;
using test::pattern;
using Calls = std::vector<std::vector<std::string>>;

constexpr std::uint64_t kMiB = 1u << 20;

// Hashes in blocks of 1 MiB. A short last read sets the stream's fail bit, so gcount() keeps the
// loop going for that rest: a file of 2.5 MiB takes two full reads and one of 512 KiB, and a
// fourth that reads nothing ends it.
std::string fileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Sha256 hash;
    std::string block(kMiB, '\0');
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        hash.update(block.data(), static_cast<std::size_t>(in.gcount()));
    return Sha256::hex(hash.finish());
}

// Folders and files from the front of the heap on, so a shrink must move them.
void fill(test::ExFATFiller& filler) {
    // The layout mixes what a move has to carry over: nested folders, a file of several MiB, a
    // file in separate clusters, a folder of many small files and a file without content.
    const std::uint64_t cluster = filler.clusterBytes();
    const std::string photos = filler.addFolder("", u"Photos", 2);
    const std::string year = filler.addFolder(photos, u"2024", 1, false);
    // Five bytes over three clusters, so a fourth is only partly used: 12,293 bytes with the 4 KiB
    // clusters the tests format.
    filler.addFile(year, u"beach.jpg", pattern(3 * cluster + 5, 1));
    filler.addFile(photos, u"large.raw", pattern(3 * kMiB, 2), {}, false);
    const auto scattered = filler.freeClusters(5, 20);
    // Taking every other one of five free clusters leaves gaps, so this file can't be stored as
    // one run.
    filler.addFile("", u"scattered.bin", pattern(3 * cluster, 3), {scattered[0], scattered[2], scattered[4]});
    const std::string notes = filler.addFolder("", u"Notes", 2);
    // The two letters make 40 different names: i = 0 gives noteaa, i = 25 noteza and i = 26
    // noteab. Sizes go from 700 to 28,000 bytes, or one to seven clusters of 4 KiB.
    for (int i = 0; i < 40; ++i)
        filler.addFile(notes, u"note" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'a' + i / 26),
                       pattern(700 * static_cast<std::size_t>(i + 1), static_cast<std::uint8_t>(i)));
    filler.addFile("", u"empty.txt", {});
    filler.flush();
}

// Reads the start, in sectors, from the table on the image and not from the driver's report, so it
// checks the disk itself. `at(0)` throws if the table has no partition.
std::uint64_t partitionStart(const std::string& disk, int sectorSize = 512) {
    BlockStore store(disk, false, sectorSize);
    return GPT::read(store).partitions().at(0).startLBA;
}

struct Reports {
    std::vector<std::string> progress;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> moved;
};

struct ExFATGrowerImage : ::testing::Test {
    test::TempTree tree;
    std::string disk;
    // Gives each run its own snapshot file: partition-table-img0-1.json, then -2 and so on.
    int snapshots = 0;

    // Formats with 4 KiB clusters. The filler is gone when this returns, so no test opens the
    // image while it is still being filled.
    void make(const std::string& sgdisk, const std::string& mkfs) {
        disk = test::makeExfatDisk(sgdisk, mkfs, tree, "disk.img", {"-c", "4K"});
        test::ExFATFiller filler(disk, kPartitionStart);
        fill(filler);
    }
    std::string snapshotPath() { return tree.path("partition-table-img0-" + std::to_string(++snapshots) + ".json"); }
    ExFATGrower::OpenDisk opener(BlockIO& io = BlockIO::system()) {
        // Takes the place of opening the device: the driver must ask for /dev/img0, the whole disk
        // and not the partition, and gets the image. `io` is held by reference and must outlive
        // the returned function.
        return [this, &io](const std::string& path) {
            EXPECT_EQ(path, "/dev/img0");
            return std::make_unique<BlockStore>(disk, true, 512, io);
        };
    }
    std::map<std::string, std::string> files() {
        BlockStore store(disk, false, 512);
        // Starts from where the table now puts the partition, so the listing can be compared
        // before and after a move.
        return listing(store, partitionStart(disk));
    }
};

TEST_F(ExFATGrowerImage, ShrinkingAndGrowingBackAndForthKeepsEveryFile) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    make(sgdisk, mkfsExfat);
    const auto before = files();
    test::ImageDiskTool tool(disk);
    const DiskUtility utility(tool);
    // An image file has no partitions for the kernel to re-read.
    struct Rescans final : PartitionRescanner {
        // Registers itself for the whole process, and the destructor takes it back even when a
        // failed assertion leaves the test early.
        Rescans() { setProcessPartitionRescanner(this); }
        ~Rescans() override { setProcessPartitionRescanner(nullptr); }
        PartitionRescan rescan(const std::string& name) override {
            disks.push_back(name);
            return {};
        }
        std::vector<std::string> disks;
    } rescans;

    auto grow = [&](Reports& run, const std::string& snapshot) {
        return ExFATGrower::grow(
            "img0p1", snapshot, opener(), [](const MoveStartPlan&) { return true; },
            [&](const std::string& text) { run.progress.push_back(text); }, utility);
    };
    auto expectMountedLast = [&](const std::string& partition) {
        const Calls calls = tool.calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), (std::vector<std::string>{"info", "-plist", "img0p1"}));
        EXPECT_EQ(calls.back(), (std::vector<std::string>{"mount", partition}));
        EXPECT_EQ(tool.calls("unmountDisk"), (Calls{{"unmountDisk", "img0"}}));
        EXPECT_EQ(tool.calls("verifyVolume"), (Calls{{"verifyVolume", partition}}));
        // Starts the next run with an empty list, because the checks above expect exactly one
        // unmount and one verify per run.
        tool.clearCalls();
    };

    // Frees 8 MiB in front of a partition starting at `from` and checks what
    // the run reported; `atLeast` bytes must have moved.
    auto shrink = [&](std::uint64_t from, std::uint64_t atLeast) {
        Reports run;
        const std::string snapshot = snapshotPath();
        const ExFATGrower::Outcome shrunk = ExFATGrower::shrinkFront(
            "img0p1", 8 * kMiB, snapshot, opener(),
            [&](std::uint64_t done, std::uint64_t total) { run.moved.emplace_back(done, total); },
            [&](const std::string& text) { run.progress.push_back(text); }, utility);
        // 8 MiB is 16,384 sectors of 512 bytes, so a start at 2048 moves to 18432.
        const std::uint64_t newStart = from + 8 * kMiB / 512;
        EXPECT_EQ(partitionStart(disk), newStart);
        // The end of the partition stays put, so its size changes by 512 bytes for each sector the
        // start moves. If the new start lies before the original one, the unsigned difference
        // wraps and the result still comes out larger.
        EXPECT_EQ(shrunk, (ExFATGrower::Outcome{"img0p1", static_cast<std::int64_t>(
                                                              test::kPartitionBytes - (newStart - kPartitionStart) * 512)}));
        // This lambda returns a value, and gtest's fatal assertions work only in void functions.
        // The checks therefore go on after a failure, and an empty report list is guarded by hand
        // below.
        EXPECT_FALSE(run.moved.empty());
        const std::uint64_t total = run.moved.empty() ? 0 : run.moved.front().second;
        EXPECT_GE(total, atLeast);
        for (std::size_t i = 0; i < run.moved.size(); ++i) {
            EXPECT_EQ(run.moved[i].second, total);
            if (i > 0) {
                EXPECT_GE(run.moved[i].first, run.moved[i - 1].first);
            }
        }
        if (!run.moved.empty()) {
            EXPECT_EQ(run.moved.back().first, total);
        }
        // The order matters as much as the words: the old table is saved before new ones are
        // written, and the switch comes last, once they have been checked.
        EXPECT_EQ(run.progress,
                  (std::vector<std::string>{"Moving " + std::to_string(total) + " bytes out of the front",
                                            "Saved the partition table to " + snapshot,
                                            "Wrote and checked the new tables", "Switched the partition table over"}));
        EXPECT_EQ(files(), before);
        expectMountedLast("img0p1");
        return shrunk;
    };
    auto growBack = [&] {
        Reports run;
        const std::string snapshot = snapshotPath();
        const ExFATGrower::Outcome grown = grow(run, snapshot);
        // Sector 2048 is 1 MiB in, before the original start, so growing takes more than the
        // shrink had freed and the size ends above the original.
        EXPECT_EQ(partitionStart(disk), 2048u);
        EXPECT_EQ(grown, (ExFATGrower::Outcome{"img0p1", static_cast<std::int64_t>(
                                                             test::kPartitionBytes + (kPartitionStart - 2048) * 512)}));
        EXPECT_EQ(run.progress, (std::vector<std::string>{"Saved the partition table to " + snapshot,
                                                          "Wrote and checked the new tables",
                                                          "Switched the partition table over"}));
        EXPECT_EQ(files(), before);
        expectMountedLast("img0p1");
    };

    // The files lie at the front of the heap: a shrink moves them first.
    shrink(kPartitionStart, 3 * kMiB);
    // Leaves the start at 2048, which is why the second shrink counts from there and not from
    // kPartitionStart.
    growBack();
    // After a grow the front holds what the grow placed there.
    const ExFATGrower::Outcome shrunk = shrink(2048, 1);
    {
        // Kept for a look by hand: fsck.exfat -n on it prints "clean".
        std::filesystem::create_directories(DRAVIK_TEST_ARTIFACT_DIR);
        const std::string kept = std::string(DRAVIK_TEST_ARTIFACT_DIR) + "/shrunk-part.img";
        // Cuts the partition out so that fsck.exfat can check it as a plain file. The length is
        // given in sectors, hence the division by 512.
        test::cutPartition(disk, partitionStart(disk), static_cast<std::uint64_t>(shrunk.bytes) / 512, kept);
        std::size_t fileCount = 0;
        // Listing entries that begin with 16, the directory bit 0x10 of the attributes, are
        // folders; the rest count as files.
        for (const auto& [path, entry] : before)
            if (entry.rfind("16 ", 0) != 0) ++fileCount;
        std::cout << "shrunk-part.img holds " << fileCount << " files and " << before.size() - fileCount
                  << " folders\n";
        const test::CommandResult fsck = test::runCommand({fsckExfat, "-n", kept});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }
    growBack();
    // An image is not a device, so none of the four runs may ask for a re-read.
    EXPECT_TRUE(rescans.disks.empty());
}

TEST_F(ExFATGrowerImage, EveryWayOutLeavesTheDiskAsTheTableSays) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    make(sgdisk, mkfsExfat);
    const std::string original = tree.path("original.img");
    test::copyImage(disk, original);
    const std::string untouched = fileDigest(original);
    const auto before = files();
    const std::string offset = std::to_string(kPartitionStart * 512);
    test::EnvironmentGuard environment(tree.makeDir("environment"));
    auto info = [&](const std::string& body) {
        return DiskToolResult{0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body +
                                     "</dict></plist>"};
    };

    struct Case {
        std::string name;
        std::function<void(test::ImageDiskTool&)> script;
        std::string error;
        Calls after;        // the calls after info (all of them)
        bool diskChanged;   // the table and volume were rewritten
    };
    const std::vector<Case> cases = {
        {"file system type in another case",
         [&](test::ImageDiskTool& tool) {
             // The type has to match in lower case exactly: "ExFAT" is turned away before the disk
             // is unmounted.
             tool.answer("info", info("<key>FilesystemType</key><string>ExFAT</string><key>ParentWholeDisk</key>"
                                      "<string>img0</string><key>PartitionMapPartitionOffset</key><integer>" +
                                      offset + "</integer>"));
         },
         "img0p1 isn't an exFAT volume", {}, false},
        {"no whole disk",
         [&](test::ImageDiskTool& tool) {
             tool.answer("info", info("<key>FilesystemType</key><string>exfat</string>"
                                      "<key>PartitionMapPartitionOffset</key><integer>" + offset + "</integer>"));
         },
         "img0p1 isn't a partition on a GUID partition table", {}, false},
        {"no offset",
         [&](test::ImageDiskTool& tool) {
             // The right number, but as a string: only an integer counts as an offset.
             tool.answer("info", info("<key>FilesystemType</key><string>exfat</string><key>ParentWholeDisk</key>"
                                      "<string>img0</string><key>PartitionMapPartitionOffset</key><string>" + offset +
                                      "</string>"));
         },
         "img0p1 isn't a partition on a GUID partition table", {}, false},
        {"no entry at the offset",
         [&](test::ImageDiskTool& tool) {
             // 1048576 bytes is sector 2048, where this table has no partition. The table is read
             // after the unmount, so this case also has to mount the partition again.
             tool.answer("info", info("<key>FilesystemType</key><string>exfat</string><key>ParentWholeDisk</key>"
                                      "<string>img0</string><key>PartitionMapPartitionOffset</key><integer>1048576"
                                      "</integer>"));
         },
         "Couldn't find img0p1 in the partition table", {{"unmountDisk", "img0"}, {"mount", "img0p1"}}, false},
        {"unmount refused",
         [&](test::ImageDiskTool& tool) {
             // The tool's own sentence becomes the error, without its newline, and no mount is
             // expected afterwards.
             tool.answer("unmountDisk", {1, "Unmount of img0 failed: at least one volume could not be unmounted\n"});
         },
         "Unmount of img0 failed: at least one volume could not be unmounted", {{"unmountDisk", "img0"}}, false},
        {"volume check failed",
         [&](test::ImageDiskTool&) {
             // A checker that finds errors, first on PATH.
             const std::string stubs = tree.makeDir("stubs");
             // The stream closes at the end of the statement, so the script is complete before it
             // is run.
             std::ofstream(stubs + "/fsck.exfat") << "#!/bin/sh\necho 'img0p1: 3 errors found'\nexit 4\n";
             std::filesystem::permissions(stubs + "/fsck.exfat", std::filesystem::perms::owner_all);
             // PATH stays changed for the rest of the loop, so this case has to come last.
             environment.set("PATH", stubs + ":" + std::getenv("PATH"));
         },
         "The disk check failed on the resized volume, so the old partition table was put back. Your files are as "
         "they were",
         {{"unmountDisk", "img0"}, {"list", "-plist", "img0"}, {"info", "-plist", "img0p1"},
          {"verifyVolume", "img0p1"}, {"mountDisk", "img0"}},
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::copyImage(original, disk);
        test::ImageDiskTool tool(disk);
        row.script(tool);
        int opened = 0;
        std::vector<std::string> progress;
        const std::string snapshot = snapshotPath();
        EXPECT_EQ(test::growErrorOf([&] {
                      ExFATGrower::grow(
                          "img0p1", snapshot,
                          [&](const std::string& path) {
                              ++opened;
                              return opener()(path);
                          },
                          {}, [&](const std::string& text) { progress.push_back(text); }, DiskUtility(tool));
                  }),
                  row.error);
        Calls calls = tool.calls();
        ASSERT_FALSE(calls.empty());
        calls.erase(calls.begin());
        EXPECT_EQ(calls, row.after);
        if (!row.diskChanged) {
            EXPECT_EQ(fileDigest(disk), untouched);
            // Two or more later calls mean that the unmount went through and the table was opened
            // once. With no call, or just the refused unmount, the disk must stay unopened.
            EXPECT_EQ(opened, row.after.size() > 1 ? 1 : 0);
            continue;
        }
        // The check failed: the old table is back, the snapshot in place, the files as they were.
        EXPECT_EQ(opened, 2);
        // The new table had been switched in when the check ran, so this shows the way back and
        // not an early stop.
        EXPECT_EQ(partitionStart(disk), kPartitionStart);
        EXPECT_EQ(files(), before);
        ASSERT_FALSE(progress.empty());
        // The checker's own output goes to progress, while the error stays a sentence for the
        // user.
        EXPECT_EQ(progress.back(), "img0p1: 3 errors found\n");
        std::ifstream saved(snapshot);
        // The snapshot must be usable by itself: it is parsed back from its file and compared with
        // the table on the image.
        GPTSnapshot table = Json::parse(saved).get<GPTSnapshot>();
        BlockStore store(disk, false, 512);
        EXPECT_TRUE(table.isInPlace(store));
    }
}

TEST_F(ExFATGrowerImage, DecliningOrFailingToOpenMountsThePartitionAgain) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    make(sgdisk, mkfsExfat);
    const std::string untouched = fileDigest(disk);
    test::ImageDiskTool tool(disk);
    const DiskUtility utility(tool);

    EXPECT_EQ(test::growErrorOf([&] {
                  // The question comes after the unmount, so declining still has to bring the
                  // volume back.
                  ExFATGrower::grow("img0p1", snapshotPath(), opener(), [](const MoveStartPlan&) { return false; },
                                    {}, utility);
              }),
              "Cancelled. Nothing was written");
    EXPECT_EQ(fileDigest(disk), untouched);
    EXPECT_EQ(tool.calls().back(), (std::vector<std::string>{"mount", "img0p1"}));
    tool.clearCalls();

    test::FaultyBlockIO refusing;
    // The first open fails with EACCES, after the unmount, so this too must end in a mount.
    refusing.inject(test::FaultyBlockIO::Call::open, 1, test::FaultyBlockIO::Fault::error, EACCES);
    const std::string error = test::growErrorOf(
        [&] { ExFATGrower::shrinkFront("img0p1", 8 * kMiB, snapshotPath(), opener(refusing), {}, {}, utility); });
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(tool.calls().back(), (std::vector<std::string>{"mount", "img0p1"}));
    EXPECT_EQ(fileDigest(disk), untouched);

    // Freeing the whole volume fails before anything moves.
    tool.clearCalls();
    EXPECT_EQ(test::growErrorOf([&] {
                  ExFATGrower::shrinkFront("img0p1", test::kPartitionBytes, snapshotPath(), opener(), {}, {}, utility);
              }),
              "The partition can’t shrink that far");
    EXPECT_EQ(fileDigest(disk), untouched);
    EXPECT_EQ(tool.calls().back(), (std::vector<std::string>{"mount", "img0p1"}));
}

TEST_F(ExFATGrowerImage, APartitionNotListedInTwentySecondsFailsWithoutAMount) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    make(sgdisk, mkfsExfat);
    const auto before = files();
    test::ImageDiskTool tool(disk);
    tool.answer("list", {1, "Could not find disk: img0\n"});
    test::ManualClock clock;
    const DiskUtility utility(tool, clock);
    std::string error;
    std::jthread run([&] {
        error = test::growErrorOf([&] { ExFATGrower::grow("img0p1", snapshotPath(), opener(), {}, {}, utility); });
    });
    // One listing every half second for 20 seconds.
    for (int i = 0; i < 40; ++i) {
        // Waiting for the sleeper first makes each advance end one pause: 40 pauses of 0.5 s are
        // the 20 seconds.
        clock.waitForSleepers(1);
        clock.advance(0.5);
    }
    run.join();
    EXPECT_EQ(error,
              "The system hasn't picked up the new layout. Eject the disk, plug it back in, and check it with First Aid on the "
              "Partitioning page");
    EXPECT_TRUE(tool.calls("mount").empty());
    EXPECT_TRUE(tool.calls("mountDisk").empty());
    // The move itself succeeded, so the new table stays and the files are read at the new start;
    // only the mount is left out.
    EXPECT_EQ(partitionStart(disk), 2048u);
    EXPECT_EQ(files(), before);
}

// The image passed off as a device, so that closing it re-reads its table.
class DeviceLikeIO final : public BlockIO {
public:
    int open(const std::string& path, bool writable, int& descriptor) override {
        return m_io.open(path, writable, descriptor);
    }
    int adopt(int descriptor) override { return m_io.adopt(descriptor); }
    int fstat(int descriptor, Status& status) override {
        const int error = m_io.fstat(descriptor, status);
        // Set after the real fstat, so the store takes the regular file for a device and asks for
        // a re-read on closing.
        status.isDevice = true;
        return error;
    }
    int geometry(int descriptor, const Status& status, std::uint32_t imageSectorSize, Geometry& geometry) override {
        Status image = status;
        // The real geometry query must see a plain file again, because device queries would fail
        // on the image.
        image.isDevice = false;
        return m_io.geometry(descriptor, image, imageSectorSize, geometry);
    }
    int readAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset, std::size_t& moved) override {
        return m_io.readAt(descriptor, buffer, size, offset, moved);
    }
    int writeAt(int descriptor, const void* buffer, std::size_t size, std::uint64_t offset,
                std::size_t& moved) override {
        return m_io.writeAt(descriptor, buffer, size, offset, moved);
    }
    int fsync(int descriptor) override { return m_io.fsync(descriptor); }
    int close(int descriptor) override { return m_io.close(descriptor); }

private:
    BlockIO& m_io = BlockIO::system();
};

TEST_F(ExFATGrowerImage, ATableTheKernelRefusedToReReadFailsAtOnceWithTheToolsWords) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    make(sgdisk, mkfsExfat);
    test::ImageDiskTool tool(disk);
    // The listing fails as well, so a lookup that kept polling would spend its full timeout on the
    // real clock.
    tool.answer("list", {1, "Could not find disk: img0\n"});
    struct Refusing final : PartitionRescanner {
        Refusing() { setProcessPartitionRescanner(this); }
        ~Refusing() override { setProcessPartitionRescanner(nullptr); }
        PartitionRescan rescan(const std::string&) override {
            return {{1, "partx: /dev/img0: error deleting partition 1\n"}, {}};
        }
    } refusing;
    DeviceLikeIO io;
    std::vector<std::string> progress;

    const std::string error = test::growErrorOf([&] {
        ExFATGrower::grow("img0p1", snapshotPath(), opener(io), {},
                          [&](const std::string& text) { progress.push_back(text); }, DiskUtility(tool));
    });

    // The same sentence as after the 20 seconds, so the user is told the same either way; the
    // cause goes to progress.
    EXPECT_EQ(error,
              "The system hasn't picked up the new layout. Eject the disk, plug it back in, and check it with First Aid on the "
              "Partitioning page");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "partx: /dev/img0: error deleting partition 1\n");
    EXPECT_EQ(tool.calls("list").size(), 1u);  // one look, not twenty seconds of them
    EXPECT_TRUE(tool.calls("mount").empty());
    EXPECT_EQ(partitionStart(disk), 2048u);  // the new table stays
}

}  // namespace
}  // namespace dravik
