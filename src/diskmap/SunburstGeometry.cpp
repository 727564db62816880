/*
 * Maps between the layout's rings and angles and places in the chart square. `sectorMetrics` goes
 * outwards, from a sector to its inset radii and gap; `hitTest` goes inwards, from a point to a
 * ring and a folded angle, and leaves the search for the segment to the layout snapshot.
 */
#include "diskmap/SunburstGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "diskmap/SunburstLayout.h"

namespace dravik::SunburstGeometry {

SunburstSectorMetrics sectorMetrics(int depth, double span, int ringCount, SunburstFractions fractions, bool dark) {
    // With fractions 0.23 to 0.95 and 3 rings, w is 0.24; in light mode the inset is capped at
    // 0.008, so depth 1 runs from 0.478 to 0.702.
    const double w = (fractions.outer - fractions.inner) / std::max(ringCount, 1);
    const double inset = dark ? std::min(w * 0.025, 0.0025) : std::min(w * 0.08, 0.008);
    // The share of the span bounds the gap on narrow sectors: both ends together take at most a
    // fifth of it in light mode.
    const double gap = dark ? std::min(span * 0.03, 0.0025) : std::min(span * 0.1, 0.012);
    return {depth * w + fractions.inner + inset, (depth + 1) * w + fractions.inner - inset, gap};
}

SunburstSectorMetrics sectorMetrics(const SunburstSegment& s, int ringCount, SunburstFractions fractions, bool dark) {
    return sectorMetrics(s.depth, s.endRadians - s.startRadians, ringCount, fractions, dark);
}

double foldAngle(double a) {
    constexpr double turn = 2 * std::numbers::pi;
    if (!std::isfinite(a)) return a;
    // atan2 gives [-pi, pi]; any other input is folded by whole turns at once.
    a -= std::floor((a - SunburstLayout::startRadians) / turn) * turn;
    // Rounding in the fold can land on the end or just under the start; these two lines keep the
    // range half-open. An input of -3pi/4 becomes 5pi/4.
    if (a >= SunburstLayout::endRadians) a -= turn;
    if (a < SunburstLayout::startRadians) a = SunburstLayout::startRadians;
    return a;
}

std::optional<SunburstSegment> hitTest(const SunburstLayoutSnapshot& layout, Point location, Size size,
                                       SunburstFractions fractions) {
    const double side = std::min(size.width, size.height);
    // A zero-size square would make the distance 0/0.
    if (!(side > 0) || !(fractions.outer > fractions.inner)) return std::nullopt;
    const double dx = location.x - size.width / 2;
    const double dy = location.y - size.height / 2;
    const double d = std::hypot(dx, dy) / (side / 2);
    if (!std::isfinite(d) || d < fractions.inner || d > fractions.outer) return std::nullopt;
    const int rings = std::max(layout.ringCount(), 1);
    const double ring = std::floor((d - fractions.inner) / ((fractions.outer - fractions.inner) / rings));
    // A point exactly on the outer radius computes a ring equal to `rings`; the clamp gives it to
    // the outermost ring.
    const int r = static_cast<int>(std::clamp(ring, 0.0, static_cast<double>(rings - 1)));
    const double a = foldAngle(std::atan2(dy, dx));
    return layout.segment(a, r);
}

const DiskMapNode* hoveredNode(const SunburstLayoutSnapshot& layout, const std::optional<std::string>& hoveredID) {
    if (!hoveredID) return nullptr;
    const auto it = layout.nodesByID().find(std::string_view(*hoveredID));
    return it == layout.nodesByID().end() ? nullptr : it->second;
}

}  // namespace dravik::SunburstGeometry
