#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerDiskBreakdown.h"
#include "design/Rgba.h"
#include "design/TXColor.h"

namespace dravik {

// A colour of the breakdown: a palette token or a fixed sRGB colour, at an
// opacity.
struct ContainerBreakdownColor {
    std::optional<TXColor> token;
    Rgba fixed;
    double opacity = 1;

    bool operator==(const ContainerBreakdownColor&) const = default;
};

// How a kind of part is drawn: its bar segment and its legend dot, a
// filled circle or a ring (empty and unaccounted space).
struct ContainerBreakdownLook {
    ContainerBreakdownColor segment;
    bool ring = false;
    ContainerBreakdownColor dot;  // the fill, or the ring's border
    static constexpr double kDotSide = 8;
    static constexpr double kRingWidth = 1.5;

    static ContainerBreakdownLook of(ContainerDiskBreakdown::Kind kind);
    bool operator==(const ContainerBreakdownLook&) const = default;
};

// The disk breakdown bar: the total, one segment per part and a legend.
struct ContainerDiskBreakdownBarPresentation {
    struct LegendItem {
        ContainerDiskBreakdown::Kind kind;
        std::string title;
        std::string size;
        std::string help;                // tooltip and accessibility hint
        std::string accessibilityLabel;  // the item is one element
        bool operator==(const LegendItem&) const = default;
    };

    static constexpr double kBarHeight = 10;
    static constexpr double kSegmentGap = 2;
    static constexpr double kMinimumSegment = 2;
    static constexpr double kLegendSpacing = 20;

    std::string total;        // formatted
    std::string totalCaption;  // "on disk"
    std::string totalAccessibilityLabel;
    std::vector<LegendItem> legend;
    std::vector<std::int64_t> partBytes;  // in the order of the parts
    std::int64_t totalBytes = 0;

    static ContainerDiskBreakdownBarPresentation make(const ContainerDiskBreakdown& breakdown);
    // Each segment's width in a bar `width` points wide: its share of the
    // width left between the 2-point gaps, never below 2 points (the
    // others are not narrowed for it).
    std::vector<double> segmentWidths(double width) const;

    bool operator==(const ContainerDiskBreakdownBarPresentation&) const = default;
};

}  // namespace dravik
