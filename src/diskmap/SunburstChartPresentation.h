#pragma once

#include <functional>
#include <optional>
#include <string>

#include "design/Geometry.h"
#include "design/Rgba.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/SunburstGeometry.h"
#include "diskmap/SunburstLayoutSnapshot.h"
#include "platform/Date.h"

namespace dravik {

// The disc in the middle of the chart, which doubles as the back button.
struct SunburstCentreDisc {
    bool showsArrow = false;
    std::string sizeText;
    std::string name;
    double sizeFontSize = 14;  // shrinks to 0.62 of it before truncating
    double padding = 2;
    double side = 0;           // the disc's diameter
    std::string toolTip;
    bool isClickable = false;
    bool isAccessible = false;
    bool operator==(const SunburstCentreDisc&) const = default;
};

// The lit sector of the hovered node.
struct SunburstHighlight {
    SunburstSegment segment;
    SunburstSectorMetrics metrics;
    Rgba fill;
    Rgba stroke;
    double strokeWidth = 1.6;
    Rgba shadow;
    double shadowRadius = 5;
};

// The small card naming the segment under the pointer. Sizes in points,
// the origin in the chart square's coordinates.
struct SunburstPopover {
    std::string name;
    std::string sizeText;
    std::optional<std::string> explanation;
    Rgba dot;
    Size size;
    Point origin;
};

struct SunburstAccessibility {
    std::string label;
    std::string value;
    std::string hint;
    bool operator==(const SunburstAccessibility&) const = default;
};

namespace SunburstChartPresentation {

inline constexpr double kRotationDuration = 3.6;
inline constexpr double kReducedMotionSweepRadians = 0.7539822368615503;  // 43.2 degrees
inline constexpr double kPopoverTallHeight = 112;
inline constexpr double kPopoverShortHeight = 58;

// `hovered` replaces the root's texts and hides the arrow; `side` is S.
SunburstCentreDisc centreDisc(const DiskMapNode& root, const DiskMapNode* parent, const DiskMapNode* hovered,
                              double side, SunburstFractions fractions);

// None unless the hovered id has a segment in `layout`.
std::optional<SunburstHighlight> highlight(const SunburstLayoutSnapshot& layout,
                                           const std::optional<std::string>& hoveredID, SunburstFractions fractions,
                                           bool dark);

// The popover's size from the widths of its name (13 points, medium) and
// size text (11 points, monospaced digits), measured by the caller.
Size popoverSize(bool hasExplanation, double nameWidth, double sizeTextWidth, double side);
// Its top-left corner: beside the pointer, flipped away from a near edge,
// 8 points from the square's edges where it fits.
Point popoverOrigin(Point pointer, Size popover, double side);
// Texts and colour of the popover for a hit segment; the size and origin
// from the measured widths.
SunburstPopover popover(const SunburstSegment& segment, Point pointer, double side, bool dark,
                        const std::function<double(const std::string&)>& nameWidth,
                        const std::function<double(const std::string&)>& sizeTextWidth);

SunburstAccessibility accessibility(const DiskMapNode& root, const DiskMapNode* parent,
                                    const SunburstLayoutSnapshot& layout, bool isScanning);

// The sweep's angle in radians at wall time `now`: one turn every
// `rotationDuration` seconds in step with the clock; still under reduce motion.
double sweepAngle(Date now, bool reduceMotion, double rotationDuration = kRotationDuration);

}  // namespace SunburstChartPresentation
}  // namespace dravik
