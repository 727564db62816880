// Files written through a real exFAT driver (exfat-fuse) on a loop device of
// 512- and 4096-byte sectors, the volume grown in place on that device, and
// the result judged by fsck.exfat, dump.exfat and a read-only mount that
// must hash every file as it was written. Needs root, loop devices and FUSE.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ExFATImages.h"
#include "LoopDisk.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/MoveStartPlan.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskBytes = 256u << 20;
constexpr std::uint64_t kFrontBytes = 32u << 20;  // free space to grow into
constexpr std::uint64_t kVolumeBytes = 128u << 20;
constexpr std::size_t kInterleavedPiece = 4096;

std::string hexOf(const std::string& content) { return Sha256::hexOf(std::string_view(content)); }

std::string pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed * 31 + i * 7 + i / 251);
    return bytes;
}

// What the test writes: a folder when `content` is absent.
struct Item {
    std::string path;
    std::optional<std::string> content;
};

std::vector<Item> items() {
    std::vector<Item> list{{"Photos", {}},
                           {"Photos/2024", {}},
                           {"Photos/2024/Summer", {}},
                           {"Photos/2024/Summer/beach.jpg", pattern(20000, 1)},
                           {"Many", {}},
                           {"big.bin", pattern(3u << 20, 2)},
                           {"empty.txt", std::string()},
                           {"Ünïcödé ファイル.txt", pattern(10, 3)},
                           {"odd.bin", pattern(9 * kInterleavedPiece, 4)},
                           {"even.bin", pattern(9 * kInterleavedPiece - 1, 5)}};
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Many/f%03d", i);
        list.push_back({name, i % 50 == 0 ? pattern(100, i) : std::string()});
    }
    return list;
}

// Path → "folder" or the sha256 of the content.
std::map<std::string, std::string> expectedListing() {
    std::map<std::string, std::string> list;
    for (const Item& item : items()) list[item.path] = item.content ? hexOf(*item.content) : "folder";
    return list;
}

void writeItems(const std::string& root) {
    for (const Item& item : items()) {
        if (!item.content) {
            fs::create_directory(root + "/" + item.path);
        } else if (item.path != "odd.bin" && item.path != "even.bin") {
            std::ofstream out(root + "/" + item.path, std::ios::binary);
            out.write(item.content->data(), static_cast<std::streamsize>(item.content->size()));
            if (!out.flush()) throw std::runtime_error("couldn't write " + item.path);
        }
    }
    // Appends in turn, each one flushed: the driver takes the next free
    // cluster for each, so both files end up chained through the FAT.
    const std::string odd = pattern(9 * kInterleavedPiece, 4);
    const std::string even = pattern(9 * kInterleavedPiece - 1, 5);
    std::ofstream oddOut(root + "/odd.bin", std::ios::binary);
    std::ofstream evenOut(root + "/even.bin", std::ios::binary);
    for (std::size_t at = 0; at < odd.size(); at += kInterleavedPiece) {
        oddOut.write(odd.data() + at, kInterleavedPiece).flush();
        evenOut.write(even.data() + at, static_cast<std::streamsize>(std::min(kInterleavedPiece, even.size() - at)))
            .flush();
    }
    if (!oddOut || !evenOut) throw std::runtime_error("couldn't append to odd.bin or even.bin");
}

void writeListing(const std::string& root, const std::string& out) {
    std::ofstream file(out, std::ios::binary);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            file << path << '\t' << "folder\n";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            file << path << '\t' << hexOf(content) << '\n';
        }
    }
    if (!file.flush()) throw std::runtime_error("couldn't write " + out);
}

std::map<std::string, std::string> readListing(const std::string& path) {
    std::map<std::string, std::string> list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) list[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return list;
}

// Runs `work` on `node` mounted at `mountPoint` in a private mount namespace
// and unmounts it again on every path; the child's exit code (0 when all went well).
int withMount(const std::string& node, const std::string& mountPoint, bool readOnly,
              const std::function<void()>& work) {
    return test::runInMountNamespace([&] {
        try {
            std::vector<std::string> mount{"mount.exfat-fuse"};
            if (readOnly) mount.insert(mount.end(), {"-o", "ro"});
            mount.insert(mount.end(), {node, mountPoint});
            test::runOrThrow(mount);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 2;
        }
        int code = 0;
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            code = 3;
        }
        try {
            test::runOrThrow({"umount", mountPoint});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            code = 4;
        }
        return code;
    });
}

