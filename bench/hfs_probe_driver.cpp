// Counts the allocation blocks in use in the second half of an HFS+ volume
// on a disk image, as the conversion does before shrinking it; prints the
// count and the peak resident memory in KiB (hfs_probe_vs_dd.sh).
//
//   bench_hfs_probe <image> <volume byte offset>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "exfatgrow/BlockStore.h"
#include "partitioning/conversion/HFSAllocationProbe.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image> <volume offset>\n", argv[0]);
        return 2;
    }
    dravik::BlockStore store(argv[1], false, 512);
    const auto probe = dravik::HFSAllocationProbe::open(store, std::stoull(argv[2]));
    if (!probe) {
        std::fprintf(stderr, "no HFS+ volume there\n");
        return 1;
    }
    const std::uint64_t half = probe->totalBlocks() / 2 * probe->blockSize();
    const auto used = probe->blocksInUse(half);
    if (!used) {
        std::fprintf(stderr, "the bitmap can't be read\n");
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%llu %ld\n", static_cast<unsigned long long>(*used), usage.ru_maxrss);
    return 0;
}
