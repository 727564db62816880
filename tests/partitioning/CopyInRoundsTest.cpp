// Copying a volume in rounds over the simulated disk: which files a round
// takes, the order that keeps every file somewhere through any crash, the
// stopped round finished by the next run, and each failure's text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FakeDiskAuthorizer.h"
#include "FaultFs.h"
#include "GrowErrorText.h"
#include "SimulatedConversion.h"
#include "partitioning/conversion/CopyInRounds.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::growErrorOf;
using test::SimulatedCrash;
using Operation = fault::Operation;
namespace FC = FormatConversion;

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kGiB = 1'073'741'824;
constexpr std::int64_t kBlock = 4096;
constexpr std::int64_t kTotalBlocks = 200'000;                  // total ÷ 100 is 2000 blocks
// 536,870,912 / 4096 is 131,072, so 133,072 of the 200,000 blocks stay free. A test's room counts
// on top of this, which lets it be given as the exact bytes a round may use.
constexpr std::int64_t kKeptBlocks = 2000 + 536'870'912 / kBlock;  // what the room leaves free

const std::string kNothingFits =
    "No file fits in the exFAT section’s free space. Free up space on the disk, then carry on";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string digestOf(const std::string& path) { return Sha256::hex(Sha256::of(readAll(path))); }

bool exists(const std::string& path) { return statNoFollow(path).has_value(); }

