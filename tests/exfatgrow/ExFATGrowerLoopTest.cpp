// The resize driver on a real loop device, with the Linux disk tool, the
// disk lock and the kernel's re-read of the table: files written through
// exfat-fuse (left mounted for the driver to unmount), the front freed and
// the volume grown back, on 512- and 4096-byte sectors. Needs root, loop
// devices and FUSE; runs in a private mount namespace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ExFATImages.h"
#include "LoopDisk.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/ExFATGrower.h"
#include "exfatgrow/GPT.h"
#include "platform/Clock.h"
#include "platform/MountTable.h"
#include "platform/PartitionRescanner.h"
#include "platform/Processes.h"
#include "platform/Sha256.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskBytes = 256u << 20;
constexpr std::uint64_t kFrontBytes = 32u << 20;
constexpr std::uint64_t kVolumeBytes = 128u << 20;
constexpr std::uint64_t kFreeing = (8u << 20) + 5000;  // not a whole MiB: the new start is rounded up

// Sizes stay between 1 and 400,000 bytes: file 0 has 1 byte, file 1 has 9,174, and file 44 wraps
// round to 3,613.
std::string contentOf(int i) {
    std::string bytes(static_cast<std::size_t>(1 + i * 9173 % 400000), '\0');
    // i * 31 makes the files differ from each other, and j / 251 keeps the pattern from repeating
    // every 256 bytes, so neighbouring blocks differ too.
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>(i * 31 + j * 7 + j / 251);
    return bytes;
}

// Relative path → sha256 of every file under `root` ("folder" for folders).
std::map<std::string, std::string> hashes(const std::string& root) {
    std::map<std::string, std::string> list;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(entry.path(), root).string();
        // Folders are listed too, so one that went missing while empty would still show.
        if (entry.is_directory()) {
            list[path] = "folder";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        list[path] = Sha256::hexOf(content);
    }
    return list;
}

// The processes holding one of `disk`'s partitions open, as "name (pid)".
std::vector<std::string> holdersOf(const std::string& disk) {
    std::vector<std::string> holders;
    // Processes can end while /proc is being read. With an error code, a folder that can't be
    // opened gives an empty walk instead of an exception.
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(fd.path(), linkError).string();
            // rfind at position 0 tests the start of the path. The "p" after the disk name leaves
            // out the whole disk and keeps loop1 from matching loop10p1.
            if (linkError || target.rfind("/dev/" + disk + "p", 0) != 0) continue;
            std::ifstream comm(process.path() / "comm");
            std::string name;
            std::getline(comm, name);
            holders.push_back(name + " (" + pid + ") " + target);
            break;
        }
    }
    return holders;
}

// partx, recording which disks it was asked to re-read and, when the
// kernel refused, who held a partition open right after.
class RecordingRescanner final : public PartitionRescanner {
public:
    PartitionRescan rescan(const std::string& disk) override {
        disks.push_back(disk);
        PartitionRescan result = m_partx.rescan(disk);
        // Only a refusal is followed up, and at once, because a holder may close the partition
        // soon after.
        if (result.result.status != 0)
            for (const std::string& holder : holdersOf(disk)) refusal += "; held by " + holder;
        return result;
    }
    std::vector<std::string> disks;
    std::string refusal;

private:
    PartxPartitionRescanner m_partx{ProcessRunner::system(), Clock::system()};
};

// What the child found wrong first; it exits with its own code.
struct Verdict {
    int code = 0;
    // Keeps the first failure, since later ones often follow from it. `code` starts at 0 and ends
    // up as the child's exit code, so each check has its own number.
    void check(bool ok, int failure, const std::string& what) {
        if (ok || code != 0) return;
        code = failure;
        std::fprintf(stderr, "loop tier: %s\n", what.c_str());
    }
};

// With -n flock doesn't wait: it returns 0 if the exclusive lock could be taken, and non-zero at
// once if someone else holds it. The lock is dropped when `true` ends.
int flockFree(const std::string& node) { return test::run({test::findOnPath("flock"), "-n", "-x", node, "true"}); }

