/*
 * Splits the size of an engine's disk image into the parts of a stacked bar. contents() gives the
 * parts the engine can name; make() adds what they leave over, as system and empty space when the
 * used amount inside is known, else as one remainder. Sums saturate and negative remainders become
 * 0, so inconsistent measurements can't produce negative parts.
 */
#include "containers/ContainerDiskBreakdown.h"

#include <algorithm>

#include "core/Saturating.h"

namespace dravik {
namespace {

std::int64_t atLeastZero(std::int64_t v) { return std::max<std::int64_t>(v, 0); }

// Prefers the engine's own layer total. Without one it adds up the images, taking each one's
// unique bytes where known, because full sizes would count shared layers several times.
std::int64_t imagesBytes(const ContainerStorageSnapshot& s) {
    std::int64_t layers = s.imageBytes;
    if (layers <= 0) {
        layers = 0;
        for (const auto& image : s.images) layers = saturatingAdd(layers, atLeastZero(image.uniqueBytes.value_or(image.bytes)));
    }
    const std::int64_t base = saturatingAdd(layers, s.containerBytes);
    std::int64_t unusedUnique = 0;
    for (const auto& image : s.unusedImages()) {
        // One unknown size makes the sum of the unused images incomplete, so it can't serve as a
        // lower bound.
        if (!image.uniqueBytes) return atLeastZero(base);
        unusedUnique = saturatingAdd(unusedUnique, *image.uniqueBytes);
    }
    // The part is never smaller than what the unused images hold alone: a base of 5 with unused
    // images of 3 and 4 gives 7.
    return std::max(base, unusedUnique);
}

}  // namespace

std::vector<ContainerDiskBreakdown::Part> ContainerDiskBreakdown::contents(const ContainerStorageSnapshot& snapshot) {
    std::vector<Part> candidates{
        {Kind::volumes, "Volumes", snapshot.volumeBytes,
         "App data, such as databases. Deleting a volume deletes its data for good, along with the containers using "
         "it."},
        {Kind::images, "Images", imagesBytes(snapshot), "Image layers, each counted once, and files containers wrote."},
        {Kind::buildCache, "Build cache", std::max(snapshot.buildCacheTotalBytes, snapshot.buildCacheBytes),
         "Layers saved from earlier builds. Clearing it only makes the next build slower."},
    };
    std::erase_if(candidates, [](const Part& p) { return p.bytes <= 0; });
    return candidates;
}

std::optional<ContainerDiskBreakdown> ContainerDiskBreakdown::make(const ContainerStorageSnapshot& snapshot,
                                                                   std::optional<std::int64_t> diskBytes) {
    if (!diskBytes || *diskBytes <= 0) return std::nullopt;
    const std::int64_t disk = *diskBytes;
    const std::string& engine = snapshot.engine.rawValue;
    ContainerDiskBreakdown breakdown;
    breakdown.parts = contents(snapshot);
    std::int64_t counted = 0;
    for (const auto& part : breakdown.parts) counted = saturatingAdd(counted, part.bytes);

    // With a disk of 100, 60 used and 40 counted, system gets 20 and empty space 40. If 70 are
    // counted, system drops to 0 and empty space is 30.
    if (snapshot.usedInsideDisk && *snapshot.usedInsideDisk > 0) {
        const std::int64_t used = *snapshot.usedInsideDisk;
        breakdown.parts.push_back({Kind::engine, "System", atLeastZero(saturatingSubtract(std::min(disk, used), counted)),
                                   engine + "\u2019s own Linux system, container logs and Docker\u2019s records."});
        breakdown.parts.push_back({Kind::freed, "Empty space",
                                   atLeastZero(saturatingSubtract(disk, std::max(used, counted))),
                                   "Space freed inside " + engine + " that still takes room on your computer."});
    } else {
        breakdown.parts.push_back(
            {Kind::unaccounted, "Other", atLeastZero(saturatingSubtract(disk, counted)),
             engine + "\u2019s own system and logs, plus space freed inside it that still takes room on your "
                      "computer."});
    }
    // Counted parts can exceed the disk's size; the larger number keeps the parts' sum equal to
    // the total.
    breakdown.total = std::max(disk, counted);
    std::erase_if(breakdown.parts, [](const Part& p) { return p.bytes <= 0; });
    if (breakdown.parts.empty()) return std::nullopt;
    return breakdown;
}

}  // namespace dravik