// Leaves the access time alone and sets the nanoseconds to zero, so only whole seconds survive. A
// failed ASSERT returns from this helper, not from the test that called it.
void setModifiedSecond(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A source partition, free space before the target (`gap`) and the exFAT
// target. The target's room is `room` bytes plus what the grow added, less
// its files when `roomShrinks`; otherwise the room stays as it is, as if
// every round gave back what it used.
struct Rounds {
    // Must stay the first member: the authorizer, the snapshots folder and the operations are all
    // built from it, and members are initialized in the order they are declared.
    test::SimulatedConversion sim;
    test::FakeDiskAuthorizer authorizer{sim.tree.root()};
    std::string snapshots = sim.tree.makeDir("Partitioning");
    std::string disk;
    ConversionJob job;
    std::int64_t room;
    bool roomShrinks;
    std::int64_t targetSize = 600 * kMiB;
    // Holds a lambda that captures this, so a Rounds must stay where it was built and not be
    // copied or moved.
    FC::Operations operations;
    std::shared_ptr<ConversionCancellation> cancellation = ConversionCancellation::make();
    // One copy of the job per save, in order, so a test can tell whether and how often the job was
    // saved before a failure.
    std::vector<ConversionJob> saves;
    std::vector<ConversionProgress> reports;
    // Runs inside the run, right after the report is stored. Tests use it to set the stop at an
    // exact point.
    std::function<void(const ConversionProgress&)> onReport;
    std::function<void(const std::string& path)> onFacts;  // called as the facts of a volume are read
    bool growCounts = true;  // the room gains what the grow adds to the target
    std::map<std::string, std::string> digests;  // relative path → SHA-256 of the original

    // Lays out a 1 GiB source and a 600 MiB target on a 20 GiB disk. With a gap of 0 the target
    // starts where the source ends; with 64 MiB there is free space it can grow into.
    Rounds(const std::vector<std::pair<std::string, std::string>>& files, std::int64_t roomBytes, bool shrinks = true,
           std::int64_t gap = 0)
        : room(roomBytes),
          roomShrinks(shrinks),
          operations(ConversionServices(sim.tool, sim.reader, sim.resizing,
                                        [this](const std::string& path) { return facts(path); }, Clock::system(),
                                        sim.tree.makeDir("sys"), ConversionSupport::everything())) {
        disk = sim.tool.addDisk("Backup Drive", 20 * kGiB);
        const std::int64_t start = test::SimulatedDiskTool::kReserved;
        job.id = Uuid::random();
        test::SimulatedDiskTool::PartitionSpec source;
        source.offset = start;
        source.size = kGiB;
        source.format = PartitionFormat::hfs;
        source.name = "Photos";
        job.sourceUUID = sim.tool.addPartition(disk, source);
        test::SimulatedDiskTool::PartitionSpec target;
        target.offset = start + kGiB + gap;
        target.size = targetSize;
        target.name = "Converting";
        job.targetUUID = sim.tool.addPartition(disk, target);
        job.sourceFormat = PartitionFormat::hfs;
        job.originalName = "Photos";
        job.inRounds = true;
        for (const auto& [path, contents] : files) {
            std::ofstream(sourceFolder() + path, std::ios::binary) << contents;
            // Kept from the contents given, not read back, so it still describes a file after its
            // original is deleted.
            digests[path] = Sha256::hex(Sha256::of(contents));
            job.totalBytes += static_cast<std::int64_t>(contents.size());
        }
    }

    // Real figures for the source, made-up ones for the target, so that the room is exact whatever
    // disk the tests run on. With a room of 12,288 the target reports 133,072 + 3 free blocks; a
    // grow of 64 MiB adds 16,384 more.
    std::optional<VolumeSpace> facts(const std::string& path) const {
        if (onFacts) onFacts(path);
        auto space = sim.tool.volumeSpace(path);
        // Only the target's mount point gets the made-up figures; another path, or a volume
        // without facts, is passed through unchanged.
        if (!space || path != sim.tool.mountPointOf(*job.targetUUID)) return space;
        const auto partition = sim.tool.partition(*job.targetUUID);
        std::int64_t available = kKeptBlocks + room / kBlock;
        if (growCounts) available += (partition->size - targetSize) / kBlock;
        // What the target's files occupy is worked out from the real volume, then taken off the
        // made-up free space in 4096-byte blocks.
        if (roomShrinks) available -= (space->totalBytes() - space->availableBytes()) / kBlock;
        VolumeSpace fixed = *space;
        fixed.blockSize = kBlock;
        fixed.blocks = kTotalBlocks;
        // The count is unsigned, so a negative result is held at zero instead of wrapping to a
        // huge number of free blocks.
        fixed.availableBlocks = static_cast<std::uint64_t>(std::max<std::int64_t>(available, 0));
        return fixed;
    }

    MovedFiles movedFiles() const { return MovedFiles::forJob(job.id, snapshots); }
    std::string sourceFolder() const { return sim.tool.folderOf(job.sourceUUID); }
    std::string targetFolder() const { return sim.tool.folderOf(*job.targetUUID); }

    std::int64_t run() {
        return FC::copyInRounds(
            operations, job, authorizer, snapshots, movedFiles(), cancellation,
            [this](const ConversionJob& saved) { saves.push_back(saved); },
            [this](const ConversionProgress& progress) {
                reports.push_back(progress);
                if (onReport) onReport(progress);
            });
    }
    // A new run after a stop or a crash, as the driver starts it.
    std::int64_t runAgain() {
        // The earlier cancellation may already be set and would stop the new run at once. The
        // report hook goes too, as it could cancel again at the same text, and old reports are
        // cleared so that details() shows this run only.
        cancellation = ConversionCancellation::make();
        onReport = nullptr;
        reports.clear();
        return run();
    }

    // Keeps the reports whose detail contains " · ", which the round and finishing texts do. Other
    // progress is dropped, so positions in the list can be compared.
    std::vector<std::string> details() const {
        std::vector<std::string> texts;
        for (const ConversionProgress& progress : reports)
            if (progress.detail && progress.detail->find(" · ") != std::string::npos) texts.push_back(*progress.detail);
        return texts;
    }
    std::vector<std::string> resizes() const {
        std::vector<std::string> verbs;
        // Calls ending in -plist are not counted. The tests only ask whether this list is empty,
        // meaning that no resize was attempted.
        for (const auto& arguments : sim.tool.arguments())
            if (arguments.front() == "resizeVolume" && arguments.back() != "-plist") verbs.push_back(arguments[2]);
        return verbs;
    }

    // Every original is on the source or recorded as moved with its
    // checked copy on the target.
    void expectEveryFileSomewhere() const {
        const MovedFiles::Map moved = movedFiles().load();
        for (const auto& [path, digest] : digests) {
            SCOPED_TRACE(path);
            if (exists(sourceFolder() + path)) {
                EXPECT_EQ(digestOf(sourceFolder() + path), digest);
                continue;
            }
            ASSERT_TRUE(moved.contains(path)) << "deleted without a record";
            ASSERT_TRUE(exists(targetFolder() + path)) << "deleted without a copy";
            EXPECT_EQ(digestOf(targetFolder() + path), digest);
        }
    }
    // The stronger condition for a finished run: each file must be on the target with the right
    // contents, whether or not its original was kept.
    void expectAllOnTarget() const {
        for (const auto& [path, digest] : digests) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(exists(targetFolder() + path));
            EXPECT_EQ(digestOf(targetFolder() + path), digest);
        }
    }
};

