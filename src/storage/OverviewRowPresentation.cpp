/*
 * Turns storage items and figures into what the capacity bar and the category rows draw and speak.
 * `overviewCategoryRow` settles the size and change first and then composes the spoken label from
 * them, so both follow the same tests. `capacityBar` measures its segments against the disk's
 * total, while `overviewRowBar` measures a row against a maximum given by the caller. Nothing is
 * kept between calls.
 */
#include "storage/OverviewRowPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "storage/DiskRunwayText.h"

namespace dravik {
namespace {

constexpr double kLargestFill = 0.74;
constexpr double kMinimumFill = 3;

std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// A missing delta is not meaningful, so a true result also guarantees that the delta can be read.
bool isMeaningful(const std::optional<std::int64_t>& delta) {
    return delta && saturatingMagnitude(*delta) >= kMeaningfulAreaChange;
}

// The row shows a dash both for a missing change and for a small one; the spoken text tells them
// apart.
std::string changeAccessibility(const OverviewStorageItem& item, bool showsChange) {
    if (!showsChange) return {};
    if (!item.delta) return ", change unavailable";
    if (!isMeaningful(item.delta)) return ", little change since the last map";
    const std::string magnitude = bytes(saturatingMagnitude(*item.delta));
    return *item.delta < 0 ? ", shrank by " + magnitude + " since the last map"
                           : ", grew by " + magnitude + " since the last map";
}

}  // namespace

std::string signedByteChange(std::int64_t delta) {
    return (delta > 0 ? "+" : "\u2212") + bytes(saturatingMagnitude(delta));
}

CapacityBarPresentation capacityBar(const std::vector<OverviewStorageItem>& items, const StorageSnapshot& storage,
                                    double width) {
    using namespace CapacityBarLayout;
    std::vector<CapacityBarSegment> segments;
    // `width` holds the byte count at first and is turned into a drawn width in the loop below.
    for (const auto& item : items)
        if (item.bytes >= 1) segments.push_back({item.kind, 0, static_cast<double>(item.bytes)});
    if (storage.available >= 1) segments.push_back({std::nullopt, 0, static_cast<double>(storage.available)});

    // The size becomes a double before 1 is taken off, so an empty bar gives -1, raised to 0, and
    // not a wrapped unsigned number.
    const double gaps = std::max(0.0, static_cast<double>(segments.size()) - 1) * gap;
    const double room = std::max(0.0, width - gaps);
    double x = 0;
    for (auto& segment : segments) {
        // With a room of 500 and a total of 1000, 200 bytes get 100. Tiny segments are raised to
        // the minimum so they stay visible, and a total below 1 gives that minimum without
        // dividing.
        segment.width = storage.total < 1
                            ? minimumSegment
                            : std::max(minimumSegment, room * segment.width / static_cast<double>(storage.total));
        segment.x = x;
        x += segment.width + gap;
    }
    const std::int64_t used = std::max<std::int64_t>(saturatingSubtract(storage.total, storage.available), 0);
    return {std::move(segments), "Storage categories", bytes(used) + " used and " + bytes(storage.available) + " free"};
}

double OverviewRowBarPresentation::fillWidth(double width) const {
    // The largest category fills 0.74 of the width: 148 of 200. A fraction of 0.01 would give 1.48
    // and is raised to 3, while a row without bytes gets no such minimum.
    const double fill = width * fraction * kLargestFill;
    return hasBytes ? std::max(fill, kMinimumFill) : fill;
}

OverviewRowBarPresentation overviewRowBar(std::int64_t count, std::int64_t relativeMaximum) {
    OverviewRowBarPresentation p;
    p.hasBytes = count > 0;
    // A maximum below 1 skips the division. Negative counts become 0 and larger ones stop at 1.0,
    // so 50 of 200 gives 0.25 and 25 percent.
    if (relativeMaximum >= 1)
        p.fraction =
            std::min(1.0, static_cast<double>(std::max<std::int64_t>(count, 0)) / static_cast<double>(relativeMaximum));
    p.percent = static_cast<int>(DiskRunwayText::roundHalfAway(p.fraction * 100));
    p.accessibilityLabel = "Relative category size";
    p.accessibilityValue = std::to_string(p.percent) + " percent of the largest category";
    return p;
}

OverviewRowMetrics overviewRowMetrics(double width) {
    if (width < OverviewRowLayout::compactBelow) return {true, 12, 8, 58, 92, 68, 70};
    // The fourth value is a fifth of the width, held within 82 to 132: 500 gives 100, and 700
    // gives 140, cut to 132.
    return {false, 18, 11, std::clamp(width * 0.2, 82.0, 132.0), 112, 78, 88};
}

double OverviewCategoryRowPresentation::selectionOpacity(Appearance appearance) {
    return appearance == Appearance::dark ? 0.16 : 0.10;
}

OverviewCategoryRowPresentation overviewCategoryRow(const OverviewStorageItem& item, bool isSelected, bool isMeasuring,
                                                    bool showsChange, bool canOpenChange) {
    const bool system = item.kind == OverviewStorageKind::system;
    OverviewCategoryRowPresentation p;
    p.title = std::string(title(item.kind));
    p.symbol = std::string(systemImage(item.kind));
    p.color = color(item.kind);
    p.isSelected = isSelected;
    p.titleFont = TXType::secondary.withWeight(isSelected ? FontWeight::semibold : FontWeight::regular);
    // System draws no bar while measuring, to match its "…" label below.
    p.barBytes = system && isMeasuring ? 0 : item.bytes;

    if (system && isMeasuring)
        p.sizeLabel = "\u2026";
    else if (item.bytes <= 0)
        p.sizeLabel = isMeasuring ? "\u2026" : "\u2014";
    else
        p.sizeLabel = bytes(item.bytes);
    p.sizeColor = item.bytes < 1 || p.sizeLabel == "\u2026" ? TXColor::tertiary : TXColor::text;

    const bool meaningful = isMeaningful(item.delta);
    p.showsChange = showsChange;
    p.changeLabel = meaningful ? signedByteChange(*item.delta) : "\u2014";
    p.changeColor = !meaningful ? TXColor::tertiary : *item.delta > 0 ? TXColor::review : TXColor::accentDeep;
    p.changeOpensStory = meaningful && canOpenChange;
    p.changeToolTip = p.changeOpensStory ? std::string(OverviewRowLayout::openStoryAction) : "Since the last map";
    p.changeAccessibility = changeAccessibility(item, showsChange);
    p.chevronColor = isSelected ? p.color : OverviewStorageColor(TXColor::tertiary);

    // The label is compared with the exact strings set above, so changing one there means changing
    // it here too.
    const std::string size = p.sizeLabel == "\u2026"   ? "still measuring"
                             : p.sizeLabel == "\u2014" ? "none found"
                                                       : p.sizeLabel;
    // The change text brings its own leading comma, or is empty when changes aren't shown.
    p.accessibilityLabel = p.title + ", " + size + p.changeAccessibility;
    if (p.changeOpensStory) p.customAction = std::string(OverviewRowLayout::openStoryAction);
    return p;
}

}  // namespace dravik
