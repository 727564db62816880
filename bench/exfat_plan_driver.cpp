// Builds a plan that grows partition 1 of a disk image into the free space
// in front of it, writes and verifies the new tables (the partition table
// is not switched), then prints the cluster counts and the peak resident
// memory:
//
//   exfat_plan_driver disk.img
//   clusters 8388096 -> 8404224 peak-kib 71234
//
// With --fill, first puts the FAT of a fresh volume image (no partition
// table) to use, so that a checker must read it: one file "FILL.BIN" whose
// chain runs through every free cluster, written straight into the FAT,
// the bitmap and the root folder. Its data is never written (the image
// stays sparse); only the tables matter to the comparison.
//
//   exfat_plan_driver --fill volume.img
#include <cstdio>
#include <fstream>
#include <string>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GrowError.h"
#include "exfatgrow/MoveStartPlan.h"

namespace {

long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Whole sectors of `bytes` from byte `from` up to byte `to`, written back.
void writeSpan(dravik::BlockStore& store, std::uint64_t firstSector, const dravik::Bytes& bytes, std::size_t from,
               std::size_t to) {
    const auto bps = static_cast<std::size_t>(store.sectorSize());
    const std::size_t start = from / bps * bps;
    const std::size_t end = std::min(bytes.size(), (to + bps - 1) / bps * bps);
    store.write(std::span(bytes).subspan(start, end - start), firstSector + start / bps);
}

void fill(const std::string& path) {
    using namespace dravik;
    BlockStore store(path, true, 512);
    const ExFATVolume volume(store, 0);
    const std::uint64_t last = std::uint64_t{volume.clusterCount()} + 1;
    std::uint64_t first = 2;
    while (first <= last && volume.isAllocated(static_cast<std::uint32_t>(first))) ++first;
    for (std::uint64_t c = first; c <= last; ++c)
        if (volume.isAllocated(static_cast<std::uint32_t>(c)))
            throw GrowError("The volume isn't fresh: cluster " + std::to_string(c) + " is in use");
    const std::uint64_t count = last - first + 1;

    // The FAT: first → first + 1 → … → end of chain.
    const std::span<const std::uint32_t> old = volume.fat();
    Bytes fat(old.size() * 4);
    for (std::size_t i = 0; i < old.size(); ++i) put32(fat, old[i], i * 4);
    for (std::uint64_t c = first; c < last; ++c) put32(fat, static_cast<std::uint32_t>(c + 1), c * 4);
    put32(fat, 0xFFFFFFFF, last * 4);
    fat.resize((fat.size() + static_cast<std::size_t>(store.sectorSize()) - 1) / static_cast<std::size_t>(store.sectorSize()) *
               static_cast<std::size_t>(store.sectorSize()));
    store.write(fat, volume.boot().fatOffset());

    // The bitmap, on its clusters (consecutive on a fresh volume).
    Bytes bitmap = volume.bitmap;
    for (std::uint64_t c = first; c <= last; ++c) bitmap[(c - 2) / 8] |= static_cast<std::uint8_t>(1u << ((c - 2) % 8));
    bitmap.resize(volume.bitmapClusters.size() * static_cast<std::size_t>(volume.clusterBytes()));
    store.write(bitmap, volume.sectorOf(volume.bitmapClusters.front()));

    // The file's entry set in the root's first unused slot.
    const std::u16string name = u"FILL.BIN";  // upper case: the up-case table leaves it as it is
    const std::uint64_t length = count * static_cast<std::uint64_t>(volume.clusterBytes());
    Bytes set(96, 0);
    set[0] = 0x85;
    set[1] = 2;
    put16(set, 0x20, 4);
    set[32] = 0xC0;
    set[33] = 0x01;
    set[35] = static_cast<std::uint8_t>(name.size());
    std::uint16_t hash = 0;
    for (char16_t unit : name)
        for (std::uint8_t byte : {static_cast<std::uint8_t>(unit & 0xFF), static_cast<std::uint8_t>(unit >> 8)})
            hash = static_cast<std::uint16_t>(((hash >> 1) | (hash << 15)) + byte);
    put16(set, hash, 36);
    put64(set, length, 40);
    put32(set, static_cast<std::uint32_t>(first), 52);
    put64(set, length, 56);
    set[64] = 0xC1;
    for (std::size_t i = 0; i < name.size(); ++i) put16(set, static_cast<std::uint16_t>(name[i]), 66 + 2 * i);
    put16(set, entrySetChecksum(set, 0, 3), 2);
    Bytes root = volume.directories.front().bytes;
    std::size_t slot = 0;
    while (slot + set.size() <= root.size() && root[slot] != 0x00) slot += 32;
    if (slot + set.size() > root.size()) throw GrowError("The root folder's first clusters are full");
    std::copy(set.begin(), set.end(), root.begin() + static_cast<std::ptrdiff_t>(slot));
    const std::vector<std::uint32_t>& rootClusters = volume.directories.front().clusters;
    const auto perCluster = static_cast<std::size_t>(volume.clusterBytes());
    for (std::size_t i = 0; i < rootClusters.size(); ++i) {
        const std::size_t from = i * perCluster;
        if (slot + set.size() <= from || slot >= from + perCluster) continue;
        const Bytes cluster(root.begin() + static_cast<std::ptrdiff_t>(from),
                            root.begin() + static_cast<std::ptrdiff_t>(from + perCluster));
        writeSpan(store, volume.sectorOf(rootClusters[i]), cluster, std::max(slot, from) - from,
                  std::min(slot + set.size(), from + perCluster) - from);
    }
    store.synchronize();
    std::printf("filled %llu clusters from %llu\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(first));
}

}  // namespace

int main(int argc, char** argv) {
    const bool filling = argc == 3 && std::string(argv[1]) == "--fill";
    if (argc != 2 && !filling) {
        std::fprintf(stderr, "usage: %s DISK-IMAGE\n       %s --fill VOLUME-IMAGE\n", argv[0], argv[0]);
        return 2;
    }
    try {
        if (filling) {
            fill(argv[2]);
            return 0;
        }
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
