/*
 * Prepares the disk breakdown for drawing: a colour and shape for each kind of part, the formatted
 * legend, and the segment widths for a given bar. make() copies the byte counts next to the
 * legend, in the same order, so segmentWidths() can run again for a new width without the
 * breakdown.
 */
#include "containers/ContainerDiskBreakdownBarPresentation.h"

#include <algorithm>

#include "containers/ContainerPageTexts.h"

namespace dravik {

ContainerBreakdownLook ContainerBreakdownLook::of(ContainerDiskBreakdown::Kind kind) {
    using Kind = ContainerDiskBreakdown::Kind;
    auto token = [](TXColor color, double opacity = 1) { return ContainerBreakdownColor{color, {}, opacity}; };
    // The switch has no default, so a compiler can warn when a new kind lacks a look. The return
    // after it covers values outside the enum.
    switch (kind) {
        case Kind::volumes: return {token(TXColor::accent), false, token(TXColor::accent)};
        case Kind::images: {
            const ContainerBreakdownColor blue{std::nullopt, Rgba{0.33, 0.55, 0.88, 1}, 1};
            return {blue, false, blue};
        }
        case Kind::buildCache: return {token(TXColor::review), false, token(TXColor::review)};
        case Kind::engine: return {token(TXColor::secondary, 0.7), false, token(TXColor::secondary, 0.7)};
        case Kind::freed:
        case Kind::unaccounted: return {token(TXColor::line), true, token(TXColor::secondary)};
    }
    return {token(TXColor::line), true, token(TXColor::secondary)};
}

ContainerDiskBreakdownBarPresentation ContainerDiskBreakdownBarPresentation::make(
    const ContainerDiskBreakdown& breakdown) {
    ContainerDiskBreakdownBarPresentation p;
    p.total = ContainerPageTexts::size(breakdown.total);
    p.totalCaption = "on disk";
    p.totalAccessibilityLabel = p.total + " " + p.totalCaption;
    p.totalBytes = breakdown.total;
    for (const auto& part : breakdown.parts) {
        const std::string size = ContainerPageTexts::size(part.bytes);
        p.legend.push_back({part.kind, part.title, size, part.help, part.title + ", " + size});
        p.partBytes.push_back(part.bytes);
    }
    return p;
}

std::vector<double> ContainerDiskBreakdownBarPresentation::segmentWidths(double width) const {
    const double n = static_cast<double>(partBytes.size());
    // Three parts in a bar of 104 leave 100 for the segments. The lower limit of 0 keeps an empty
    // bar from counting a gap of minus one.
    const double room = width - kSegmentGap * std::max(0.0, n - 1);
    std::vector<double> widths;
    widths.reserve(partBytes.size());
    for (const std::int64_t bytes : partBytes) {
        // In that bar, 50 of 200 bytes get 25. A total of 0 skips the division, and the segment
        // falls back to the minimum.
        const double share = totalBytes > 0 ? room * static_cast<double>(bytes) / static_cast<double>(totalBytes) : 0;
        widths.push_back(std::max(kMinimumSegment, share));
    }
    return widths;
}

}  // namespace dravik
