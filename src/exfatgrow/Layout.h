#pragma once

// The new layout of an exFAT volume whose first sector moves while every
// data cluster stays where it lies: the heap keeps its place on the disk,
// the FAT keeps its offset from the volume start, and clusters are added
// in front of the heap (grow) or taken from its front (shrink). Pure
// arithmetic; any input that does not give a sound layout gives nothing.

#include <cstdint>
#include <optional>

namespace dravik {

struct GrowLayout {
    std::uint32_t shift = 0;  // clusters added in front of the old heap
    std::uint32_t fatLength = 0;
    std::uint32_t clusterHeapOffset = 0;
    std::uint32_t clusterCount = 0;
    std::uint64_t volumeLength = 0;
    bool operator==(const GrowLayout&) const = default;

    // The largest shift whose FAT fits before the moved heap, and whose new
    // boot regions and FAT lie wholly before `oldStart`.
    static std::optional<GrowLayout> solve(std::uint64_t oldStart, std::uint64_t newStart, std::uint32_t fatOffset,
                                           std::uint32_t clusterHeapOffset, std::uint32_t clusterCount,
                                           std::uint64_t volumeLength, std::int64_t bytesPerSector,
                                           std::int64_t sectorsPerCluster);
};

struct ShrinkLayout {
    std::uint32_t shift = 0;  // clusters taken from the front of the old heap
    std::uint32_t fatLength = 0;
    std::uint32_t clusterHeapOffset = 0;
    std::uint32_t clusterCount = 0;
    std::uint64_t volumeLength = 0;
    bool operator==(const ShrinkLayout&) const = default;

    // The smallest shift whose FAT fits before the moved heap.
    static std::optional<ShrinkLayout> solve(std::uint64_t oldStart, std::uint64_t newStart, std::uint32_t fatOffset,
                                             std::uint32_t clusterHeapOffset, std::uint32_t clusterCount,
                                             std::uint64_t volumeLength, std::int64_t bytesPerSector,
                                             std::int64_t sectorsPerCluster);
};

}  // namespace dravik