// Everything in one private mount namespace: fill, shrink, grow, check.
int resizeOnLoop(const test::LoopDisk& disk, const std::string& folder, std::uint64_t sectorSize,
                 const std::string& fsckExfat) {
    Verdict verdict;
    const std::string whole = disk.name();
    const std::string partition = disk.partition(1);
    const std::string node = "/dev/" + partition;
    const std::string mnt = folder + "/mnt";
    fs::create_directories(mnt);

    test::runOrThrow({"mount.exfat-fuse", node, mnt});
    fs::create_directories(mnt + "/Photos/2024");
    for (int i = 0; i < 120; ++i) {
        // Every third file, 40 in total, goes to the root, and the other 80 go into the nested
        // folder.
        std::ofstream out(mnt + (i % 3 ? "/Photos/2024/p" : "/f") + std::to_string(i), std::ios::binary);
        out << contentOf(i);
    }
    const auto written = hashes(mnt);
    // Left mounted: the driver's unmountDisk must take it down.

    LinuxDiskRoots roots;
    roots.media = folder + "/media";
    roots.user = "person";
    LinuxDiskTool tool(ProcessRunner::system(), roots, [whole](const std::string& name) { return name == whole; });
    const DiskUtility utility(tool);
    RecordingRescanner rescanner;
    // This registers a pointer to a local object for the whole process, so it must be reset below
    // before the function returns.
    setProcessPartitionRescanner(&rescanner);
    // 512 is passed in both runs, yet on the 4096-byte disk check 17 expects a store opened with
    // it to report the device's own sector size.
    const auto openDisk = [](const std::string& path) { return std::make_unique<BlockStore>(path, true, 512); };

    bool lockedDuringRun = false;
    std::string mountWhileBlocked;
    std::vector<std::string> said;
    const std::uint64_t oldStart = kFrontBytes / sectorSize;
    const std::uint64_t align = (1u << 20) / sectorSize;
    // Rounds the start up to a whole MiB. With 512-byte sectors, 65536 + 16393 = 81929 becomes
    // 83968, the next multiple of 2048, which is 41 MiB. With 4096-byte sectors, 8192 + 2049 =
    // 10241 becomes 10496, also 41 MiB.
    const std::uint64_t newStart = (oldStart + kFreeing / sectorSize + align - 1) / align * align;
    std::uint64_t lastMoved = 0, total = 0;
    try {
        const ExFATGrower::Outcome shrunk = ExFATGrower::shrinkFront(
            partition, kFreeing, folder + "/partition-table-shrink.json", openDisk,
            [&](std::uint64_t done, std::uint64_t all) {
                lastMoved = done;
                total = all;
            },
            [&](const std::string& text) {
                // The first sentence arrives in the middle of the run, which makes it the moment
                // to try the lock and a mount. The answers are kept here and judged after the run.
                if (said.empty()) {
                    lockedDuringRun = flockFree(disk.device()) != 0;
                    mountWhileBlocked = tool.run(DiskUtility::kExecutable, {"mount", partition}, std::nullopt).output;
                }
                said.push_back(text);
            },
            utility);
        verdict.check(shrunk.partition == partition, 10, "shrunk partition is " + shrunk.partition);
        // The last progress report must say that everything was moved, and `total > 0` rules out a
        // run that reported nothing.
        verdict.check(total > 0 && lastMoved == total, 11, "moved " + std::to_string(lastMoved) + " of " +
                                                               std::to_string(total));
        verdict.check(said.size() == 4 && said.front().rfind("Moving ", 0) == 0, 12, "progress sentences");
        verdict.check(lockedDuringRun, 13, "the disk was not locked during the run");
        verdict.check(mountWhileBlocked ==
                          "Volume on " + partition + " failed to mount: This disk is being resized\n",
                      14, "mount while blocked said: " + mountWhileBlocked);
        verdict.check(flockFree(disk.device()) == 0, 15, "the disk stayed locked after the run");
        verdict.check(rescanner.disks == std::vector<std::string>{whole}, 16, "the table was not re-read once");
        {
            // Reads the table through a new store, and the block closes it before the commands
            // below use the disk.
            BlockStore store(disk.device(), false, 512);
            verdict.check(store.sectorSize() == static_cast<int>(sectorSize), 17, "sector size");
            verdict.check(GPT::read(store).partitions().at(0).startLBA == newStart, 18, "the new start");
        }
        // The driver mounts the volume again at the end, and fsck needs it unmounted.
        utility.run({"unmountDisk", whole});
        // -n reports without repairing, so the check can't hide damage by fixing it.
        const test::CommandResult fsck = test::runCommand({fsckExfat, "-n", node});
        verdict.check(fsck.exitCode == 0 && fsck.output.find("clean") != std::string::npos, 19,
                      "fsck after shrinking: " + fsck.output);

        // Cleared so that the count of three below is grow's own. It says one sentence less than
        // the shrink, which begins with the bytes it moves.
        said.clear();
        ExFATGrower::grow(partition, folder + "/partition-table-grow.json", openDisk, {},
                          [&](const std::string& text) { said.push_back(text); }, utility);
        verdict.check(said.size() == 3, 20, "grow's progress sentences");
        utility.run({"unmountDisk", whole});
        {
            BlockStore store(disk.device(), false, 512);
            // Growing takes the whole free front, not just what the shrink gave up: from 41 MiB
            // down to 1 MiB, before the 32 MiB it began at.
            verdict.check(GPT::read(store).partitions().at(0).startLBA == align, 21, "the grown start");
        }
        const test::CommandResult fsckGrown = test::runCommand({fsckExfat, "-n", node});
        verdict.check(fsckGrown.exitCode == 0 && fsckGrown.output.find("clean") != std::string::npos, 22,
                      "fsck after growing: " + fsckGrown.output);
        // Read-only, so that looking at the files can't change the volume.
        test::runOrThrow({"mount.exfat-fuse", "-o", "ro", node, mnt});
        verdict.check(hashes(mnt) == written, 23, "the files read differently through a read-only mount");
    } catch (const std::exception& error) {
        std::string story;
        for (const std::string& text : said) story += " / " + text;
        // Code 30 is kept only if no check failed earlier. The message carries the sentences said
        // so far and who blocked the re-read.
        verdict.check(false, 30, error.what() + story + rescanner.refusal);
    }
    setProcessPartitionRescanner(nullptr);
    // Teardown on every path: whatever is mounted under the folder goes.
    if (const auto mounts = MountTable::current())
        for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
            if (mount->mountPoint.rfind(folder, 0) == 0) test::run({test::findOnPath("umount"), mount->mountPoint});
    return verdict.code;
}

