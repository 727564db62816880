// Erases one loop partition as exFAT through the disk utility's Linux
// stand-in (eraseVolume ExFAT, admitting only that partition's loop
// device, mounting under MEDIA-FOLDER) five times, and prints the best time
// in seconds. The volume is unmounted again between runs, untimed.
//
//   disk_verbs_driver loop3 loop3p2 /tmp/media
//   seconds 0.1412
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/DiskTools.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDiskTool.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LOOP-DEVICE-NAME PARTITION-NAME MEDIA-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string own = argv[1];
    const std::string partition = argv[2];
    dravik::LinuxDiskRoots roots;
    roots.media = argv[3];
    roots.user = "bench";
    dravik::LinuxDiskTool tool(dravik::ProcessRunner::system(), roots,
                               [own](const std::string& disk) { return disk == own; });
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = tool.run("/usr/sbin/diskutil", {"eraseVolume", "ExFAT", "Bench", partition}, std::nullopt);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (result.status != 0) {
            std::fprintf(stderr, "eraseVolume failed: %s", result.output.c_str());
            return 1;
        }
        best = std::min(best, took.count());
        tool.run("/usr/sbin/diskutil", {"unmount", partition}, std::nullopt);
    }
    std::printf("seconds %.6f\n", best);
    return 0;
}