std::string bytesOf(std::size_t count, char fill) { return std::string(count, fill); }

// A file costs its size rounded up to whole blocks plus one more block. So 5000 bytes cost 12,288,
// 4096 cost 8192, and an empty file still costs 4096. Files are tried in order and one that
// doesn't fit is skipped, not waited for.
TEST(CopyInRounds, ARoundTakesFilesFirstFitInOrder) {
    using Waiting = std::vector<std::pair<std::string, std::int64_t>>;
    struct Case {
        const char* name;
        Waiting waiting;
        std::int64_t room;
        std::vector<std::string> taken;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"the 5000-byte file fills the room; the rest is passed over",
         {{"/a", 5000}, {"/b", 4096}, {"/c", 1}}, 12'288, {"/a"}, 12'288},
        {"a file too large is passed over, a later one still taken",
         {{"/huge", 40 * kGiB}, {"/b", 4096}, {"/c", 0}}, 12'288, {"/b", "/c"}, 12'288},
        {"a negative room takes nothing", {{"/c", 1}}, -kMiB, {}, 0},
        {"costs saturate instead of wrapping", {{"/max", INT64_MAX}, {"/c", 1}}, INT64_MAX - 1, {"/c"}, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FC::RoundChoice choice = FC::chooseRoundFiles(c.waiting, c.room, kBlock);
        EXPECT_EQ(choice.paths, c.taken);
        EXPECT_EQ(choice.bytes, c.bytes);
    }
    EXPECT_EQ(FC::roundCost(4097, kBlock), 12'288);
    // Rounding this size up would overflow. The cost stays at the maximum, so such a file fits
    // only in a room of that same size and can't slip in through a wrapped, negative cost.
    EXPECT_EQ(FC::roundCost(INT64_MAX, kBlock), INT64_MAX);
}

TEST(CopyInRounds, RoundsThenALastPassCopyEveryFileOnce) {
    // /a costs 8192 of the 12,288 bytes. The 4096 left are too few for /b at 12,288 or /c at 8192,
    // so round 1 takes /a alone. The 64 MiB gap then gives room for both.
    Rounds r({{"/a", "first"}, {"/b", bytesOf(5000, 'b')}, {"/c", "c"}}, 12'288, true, 64 * kMiB);
    // Read now because the record pairs each moved path with its inode, and the original is gone
    // by the time they are compared.
    const std::uint64_t inodeOfA = statNoFollow(r.sourceFolder() + "/a")->inode;
    EXPECT_EQ(r.run(), 0);

    EXPECT_EQ(r.details(), (std::vector<std::string>{"Round 1 · copying 8 KB", "Round 1 · checking the copies",
                                                     "Round 1 · freeing space in the old section",
                                                     "Round 1 · The system asks for your password to change the disk"}));
    EXPECT_EQ(r.reports.front().step, ConversionStep::copy);
    // Round 1 took /a (8 KB); the grow gave room for the rest at once.
    EXPECT_EQ(r.movedFiles().load(), (MovedFiles::Map{{"/a", inodeOfA}}));
    EXPECT_FALSE(exists(r.sourceFolder() + "/a"));
    EXPECT_TRUE(exists(r.sourceFolder() + "/b")) << "the last pass deletes nothing";
    EXPECT_TRUE(exists(r.sourceFolder() + "/c"));
    r.expectAllOnTarget();
    ASSERT_EQ(r.saves.size(), 1u);
    EXPECT_EQ(r.saves[0].deletedOriginals, true);
    EXPECT_EQ(r.sim.resizing.requests(), std::vector<std::string>{"grow " + r.sim.tool.deviceOf(*r.job.targetUUID)});
    // The flag must be down again after the run, or the disk would still look as if it were being
    // changed.
    EXPECT_FALSE(r.cancellation->diskChanging());
}

TEST(CopyInRounds, TheFirstRoundTakesTheFileThatFitsAndRoundsCountUp) {
    // The room never shrinks: each round takes what fits, in order.
    Rounds r({{"/a", bytesOf(5000, 'a')}, {"/b", bytesOf(4096, 'b')}, {"/c", "c"}}, 12'288, false);
    EXPECT_EQ(r.run(), 0);
    const std::vector<std::string> details = r.details();
    ASSERT_GE(details.size(), 6u);
    // /a costs 12,288 and fills round 1. In round 2 /b costs 8192 and leaves 4096, too little for
    // /c. Alone, /c fits the unchanged room of 12,288, so it is left to the last pass.
    EXPECT_EQ(details[0], "Round 1 · copying 12 KB");
    // Round 1 gives three texts here, without the password one, so round 2 starts at index 3.
    EXPECT_EQ(details[3], "Round 2 · copying 8 KB");
    EXPECT_EQ(r.movedFiles().load().size(), 2u);  // /a, then /b; /c waits for the last pass
    EXPECT_TRUE(exists(r.sourceFolder() + "/c"));
    r.expectAllOnTarget();
    EXPECT_EQ(r.saves.size(), 1u) << "saved once, before the first deletion";
}

// With 64 MiB of room nothing has to be freed first: no round starts, no original is deleted, the
// job isn't saved, and the gap before the target is left unused.
TEST(CopyInRounds, EverythingFitsGoesStraightToTheLastPass) {
    Rounds r({{"/a", "a"}, {"/b", "b"}}, 64 * kMiB, true, 64 * kMiB);
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(r.details().empty());
    EXPECT_TRUE(r.movedFiles().load().empty());
    EXPECT_TRUE(exists(r.sourceFolder() + "/a"));
    EXPECT_TRUE(r.saves.empty());
    EXPECT_TRUE(r.resizes().empty());
    EXPECT_TRUE(r.sim.resizing.requests().empty());
    r.expectAllOnTarget();
}

// Breaks a round at each stage before its first deletion and expects the same outcome each time:
// both originals present, an empty record and no resize. Only the error text and whether the job
// had been saved differ.
TEST(CopyInRounds, AFailedRoundDeletesNothing) {
    struct Case {
        const char* name;
        std::int64_t room;
        std::function<void(Rounds&, FaultFs&)> arrange;
        std::function<std::string(Rounds&)> expected;
        // True for the last two rows only: the job is saved after the copies are checked and
        // before the record is opened.
        bool saved;
    };
    // /a costs 8192 and /b, with 9000 bytes, 16,384. A room of 12,288 therefore takes /a alone,
    // while 4096 is too small for either and gives the same text as a negative room.
    const Case cases[] = {
        {"a negative room", -kMiB, [](Rounds&, FaultFs&) {}, [](Rounds&) { return kNothingFits; }, false},
        {"no file fits", 4096, [](Rounds&, FaultFs&) {}, [](Rounds&) { return kNothingFits; }, false},
        {"the flush before the check is refused", 12'288,
         [](Rounds& r, FaultFs& faults) {
             faults.fail(Operation::sync, r.sim.tool.mountPointOf(*r.job.targetUUID), EIO);
         },
         [](Rounds& r) { return "Couldn’t save " + r.sim.tool.mountPointOf(*r.job.targetUUID) + ": Input/output error"; },
         false},
        {"a copy changed before its check", 12'288,
         [](Rounds& r, FaultFs& faults) {
             // The last byte of the copy, size kept, right before the flush.
             faults.before(Operation::sync, r.sim.tool.mountPointOf(*r.job.targetUUID),
                           [&r] { std::ofstream(r.targetFolder() + "/a", std::ios::binary) << "AAAA"; });
         },
         [](Rounds&) { return std::string("/a didn’t copy correctly. Nothing more was deleted"); }, false},
        {"a folder of the source can't be read", 12'288,
         [](Rounds& r, FaultFs& faults) {
             // Added after the fixture is built, so this folder and its file are not among the
             // digests. The run has to name the folder it can't list rather than go on as if it
             // were empty.
             std::filesystem::create_directory(r.sourceFolder() + "/sub");
             std::ofstream(r.sourceFolder() + "/sub/c") << "c";
             faults.fail(Operation::list, r.sourceFolder() + "/sub", EIO);
         },
         [](Rounds&) {
             return std::string("Dravik can’t read the folder /sub: Input/output error. Nothing more was deleted. "
                                "Make it readable, then carry on");
         },
         false},
        {"the job can't be saved", 12'288, [](Rounds&, FaultFs&) {}, [](Rounds&) { return std::string("disk full"); },
         true},
        {"the moved-files record can't be added to", 12'288,
         [](Rounds& r, FaultFs& faults) { faults.fail(Operation::open, r.movedFiles().url(), EROFS); },
         [](Rounds&) { return std::string("Couldn’t save which files moved: Read-only file system"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, c.room);
        // Created after the fixture, so its setup is done before a fault is armed.
        FaultFs faults;
        c.arrange(r, faults);
        // Chosen by the row's name, so the two texts must stay identical; otherwise the save would
        // succeed and the row would fail.
        const bool failSave = std::string(c.name) == "the job can't be saved";
        const std::string error = growErrorOf([&] {
            // Called directly instead of through run(), because this save callback has to be able
            // to throw.
            FC::copyInRounds(
                r.operations, r.job, r.authorizer, r.snapshots, r.movedFiles(), r.cancellation,
                [&](const ConversionJob& job) {
                    // Stored before the throw, so an attempted save counts as saved in the table.
                    r.saves.push_back(job);
                    if (failSave) throw GrowError("disk full");
                },
                [](const ConversionProgress&) {});
        });
        EXPECT_EQ(error, c.expected(r));
        EXPECT_EQ(!r.saves.empty(), c.saved);
        EXPECT_TRUE(exists(r.sourceFolder() + "/a"));
        EXPECT_TRUE(exists(r.sourceFolder() + "/b"));
        EXPECT_TRUE(r.movedFiles().load().empty());
        EXPECT_TRUE(r.resizes().empty());
    }
}

TEST(CopyInRounds, AFailedDeletionRewritesTheRecordFirst) {
    // The room of 20,480 takes /a and /b at 8192 each. The 4096 left can't hold /c, which costs
    // 16,384, so the round has exactly two deletions and the second one fails.
    Rounds r({{"/a", "aaaa"}, {"/b", "bbbb"}, {"/c", bytesOf(9000, 'c')}}, 12'288 + 8192);
    FaultFs faults;
    faults.fail(Operation::remove, r.sourceFolder() + "/b", EBUSY);
    EXPECT_EQ(growErrorOf([&] { r.run(); }),
              "Couldn’t delete " + r.sourceFolder() + "/b after copying it: Device or resource busy");
    // Both files are recorded before the deletions start. When /b can't be deleted its entry has
    // to go, or the record would call a file moved that is still on the source.
    EXPECT_EQ(r.movedFiles().load().size(), 1u);
    EXPECT_TRUE(r.movedFiles().load().contains("/a"));
    EXPECT_TRUE(exists(r.sourceFolder() + "/b"));
    r.expectEveryFileSomewhere();
}

TEST(CopyInRounds, TheFlushComesBeforeTheCheckAndTheCheckBeforeTheFirstDeletion) {
    Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, 12'288, true, 64 * kMiB);
    // No fault is armed; it serves only for its log of file operations, which shows their order.
    FaultFs faults;
    r.run();
    const std::vector<std::string> log = faults.log();
    // Returns the log's size when the line isn't found, so a missing operation fails the
    // comparisons below instead of passing as an early one.
    const auto at = [&](const std::string& line, std::size_t from = 0) {
        const auto found = std::find(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), line);
        return static_cast<std::size_t>(found - log.begin());
    };
    const std::string mount = r.sim.tool.mountPointOf(*r.job.targetUUID);
    const std::size_t flushed = at("sync " + mount);
    ASSERT_LT(flushed, log.size());
    // Searching from the flush skips an opening of /a made for copying, so what is found is the
    // reading for the check.
    const std::size_t checked = at("open " + r.sourceFolder() + "/a", flushed);
    ASSERT_LT(checked, log.size()) << "the copy is checked after the flush";
    const std::size_t deleted = at("remove " + r.sourceFolder() + "/a");
    ASSERT_LT(deleted, log.size());
    EXPECT_LT(checked, deleted);
    // If the deletion reached the disk before the record, a crash between them would leave a file
    // that is gone without an entry.
    EXPECT_LT(at("sync " + r.movedFiles().url()), deleted) << "the record reaches the disk first";
}

// Each row changes one thing the last look before deletion has to notice. Two rows keep the
// contents identical, so size, modification second and inode must each be enough to spare the
// original.
TEST(CopyInRounds, AnOriginalChangedAfterItsCheckStaysAndIsCopiedAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::string& original)> change;
        std::string contents;  // what the original holds afterwards
    };
    const Case cases[] = {
        {"its size", [](const std::string& p) { std::ofstream(p, std::ios::binary) << "aaaaa"; }, "aaaaa"},
        {"its modification second",
         [](const std::string& p) {
             // Same contents and inode, only the second moves on by five.
             setModifiedSecond(p, statNoFollow(p)->modifiedTime.seconds + 5);
         },
         "aaaa"},
        {"its inode",
         [](const std::string& p) {
             // A new file with the same bytes is renamed over the old one, so the path stays while
             // the inode behind it changes.
             std::ofstream(p + ".new", std::ios::binary) << "aaaa";
             ::rename((p + ".new").c_str(), p.c_str());
         },
         "aaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, 12'288, true, 64 * kMiB);
        // The target must end up with what the original holds after the change, not with the first
        // copy.
        r.digests["/a"] = Sha256::hex(Sha256::of(c.contents));
        FaultFs faults;
        // Right before its entry would be recorded.
        faults.before(Operation::open, r.movedFiles().url(), [&] { c.change(r.sourceFolder() + "/a"); });
        r.run();
        EXPECT_TRUE(exists(r.sourceFolder() + "/a"));
        EXPECT_FALSE(r.movedFiles().load().contains("/a"));
        r.expectAllOnTarget();
    }
}

// A crash right before one file operation of a round, for every such
// operation; then a new run from what the disks hold.
TEST(CopyInRounds, ACrashAnywhereInARoundLosesNothingAndTheNextRunFinishes) {
    // With a room of 20,480, round 1 takes /a and /b and leaves /c waiting. That makes a second
    // copy and a second deletion to crash at, and leaves work for the next run.
    const std::vector<std::pair<std::string, std::string>> files{
        {"/a", "aaaa"}, {"/b", "bbbb"}, {"/c", bytesOf(9000, 'c')}};
    struct Point {
        const char* name;
        Operation operation;
        // A function, because the mount point, folders and record path exist only once the row's
        // fixture is built.
        std::function<std::string(Rounds&)> path;
    };
    const auto target = [](Rounds& r) { return r.sim.tool.mountPointOf(*r.job.targetUUID); };
    const auto source = [](const char* name) {
        return [name](Rounds& r) { return r.sourceFolder() + name; };
    };
    const auto record = [](Rounds& r) { return r.movedFiles().url(); };
    const Point points[] = {
        {"copying the second file", Operation::create, [](Rounds& r) { return r.targetFolder() + "/b"; }},
        {"the flush", Operation::sync, target},
        {"the check", Operation::open, source("/b")},
        {"the record's append", Operation::open, record},
        {"the record's flush", Operation::sync, record},
        {"the first deletion", Operation::remove, source("/a")},
        {"the second deletion", Operation::remove, source("/b")},
        {"the record's rewrite", Operation::rename, record},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        Rounds r(files, 12'288 + 8192, true, 64 * kMiB);
        // Tells a crash at the point from a run that never came to it. Without it a wrong path
        // would let the run end normally and the row would prove nothing.
        bool crashed = false;
        {
            // Lives only in this block, so the hook is gone before the next run and can't crash it
            // again.
            FaultFs faults;
            const std::string path = point.path(r);
            faults.before(point.operation, path, [&] {
                crashed = true;
                throw SimulatedCrash{};
            });
            try {
                r.run();
            } catch (const SimulatedCrash&) {
            }
        }
        if (!crashed) {
            ADD_FAILURE() << "never reached";
            continue;
        }
        r.expectEveryFileSomewhere();
        // Every point lies before the grow, so the single request expected at the end has to come
        // from the next run.
        EXPECT_TRUE(r.sim.resizing.requests().empty());

        EXPECT_EQ(r.runAgain(), 0);
        r.expectAllOnTarget();
        EXPECT_EQ(r.sim.resizing.requests().size(), 1u) << "grown once, by the finishing pass or round 1";
    }
}

TEST(CopyInRounds, TheNextRunFinishesAStoppedRound) {
    {
        SCOPED_TRACE("copies made, nothing deleted: checked and deleted now, then round 1 again");
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(5000, 'b')}, {"/c", bytesOf(5000, 'c')}}, 12'288, false, 64 * kMiB);
        // If the grow counted, the 64 MiB gap would make room for everything and no round would
        // follow the finishing pass. Held at 12,288, the room takes /b in a new round, shown as 12
        // KB, and then /c in the last pass.
        r.growCounts = false;
        r.onReport = [&](const ConversionProgress& p) {
            // The copy of /a is made but not yet checked when the stop is set, so no deletion may
            // follow.
            if (p.detail == "Round 1 · checking the copies") r.cancellation->cancel();
        };
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "Cancelled. Nothing was written");
        EXPECT_TRUE(exists(r.sourceFolder() + "/a"));
        EXPECT_FALSE(r.cancellation->diskChanging());
        r.expectEveryFileSomewhere();

        EXPECT_EQ(r.runAgain(), 0);
        const auto details = r.details();
        ASSERT_FALSE(details.empty());
        EXPECT_EQ(details[0], "Finishing the stopped round · checking the copies");
        // Skips the finishing texts, however many there are, to reach the first real round, whose
        // number starts at 1 again.
        const auto round = std::find_if(details.begin(), details.end(),
                                        [](const std::string& d) { return d.starts_with("Round"); });
        ASSERT_NE(round, details.end());
        EXPECT_EQ(*round, "Round 1 · copying 12 KB");
        EXPECT_EQ(r.sim.resizing.requests().size(), 1u);
        r.expectAllOnTarget();
    }
    {
        SCOPED_TRACE("originals deleted, nothing left to check: the source still shrinks and the target grows");
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, 12'288, true, 64 * kMiB);
        r.onReport = [&](const ConversionProgress& p) {
            // This text comes after the deletions and before the shrink, so the run stops with /a
            // gone and the disk's layout untouched.
            if (p.detail == "Round 1 · freeing space in the old section") r.cancellation->cancel();
        };
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "Cancelled. Nothing was written");
        EXPECT_FALSE(exists(r.sourceFolder() + "/a")) << "deleted before the stop was read";
        EXPECT_TRUE(r.sim.resizing.requests().empty());
        EXPECT_FALSE(r.cancellation->diskChanging());

        // The copy of /a no longer counts as copied once its original is gone.
        r.runAgain();
        EXPECT_EQ(r.details().at(0), "Finishing the stopped round · checking the copies");
        EXPECT_EQ(r.sim.resizing.requests().size(), 1u);
        r.expectAllOnTarget();
    }
    {
        SCOPED_TRACE("no room in front: the partition table is looked at instead");
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, 12'288, false);
        // Set by hand to put the run straight into the finishing pass, as if an earlier run had
        // stopped after deleting.
        r.job.deletedOriginals = true;
        // Refusing the password ends the run at the request itself, so the last request shows what
        // the run wanted: the disk opened for reading, not a grow.
        r.authorizer.setBehaviour(test::FakeDiskAuthorizer::Behaviour::cancels);
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "Cancelled. Nothing was written");
        ASSERT_FALSE(r.authorizer.requests().empty());
        EXPECT_EQ(r.authorizer.requests().back().kind, "openReadOnly");
        EXPECT_EQ(r.details().at(0), "Finishing the stopped round · checking the copies");
    }
}

