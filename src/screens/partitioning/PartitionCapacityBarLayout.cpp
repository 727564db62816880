/*
 * Shares a bar's width among a disk's segments and finds where a byte offset falls on it. The
 * widths come first, from the sizes; the position, the split's end and the marker are then read
 * from those widths together with the extents. Both lists are matched by index, so they must be in
 * the same segment order. The presentation carries the pieces and extents but no widths, as these
 * depend on the width of the bar.
 */
#include "screens/partitioning/PartitionCapacityBarLayout.h"

#include <algorithm>
#include <cmath>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace PartitionCapacityBarLayout {
namespace {

// The first segment, in disk order, that holds the offset (its end included).
std::optional<std::size_t> holdingSegment(std::int64_t offset, const std::vector<Extent>& segments) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Extent& s = segments[i];
        // The saturating sum keeps an extent near the 64-bit limit from overflowing, which is
        // undefined for signed integers.
        if (s.offset <= offset && offset <= saturatingAdd(s.offset, s.size)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Extent> extents(const std::vector<DiskSegment>& segments) {
    std::vector<Extent> out;
    out.reserve(segments.size());
    for (const DiskSegment& s : segments) out.push_back({s.offset, s.size});
    return out;
}

// Shares the width in proportion to size, with `minimum` as a floor. Sizes 1, 60 and 30 in a width
// of 104 with spacing 2 and minimum 10 have 100 to share: the first would get about 1.1 and is
// pinned to 10, then the other two share the remaining 90 as 60 and 30. Where the minimums don't
// fit, the result is wider than the bar: three equal sizes in 25 get 10 each.
std::vector<double> widths(const std::vector<std::int64_t>& sizes, double width, double spacing, double minimum) {
    const std::size_t count = sizes.size();
    const double gaps = count > 0 ? static_cast<double>(count - 1) : 0;
    double available = width - gaps * spacing;
    if (!(available >= 0)) available = 0;  // also not a number

    std::vector<double> result(count, 0);
    std::vector<bool> pinned(count, false);
    std::size_t pinnedCount = 0;
    // Each pass that goes on pins at least one more entry.
    for (std::size_t pass = 0; pass <= count; ++pass) {
        std::vector<std::size_t> free;
        for (std::size_t i = 0; i < count; ++i)
            if (!pinned[i]) free.push_back(i);
        if (free.empty()) break;
        const double room = available - static_cast<double>(pinnedCount) * minimum;
        // Summed in floating point: sizes whose 64-bit sum would overflow
        // still share in proportion.
        double total = 0;
        for (std::size_t i : free) total += static_cast<double>(sizes[i]);
        bool pinnedNow = false;
        for (std::size_t i : free) {
            // Sizes that sum to zero share the room equally, which also avoids dividing by zero.
            const double share = total <= 0 ? room / static_cast<double>(free.size())
                                            : static_cast<double>(sizes[i]) * room / total;
            if (share < minimum) {
                pinned[i] = true;
                pinnedNow = true;
            } else {
                result[i] = share;
            }
        }
        for (std::size_t i : free)
            if (pinned[i]) ++pinnedCount;
        // An entry pinned in this pass takes more than its share, so the others must be worked out
        // again with less room. With none pinned, the shares stand.
        if (!pinnedNow) break;
    }
    // Set at the end because an entry pinned in a later pass still holds the share an earlier pass
    // gave it.
    for (std::size_t i = 0; i < count; ++i)
        if (pinned[i]) result[i] = minimum;
    return result;
}

std::optional<double> position(std::int64_t offset, const std::vector<Extent>& segments,
                               const std::vector<double>& widths) {
    const std::optional<std::size_t> index = holdingSegment(offset, segments);
    if (!index || *index >= widths.size()) return std::nullopt;
    double x = 0;
    // The gaps are counted as kSpacing, so the widths must have been made with that same spacing.
    for (std::size_t i = 0; i < *index; ++i) x += widths[i] + kSpacing;
    const Extent& s = segments[*index];
    const double into = static_cast<double>(saturatingSubtract(offset, s.offset));
    // Linear within the piece: offset 200 in a segment from 100 to 300 lies halfway across its
    // width. The lower bound of 1 avoids dividing by zero for an empty segment.
    return x + into / static_cast<double>(std::max<std::int64_t>(s.size, 1)) * widths[*index];
}

std::optional<double> splitEnd(std::int64_t offset, const std::vector<Extent>& segments,
                               const std::vector<double>& widths) {
    const std::optional<std::size_t> index = holdingSegment(offset, segments);
    if (!index || *index >= widths.size()) return std::nullopt;
    // The right edge of the piece that holds the offset: for index 1, one gap and two widths.
    double end = static_cast<double>(*index) * kSpacing;
    for (std::size_t i = 0; i <= *index; ++i) end += widths[i];
    return end;
}

double pieceFraction(const DiskSegment& segment) {
    // Unknown use fills the whole piece. A known use of 30 in a size of 120 gives 0.25, and one
    // above the size is capped at 1.
    if (!segment.used) return 1;
    return std::min(1.0, static_cast<double>(*segment.used) /
                             static_cast<double>(std::max<std::int64_t>(segment.size, 1)));
}

std::optional<SplitMarker> splitMarker(std::optional<std::int64_t> split, const std::vector<Extent>& segments,
                                       const std::vector<double>& widths) {
    if (!split) return std::nullopt;
    const std::optional<double> x = position(*split, segments, widths);
    const std::optional<double> end = splitEnd(*split, segments, widths);
    if (!x || !end) return std::nullopt;
    // The marked area runs from the split to the end of its piece, and the line is centred on the
    // split, half its width to either side.
    return SplitMarker{*x, std::max(*end - *x, 0.0), *x - SplitMarker::kLineWidth / 2};
}

std::string accessibilityValue(const DiskLayout& disk) {
    std::string out;
    SharedFormatters& formatters = SharedFormatters::shared();
    for (const DiskSegment& segment : disk.segments) {
        if (!out.empty()) out += "; ";
        out += segment.displayName() + ", " + formatters.bytes(segment.size);
    }
    return out;
}

}  // namespace PartitionCapacityBarLayout

std::vector<std::int64_t> PartitionCapacityBarPresentation::sizes() const {
    std::vector<std::int64_t> out;
    out.reserve(pieces.size());
    for (const Piece& piece : pieces) out.push_back(piece.size);
    return out;
}

PartitionCapacityBarPresentation presentCapacityBar(const DiskLayout& disk, std::optional<std::int64_t> split) {
    PartitionCapacityBarPresentation p;
    p.pieces.reserve(disk.segments.size());
    for (const DiskSegment& segment : disk.segments) {
        PartitionCapacityBarPresentation::Piece piece;
        piece.id = segment.id;
        piece.isFree = segment.kind == DiskSegment::Kind::free;
        piece.size = segment.size;
        // Free space has no format or use to show, so its piece keeps the default color and
        // fraction.
        if (!piece.isFree) {
            piece.color = PartitionPalette::color(segment.format);
            piece.fraction = PartitionCapacityBarLayout::pieceFraction(segment);
        }
        p.pieces.push_back(std::move(piece));
    }
    // Made from the same segments in the same order as the pieces, so widths made from sizes()
    // match these extents by index.
    p.extents = PartitionCapacityBarLayout::extents(disk.segments);
    p.split = split;
    p.accessibilityValue = PartitionCapacityBarLayout::accessibilityValue(disk);
    return p;
}

}  // namespace dravik
