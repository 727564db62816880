// Scans every process of the machine for deleted files held open on any
// mounted file system, as `lsof +L1` does, and prints the best time of five
// runs in seconds and what the last run found:
//
//   held_files_driver
//   files 3 seconds 0.0123
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "devtools/HeldFileScan.h"
#include "platform/MountTable.h"

int main() {
    const auto mounts = dravik::MountTable::current();
    if (!mounts) {
        std::fprintf(stderr, "held_files_driver: the mount table cannot be read\n");
        return 1;
    }
    std::set<std::uint64_t> devices;
    for (const auto& mount : *mounts) devices.insert(mount.device);
    const int own = dravik::ProcessTable::system().currentProcessID();
    double best = 1e9;
    std::size_t found = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        found = dravik::HeldFileScan::files(devices, own, 0).size();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("files %zu seconds %.4f\n", found, best);
    return 0;
}
