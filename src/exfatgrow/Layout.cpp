/*
 * Finds how many clusters an exFAT volume gains or loses at its front when its first sector moves.
 * The FAT's length depends on the cluster count and the heap's offset on the shift, so both
 * solvers start from an estimate and correct it until the FAT ends at or before the heap. Results
 * are narrowed to the fields' types only after the range tests.
 */
#include "exfatgrow/Layout.h"

#include <algorithm>

namespace dravik {
namespace {

// Wide enough that no sum or product of the inputs can wrap.
using Wide = __int128;

constexpr Wide kMaxClusters = 0xFFFFFFF5;
constexpr Wide kMax32 = 0xFFFFFFFF;
constexpr Wide kMax64 = static_cast<Wide>(~std::uint64_t{0});

// ceil(x / y) as (x + y - 1) / y, truncating toward zero.
Wide ceilDivide(Wide x, Wide y) { return (x + y - 1) / y; }

// Sectors of a FAT for `clusters` clusters plus the two reserved entries.
Wide fatSectors(Wide clusters, Wide bps) { return ceilDivide((clusters + 2) * 4, bps); }

}  // namespace

std::optional<GrowLayout> GrowLayout::solve(std::uint64_t oldStart, std::uint64_t newStart, std::uint32_t fatOffset,
                                            std::uint32_t clusterHeapOffset, std::uint32_t clusterCount,
                                            std::uint64_t volumeLength, std::int64_t bytesPerSector,
                                            std::int64_t sectorsPerCluster) {
    const Wide bps = bytesPerSector, spc = sectorsPerCluster, count = clusterCount;
    if (bps <= 0 || spc <= 0) return std::nullopt;
    if (newStart >= oldStart || count > kMaxClusters) return std::nullopt;
    const Wide d = Wide{oldStart} - newStart;
    // The old heap's offset counted from the new start; a shift of k clusters moves the heap's
    // beginning k * spc sectors before it.
    const Wide o = d + clusterHeapOffset;
    if (o <= fatOffset) return std::nullopt;
    const Wide most = std::min((o - fatOffset) / spc, kMaxClusters - count);
    auto heap = [&](Wide k) { return o - k * spc; };
    auto fits = [&](Wide k) { return fatOffset + fatSectors(count + k, bps) <= heap(k); };

    Wide k = most;
    // The drop is computed with the FAT of the larger count, so it can overshoot, and the loop
    // after it climbs back. With o = 2304, fatOffset 128, 1000 clusters, 512-byte sectors and 8
    // per cluster, k starts at 272, needs 138 sectors but has 128, drops by 2 and stays at 270
    // with the heap at 144.
    while (!fits(k)) {
        const Wide drop = ceilDivide(fatOffset + fatSectors(count + k, bps) - heap(k), spc);
        if (k < drop) return std::nullopt;
        k -= drop;
    }
    while (k < most && fits(k + 1)) ++k;
    // The first test keeps the new heap from starting after the old volume's first sector.
    if (k * spc < clusterHeapOffset || heap(k) > kMax32 || Wide{volumeLength} + d > kMax64) return std::nullopt;
    return GrowLayout{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(fatSectors(count + k, bps)),
                      static_cast<std::uint32_t>(heap(k)), static_cast<std::uint32_t>(count + k),
                      static_cast<std::uint64_t>(Wide{volumeLength} + d)};
}

std::optional<ShrinkLayout> ShrinkLayout::solve(std::uint64_t oldStart, std::uint64_t newStart,
                                                std::uint32_t fatOffset, std::uint32_t clusterHeapOffset,
                                                std::uint32_t clusterCount, std::uint64_t volumeLength,
                                                std::int64_t bytesPerSector, std::int64_t sectorsPerCluster) {
    const Wide bps = bytesPerSector, spc = sectorsPerCluster, count = clusterCount;
    if (bps <= 0 || spc <= 0) return std::nullopt;
    if (!(oldStart < newStart) || !(Wide{newStart} - oldStart < volumeLength)) return std::nullopt;
    const Wide t = Wide{oldStart} + clusterHeapOffset - newStart;
    auto heap = [&](Wide s) { return t + s * spc; };
    auto fits = [&](Wide s) { return fatOffset + fatSectors(count - s, bps) <= heap(s); };

    // Sizing with the undivided FAT gives a shift that is never too small; the loop then walks
    // down. t is negative when the new start lies past the old heap's start: t = -1792 in a volume
    // like the one above gives (128 + 8 + 1792) / 8 = 241.
    Wide s = ceilDivide(fatOffset + fatSectors(count, bps) - t, spc);
    if (s < 1) s = 0;
    while (s > 0 && fits(s - 1)) --s;
    if (heap(s) > kMax32 || !fits(s) || s >= count) return std::nullopt;
    return ShrinkLayout{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(fatSectors(count - s, bps)),
                        static_cast<std::uint32_t>(heap(s)), static_cast<std::uint32_t>(count - s),
                        volumeLength - (newStart - oldStart)};
}

}  // namespace dravik