TEST(ExFATGrowerLoop, ShrinksAndGrowsAMountedVolumeOn512And4096ByteSectors) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    DRAVIK_REQUIRE_TOOL(fuseMount, "mount.exfat-fuse");
    DRAVIK_REQUIRE_TOOL(flock, "flock");
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "the kernel offers no FUSE (/dev/fuse)";

    test::TempTree tree;
    for (const int sectorSize : {512, 4096}) {
        SCOPED_TRACE(sectorSize);
        const auto ss = static_cast<std::uint64_t>(sectorSize);
        const std::string folder = tree.makeDir("run-" + std::to_string(sectorSize));
        // Start and size are given in sectors: 32 MiB is sector 65536 at 512 bytes and sector 8192
        // at 4096.
        test::LoopDisk disk(folder + "/disk.img", kDiskBytes,
                            {{kFrontBytes / ss, kVolumeBytes / ss, "0700", "exfat", "Photos"}}, sectorSize);
        // The checks run in a child, whose findings come back as one number; its words go to
        // standard error.
        const int code = test::runInMountNamespace([&] { return resizeOnLoop(disk, folder, ss, fsckExfat); });
        if (code == test::kNamespaceRefused) GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(code, 0) << "see the loop tier's line on standard error";
    }
}

}  // namespace
}  // namespace dravik