// fsck.exfat's "directories N, files M" for an image, and that it is clean.
std::string fsckCounts(const std::string& fsck, const std::string& image) {
    const test::CommandResult checked = test::runCommand({fsck, "-n", image});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_NE(checked.output.find("clean"), std::string::npos) << checked.output;
    std::smatch found;
    return std::regex_search(checked.output, found, std::regex("directories \\d+, files \\d+")) ? found.str() : "";
}

TEST(MoveStartPlanMounted, GrowingAVolumeADriverFilledKeepsEveryFileOn512And4096ByteSectors) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    DRAVIK_REQUIRE_TOOL(fuseMount, "mount.exfat-fuse");
    DRAVIK_REQUIRE_TOOL(blockdev, "blockdev");  // run by name below
    if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "the kernel offers no FUSE (/dev/fuse)";

    test::TempTree tree;
    const std::string mountPoint = tree.path("mnt");
    fs::create_directories(mountPoint);
    const auto expected = expectedListing();

    for (const int sectorSize : {512, 4096}) {
        SCOPED_TRACE(sectorSize);
        const std::uint64_t ss = static_cast<std::uint64_t>(sectorSize);
        const std::uint64_t oldStart = kFrontBytes / ss;
        test::LoopDisk disk(tree.path("mounted-" + std::to_string(sectorSize) + ".img"), kDiskBytes,
                            {{oldStart, kVolumeBytes / ss, "0700", "exfat", "Photos"}}, sectorSize);
        const std::string node = "/dev/" + disk.partition(1);
        ASSERT_EQ(withMount(node, mountPoint, false, [&] { writeItems(mountPoint); }), 0);
        // Whatever the driver left in the device's cache is on the disk.
        test::runOrThrow({"blockdev", "--flushbufs", node});
        test::runOrThrow({"blockdev", "--flushbufs", disk.device()});
        const std::string counts = fsckCounts(fsckExfat, node);
        ASSERT_FALSE(counts.empty());

        std::uint64_t newStart = 0;
        std::uint64_t newSectors = 0;
        {
            BlockStore store(disk.device(), true, 512);
            ASSERT_EQ(store.sectorSize(), sectorSize);
            const MoveStartPlan plan(store, 0, std::nullopt);
            EXPECT_EQ(plan.newStartLBA(), (1u << 20) / ss);
            EXPECT_EQ(plan.fileCount(), 306u);
            EXPECT_EQ(plan.folderCount(), 5u);  // the root too
            plan.writeVolume(store);
            plan.commit(store);
            EXPECT_EQ(GPT::read(store).partitions().at(0).startLBA, plan.newStartLBA());
            newStart = plan.newStartLBA();
            newSectors = plan.volumeLength();

            const std::string part = tree.path("grown-" + std::to_string(sectorSize) + ".img");
            test::cutPartition(disk.device(), newStart, newSectors, part, sectorSize);
            EXPECT_EQ(fsckCounts(fsckExfat, part), counts);
            const test::CommandResult dump = test::runCommand({dumpExfat, part});
            EXPECT_NE(dump.output.find(std::to_string(plan.clusterCount())), std::string::npos) << dump.output;
            EXPECT_NE(dump.output.find(std::to_string(plan.volumeLength())), std::string::npos) << dump.output;
        }

        // The kernel learns the new start (a partition's start can't be
        // updated in place), and forgets what it cached of the old one.
        test::runOrThrowOnceFree({"partx", "-d", disk.device()});
        test::runOrThrow({"partx", "-a", disk.device()});
        test::runOrThrow({"blockdev", "--flushbufs", disk.device()});
        test::runOrThrow({"blockdev", "--flushbufs", node});
        const std::string listed = tree.path("listing-" + std::to_string(sectorSize) + ".txt");
        ASSERT_EQ(withMount(node, mountPoint, true, [&] { writeListing(mountPoint, listed); }), 0);
        EXPECT_EQ(readListing(listed), expected);
    }
}

}  // namespace
}  // namespace dravik
