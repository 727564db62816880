/*
 * Turns map nodes, the layout and the pointer's state into values ready to draw: texts, colours,
 * sizes, positions and the sweep angle. The functions keep no state of their own, so equal input
 * can be recomputed on each redraw. For the card, `popover` picks a size by whether the node has
 * an explanation, then hands that size to `popoverOrigin`, which needs it to decide on which side
 * of the pointer the card fits.
 */
#include "diskmap/SunburstChartPresentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/SharedFormatters.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/DiskMapTree.h"

namespace dravik::SunburstChartPresentation {

SunburstCentreDisc centreDisc(const DiskMapNode& root, const DiskMapNode* parent, const DiskMapNode* hovered,
                              double side, SunburstFractions fractions) {
    const DiskMapNode& focus = hovered ? *hovered : root;
    SunburstCentreDisc d;
    d.showsArrow = !hovered && parent;
    d.sizeText = SharedFormatters::shared().bytes(focus.size);
    d.name = focus.name;
    // A side of 400 gives 20.8 points; below a side of about 269 the minimum of 14 takes over.
    d.sizeFontSize = std::max(side * 0.052, 14.0);
    d.padding = std::min(std::max(side * 0.012, 2.0), 8.0);
    // Radii are fractions of half the side, so `inner` times the whole side is the hole's
    // diameter. At side 400 and inner 0.23 the hole is 92 across and the disc 82, leaving a margin
    // of 5 all round.
    d.side = std::max((fractions.inner - 0.025) * side, 0.0);
    d.toolTip = parent ? "Back to " + parent->name : root.path;
    // Depends on the parent alone: the disc still leads back while a hovered node hides its arrow.
    d.isClickable = parent != nullptr;
    d.isAccessible = parent != nullptr;
    return d;
}

std::optional<SunburstHighlight> highlight(const SunburstLayoutSnapshot& layout,
                                           const std::optional<std::string>& hoveredID, SunburstFractions fractions,
                                           bool dark) {
    if (!hoveredID) return std::nullopt;
    const auto it = layout.segmentsByID().find(std::string_view(*hoveredID));
    // An id kept from an earlier layout may have no sector in this one, and then nothing is lit.
    if (it == layout.segmentsByID().end()) return std::nullopt;
    const SunburstSegment& s = it->second;
    if (!std::isfinite(s.startRadians) || !std::isfinite(s.endRadians)) return std::nullopt;
    const Rgba c = DiskMapPalette::color(s, dark);
    return SunburstHighlight{s,
                             SunburstGeometry::sectorMetrics(s, layout.ringCount(), fractions, dark),
                             c.opacity(0.14),
                             Rgba::white(0.82),
                             1.6,
                             c.opacity(0.24),
                             5};
}

// With an explanation the text widths are ignored. Otherwise a name 150 wide and a size text 60
// wide give max(150, 72) + 24 = 174. The available room is applied last, so at side 100 the width
// is 84, below the usual minimum of 124.
Size popoverSize(bool hasExplanation, double nameWidth, double sizeTextWidth, double side) {
    const double room = std::max(side - 16, 0.0);
    if (hasExplanation) return {std::min(room, 260.0), kPopoverTallHeight};
    const double content = std::ceil(std::max(nameWidth, sizeTextWidth + 12));
    return {std::min({room, 280.0, std::max(content + 24, 124.0)}), kPopoverShortHeight};
}

namespace {

// Places one axis: 14 points after the pointer if the card then ends 8 points before the edge,
// else 14 before it. For p 350, extent 174 and side 400, 538 passes 392, so the result is 162. A
// card too large for the square starts at 8.
double place(double p, double extent, double side) {
    const double preferred = p + 14 + extent <= side - 8 ? p + 14 : p - 14 - extent;
    return std::min(std::max(side - extent - 8, 8.0), std::max(preferred, 8.0));
}

}  // namespace

Point popoverOrigin(Point pointer, Size popover, double side) {
    return {place(pointer.x, popover.width, side), place(pointer.y, popover.height, side)};
}

SunburstPopover popover(const SunburstSegment& segment, Point pointer, double side, bool dark,
                        const std::function<double(const std::string&)>& nameWidth,
                        const std::function<double(const std::string&)>& sizeTextWidth) {
    SunburstPopover p;
    p.name = segment.node->name;
    p.sizeText = SharedFormatters::shared().bytes(segment.node->size);
    if (auto sentence = DiskMapTree::explanation(*segment.node)) p.explanation = std::string(*sentence);
    p.dot = DiskMapPalette::color(segment, dark);
    // The measuring functions are called only for a card without an explanation, whose width
    // follows its text.
    p.size = p.explanation ? popoverSize(true, 0, 0, side)
                           : popoverSize(false, nameWidth(p.name), sizeTextWidth(p.sizeText), side);
    p.origin = popoverOrigin(pointer, p.size, side);
    return p;
}

SunburstAccessibility accessibility(const DiskMapNode& root, const DiskMapNode* parent,
                                    const SunburstLayoutSnapshot& layout, bool isScanning) {
    SunburstAccessibility a;
    a.label = "Storage map for " + root.name;
    a.value = (isScanning ? "Mapping folders, " : "") + SharedFormatters::shared().bytes(root.size) + " across " +
              std::to_string(layout.leafCount()) + " mapped areas";
    a.hint = parent ? "Activate the center button to return to " + parent->name +
                          ". Switch to List to browse all matched files."
                    : "Use the folder browser to explore this folder. Switch to List to browse all matched files.";
    return a;
}

double sweepAngle(Date now, bool reduceMotion, double rotationDuration) {
    if (reduceMotion) return kReducedMotionSweepRadians;
    const double t = now.timeIntervalSinceReferenceDate();
    // The negated comparison also turns away a NaN duration, which `<= 0` would let through to the
    // division.
    if (!std::isfinite(t) || !(rotationDuration > 0)) return 0;
    // With a duration of 3.6, t = 5.4 leaves 1.8, half a turn. `fmod` keeps the sign of t, so
    // times before the reference date give angles from minus one turn up to 0.
    return std::fmod(t, rotationDuration) / rotationDuration * 2 * std::numbers::pi;
}

}  // namespace dravik::SunburstChartPresentation
