// Builds a plan that grows partition 1 of a disk image into the free space
// in front of it, writes and verifies the new tables (the partition table
// is not switched), then prints the cluster counts and the peak resident
// memory:
//
//   exfat_plan_driver disk.img
//   clusters 8388096 -> 8404224 peak-kib 71234
#include <cstdio>
#include <fstream>
#include <string>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"
#include "exfatgrow/MoveStartPlan.h"

namespace {

long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DISK-IMAGE\n", argv[0]);
        return 2;
    }
    try {
        dravik::BlockStore store(argv[1], true, 512);
        const dravik::MoveStartPlan plan(store, 0, std::nullopt);
        plan.writeVolume(store);
        std::printf("clusters %u -> %u peak-kib %ld\n", plan.old().clusterCount(), plan.clusterCount(), peakKiB());
    } catch (const dravik::GrowError& error) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return 1;
    }
    return 0;
}
