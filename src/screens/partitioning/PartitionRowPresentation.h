#pragma once

// One line of the disk panel's list: a partition or a stretch of free
// space, its symbol, name, where it can be used, a bar against the disk's
// largest segment, its size and a chevron; highlighted in the segment's
// colour when selected, one button for assistive technologies.
//
// Threads: pure functions.

#include <cstdint>
#include <string>

#include "design/TXColor.h"
#include "partitioning/DiskLayout.h"
#include "screens/partitioning/PartitionPalette.h"

namespace dravik {

struct PartitionRowPresentation {
    std::string id;
    std::string symbol;
    PartitionColor color;      // the symbol's, the bar's and the highlight's
    std::string name;
    bool nameIsSemibold = false;
    std::string usage;
    TXColor usageColor = TXColor::secondary;
    double barFraction = 0;    // the segment's size ÷ the disk's largest
    std::string size;
    PartitionColor chevronColor;
    bool isSelected = false;
    std::string accessibilityLabel;  // "<name>, <size>, <usage spoken>"

    bool operator==(const PartitionRowPresentation&) const = default;

    static constexpr double kHeight = 54;
    static constexpr double kInset = 18;
    static constexpr double kSpacing = 11;
    static constexpr double kSymbolWidth = 26;
    static constexpr double kSymbolSize = 18;
    static constexpr double kBarWidth = 96;
    static constexpr double kSizeWidth = 78;
    static constexpr double kChevronSize = 10;
    static constexpr double kCornerRadius = 10;
    static constexpr double kStripeWidth = 3;
    static constexpr ByAppearance kHighlightFill{0.1, 0.16};
    static constexpr ByAppearance kHighlightOutline{0.22, 0.3};
};

PartitionRowPresentation presentPartitionRow(const DiskSegment& segment, std::int64_t relativeMaximum, bool isSelected);

// The relative bar's fill in a track `width` wide: at most 74 % of it,
// at least a 3-point stub for anything above nothing.
double relativeBarFill(double fraction, double width);

// The symbol of a segment on the rows and in the detail.
std::string segmentSymbol(const DiskSegment& segment);
// The segment's colour on the rows and in the detail (free space: tertiary).
PartitionColor segmentColor(const DiskSegment& segment);

}  // namespace dravik