TEST(CopyInRounds, AStopIsReadBeforeEachPassAndEachDiskChange) {
    struct Case {
        const char* name;
        // The password text is reported before the grow is requested, so a stop set there must
        // still prevent it. No row expects a grow.
        std::string stopAt;  // the detail whose report sets the stop; empty: before the run
        bool deleted;
        bool grown;
    };
    const Case cases[] = {
        {"before the first pass", "", false, false},
        {"before the shrink", "Round 1 · freeing space in the old section", true, false},
        {"before the grow", "Round 1 · The system asks for your password to change the disk", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, 12'288, true, 64 * kMiB);
        if (c.stopAt.empty()) r.cancellation->cancel();
        r.onReport = [&](const ConversionProgress& p) {
            // A report without a detail doesn't equal an empty string, so the first row is stopped
            // by the call above and not by a report.
            if (p.detail == c.stopAt) r.cancellation->cancel();
        };
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "Cancelled. Nothing was written");
        EXPECT_EQ(!exists(r.sourceFolder() + "/a"), c.deleted);
        EXPECT_EQ(!r.sim.resizing.requests().empty(), c.grown);
        EXPECT_FALSE(r.cancellation->diskChanging());
        r.expectEveryFileSomewhere();
    }
    {
        SCOPED_TRACE("after a pass, set from another thread during the shrink");
        Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(9000, 'b')}}, 12'288);
        // The facts of the source are read while the disk counts as changing, which places the
        // stop inside the shrink. The thread is joined here, so cancel() must return without
        // waiting for the change to end, or the test would hang.
        r.onFacts = [&](const std::string& path) {
            if (path == r.sim.tool.mountPointOf(r.job.sourceUUID) && r.cancellation->diskChanging())
                std::thread([&] { r.cancellation->cancel(); }).join();
        };
        EXPECT_EQ(growErrorOf([&] { r.run(); }), "Cancelled. Nothing was written");
        EXPECT_FALSE(exists(r.sourceFolder() + "/a"));
        // No password text follows, so the stop was read before a grow was asked for.
        EXPECT_EQ(r.details().back(), "Round 1 · freeing space in the old section");
        EXPECT_FALSE(r.cancellation->diskChanging());
        r.expectEveryFileSomewhere();
    }
}

