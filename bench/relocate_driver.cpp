// Empties the first `bytes` of the cluster heap of an exFAT volume image (no
// partition table, 512-byte sectors) and prints what moved:
//
//   bench_relocate volume.img 1073741824
//   moved 1073872896 bytes out of clusters 2-32769
#include <cstdio>
#include <string>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/ExFATRelocator.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GrowError.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VOLUME-IMAGE BYTES\n", argv[0]);
        return 2;
    }
    try {
        dravik::BlockStore store(argv[1], true, 512);
        std::uint64_t clusterBytes = 0;
        {
            const dravik::ExFATVolume volume(store, 0);
            clusterBytes = static_cast<std::uint64_t>(volume.clusterBytes());
        }
        const std::uint64_t clusters = (std::stoull(argv[2]) + clusterBytes - 1) / clusterBytes;
        const dravik::ExFATRelocator::ClusterRange front{2, static_cast<std::uint32_t>(clusters + 1)};
        dravik::ExFATRelocator relocator(store, 0);
        const std::uint64_t total = relocator.bytesStored(front);
        relocator.empty(front, {});
        std::printf("moved %llu bytes out of clusters %u-%u\n", static_cast<unsigned long long>(total), front.first,
                    front.last);
    } catch (const dravik::GrowError& error) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return 1;
    }
    return 0;
}
