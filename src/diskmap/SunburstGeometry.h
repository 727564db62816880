#pragma once

#include <optional>
#include <string_view>

#include "design/Geometry.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/SunburstLayoutSnapshot.h"
#include "diskmap/SunburstSegment.h"

namespace dravik {

// Radii of the ring band as fractions of half the chart's side; `outer`
// must be greater than `inner`.
struct SunburstFractions {
    double inner = 0.23;
    double outer = 0.95;
    bool operator==(const SunburstFractions&) const = default;
};

// The inset geometry of one sector: radii as fractions of half the side,
// the gap trimmed from each end in radians.
struct SunburstSectorMetrics {
    double startRadius = 0;
    double endRadius = 0;
    double angularGap = 0;
    bool operator==(const SunburstSectorMetrics&) const = default;
};

// Pure geometry shared by the chart's pointer handling and the rings
// painter. Angles are radians from the positive x axis, growing clockwise on
// screen; the layout's turn starts at the top (-pi/2).
namespace SunburstGeometry {

// The metrics of a sector at `depth` spanning `span` radians.
SunburstSectorMetrics sectorMetrics(int depth, double span, int ringCount, SunburstFractions fractions, bool dark);
SunburstSectorMetrics sectorMetrics(const SunburstSegment& segment, int ringCount, SunburstFractions fractions,
                                    bool dark);

// An angle of atan2 brought into [-pi/2, 3pi/2) without looping; NaN stays NaN.
double foldAngle(double radians);

// The segment under `location` in an area of `size` (its smaller side,
// centred, is the chart square). No hit in the hole, outside the band, in a
// gap, in an empty or degenerate area, or for a point that is not finite.
std::optional<SunburstSegment> hitTest(const SunburstLayoutSnapshot& layout, Point location, Size size,
                                       SunburstFractions fractions);

// The hovered node of `layout`: none for no id or an id of another layout.
const DiskMapNode* hoveredNode(const SunburstLayoutSnapshot& layout, const std::optional<std::string>& hoveredID);

}  // namespace SunburstGeometry
}  // namespace dravik