TEST(CopyInRounds, ADiskUnpluggedBetweenPassesStopsTheRunAndTheNextOneCarriesOn) {
    Rounds r({{"/a", "aaaa"}, {"/b", bytesOf(5000, 'b')}, {"/c", bytesOf(5000, 'c')}}, 12'288, false);
    // The shrink reads the source's facts last; the disk goes right after
    // the next diskutil call, so the next pass finds it gone.
    r.onFacts = [&](const std::string& path) {
        // The call number is counted from those made so far: after 10 calls, the disk goes away
        // after call 11.
        if (path == r.sim.tool.mountPointOf(r.job.sourceUUID) && r.cancellation->diskChanging())
            r.sim.tool.unplugAfterCall(r.sim.tool.calls().size() + 1, r.disk);
    };
    EXPECT_EQ(growErrorOf([&] { r.run(); }), "The disk isn’t connected. Connect it to carry on");
    EXPECT_FALSE(r.cancellation->diskChanging());
    // Left in place, the hook would unplug the disk again during the next run's shrink.
    r.onFacts = nullptr;
    r.sim.tool.replug(r.disk);
    r.expectEveryFileSomewhere();

    // Room in front of the target, so that finishing grows it rather than
    // repairing the table of a disk that has no image here.
    const std::string target = r.sim.tool.deviceOf(*r.job.targetUUID);
    r.sim.tool.moveStart(target, r.sim.tool.offsetOf(target) + 64 * kMiB);
    r.runAgain();
    const auto details = r.details();
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details[0], "Finishing the stopped round · checking the copies") << "originals were deleted";
    // /b and /c cost 12,288 each, so the room takes one of them per round. The count starts at 1
    // again because the new run doesn't continue the old numbering.
    EXPECT_NE(std::find(details.begin(), details.end(), "Round 1 · copying 12 KB"), details.end());
    r.expectAllOnTarget();
}

