#pragma once

// The geometry of the capacity bar: one whole disk as a capsule of its
// segments side by side, each as wide as its share but never narrower than
// a minimum, the filled part of each partition, the planned split of a
// conversion that makes room, and what the bar says to assistive
// technologies.
//
// Threads: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partitioning/DiskLayout.h"
#include "screens/partitioning/PartitionPalette.h"

namespace dravik {

namespace PartitionCapacityBarLayout {

inline constexpr double kHeight = 22;
inline constexpr double kSpacing = 1;
inline constexpr double kMinimum = 2;

// One width per size, in order: the width less the gaps, shared in
// proportion to the sizes; an entry whose share falls below `minimum` gets
// exactly `minimum`, taken out of what the others share, pass after pass
// until no share falls below it. Too many entries for the width overflow
// it (every entry at `minimum`).
std::vector<double> widths(const std::vector<std::int64_t>& sizes, double width, double spacing, double minimum);

// Where a segment lies on the disk, in bytes.
struct Extent {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool operator==(const Extent&) const = default;
};
std::vector<Extent> extents(const std::vector<DiskSegment>& segments);

// Where in the bar a byte offset on the disk lies, for the disk's segments
// and their widths (one gap of `kSpacing` between items); nothing outside
// every segment. An offset on the boundary of two segments belongs to the
// earlier one.
std::optional<double> position(std::int64_t offset, const std::vector<Extent>& segments,
                               const std::vector<double>& widths);
// The right edge of the segment that holds the offset; nothing outside every segment.
std::optional<double> splitEnd(std::int64_t offset, const std::vector<Extent>& segments,
                               const std::vector<double>& widths);

// The filled share of a partition: 1 when its use is unknown, else used ÷
// max(size, 1) capped at 1.
double pieceFraction(const DiskSegment& segment);

// The planned split: the freed stretch from the split to the end of its
// partition, and a 2-point line centred on the split.
struct SplitMarker {
    double highlightX = 0;
    double highlightWidth = 0;
    double lineX = 0;  // the line's left edge
    static constexpr double kLineWidth = 2;
    bool operator==(const SplitMarker&) const = default;
};
std::optional<SplitMarker> splitMarker(std::optional<std::int64_t> split, const std::vector<Extent>& segments,
                                       const std::vector<double>& widths);

// "<name>, <size>" per segment, joined with "; ".
std::string accessibilityValue(const DiskLayout& disk);

}  // namespace PartitionCapacityBarLayout

// What the bar draws, apart from the widths of the width it gets.
struct PartitionCapacityBarPresentation {
    struct Piece {
        std::string id;
        bool isFree = false;
        std::int64_t size = 0;
        PartitionColor color;    // partitions only
        double fraction = 1;     // partitions only
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> pieces;
    std::vector<PartitionCapacityBarLayout::Extent> extents;  // for the split marker
    std::optional<std::int64_t> split;
    std::string accessibilityLabel = "Partitions";
    std::string accessibilityValue;

    std::vector<std::int64_t> sizes() const;
    bool operator==(const PartitionCapacityBarPresentation&) const = default;
};

PartitionCapacityBarPresentation presentCapacityBar(const DiskLayout& disk, std::optional<std::int64_t> split);

}  // namespace dravik