TEST(CopyInRounds, AFinishingPassKeepsAMismatchedCopyWhoseOriginalIsGone) {
    Rounds r({{"/a", "aaaa"}, {"/b", "bbbb"}, {"/c", bytesOf(9000, 'c')}}, 12'288 + 8192, true, 64 * kMiB);
    {
        FaultFs faults;
        // Both files are copied and recorded by now, and /a is deleted. /b is left with its
        // original and its copy, so the two cases differ only in whether there is still something
        // to compare with.
        faults.before(Operation::remove, r.sourceFolder() + "/b", [] { throw SimulatedCrash{}; });
        EXPECT_THROW(r.run(), SimulatedCrash);
    }
    ASSERT_FALSE(exists(r.sourceFolder() + "/a"));
    // Both copies go bad with their sizes and seconds kept.
    for (const char* name : {"/a", "/b"}) {
        const std::string copy = r.targetFolder() + name;
        const auto status = statNoFollow(copy);
        // Opening with in as well keeps the file from being emptied, so only the first byte
        // changes: "aaaa" becomes "Xaaa" with its size unchanged.
        std::ofstream(copy, std::ios::binary | std::ios::in) << "X";
        // Writing moved the time on. Putting the second back leaves the contents as the only sign
        // of damage.
        setModifiedSecond(copy, status->modifiedTime.seconds);
    }
    r.runAgain();
    EXPECT_EQ(readAll(r.targetFolder() + "/a"), "Xaaa") << "the only copy left stays";
    EXPECT_EQ(readAll(r.targetFolder() + "/b"), "bbbb") << "removed and copied again";
    // The entry stays as well, since /a exists nowhere but on the target. The digests would not
    // match here, so expectAllOnTarget() isn't used.
    EXPECT_TRUE(r.movedFiles().load().contains("/a"));
}

}  // namespace
}  // namespace dravik
