#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScanSnapshot.h"
#include "design/Appearance.h"
#include "design/TXColor.h"
#include "design/TXType.h"
#include "diskmap/OverviewStorageInventory.h"
#include "storage/OverviewStorageKindLabels.h"

namespace dravik {

// The Overview's capacity bar, area rows and their relative bars as plain
// values: texts, colours and widths in points. Byte counts go through the
// shared formatter.

// An area's change counts from 2^27 bytes either way.
inline constexpr std::int64_t kMeaningfulAreaChange = 134'217'728;

// "+<bytes>" or "−<bytes>" (U+2212) of the magnitude; the magnitude of
// −2^63 is held at the largest count.
std::string signedByteChange(std::int64_t delta);

struct CapacityBarSegment {
    std::optional<OverviewStorageKind> kind;  // none: the free space
    double x = 0;
    double width = 0;
    bool operator==(const CapacityBarSegment&) const = default;
};

struct CapacityBarPresentation {
    // Left to right; the last may end past the bar, which clips it.
    std::vector<CapacityBarSegment> segments;
    std::string accessibilityLabel;
    std::string accessibilityValue;
};
CapacityBarPresentation capacityBar(const std::vector<OverviewStorageItem>& items, const StorageSnapshot& storage,
                                    double width);

namespace CapacityBarLayout {
inline constexpr double height = 22;
inline constexpr double gap = 1;
inline constexpr double minimumSegment = 2;
}  // namespace CapacityBarLayout

struct OverviewRowBarPresentation {
    double fraction = 0;  // of the largest area, 0 to 1
    int percent = 0;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    // The fill for a track `width` points wide: 74 % of it at most, 3 points
    // at least for an area with bytes.
    double fillWidth(double width) const;
    bool hasBytes = false;
};
OverviewRowBarPresentation overviewRowBar(std::int64_t bytes, std::int64_t relativeMaximum);

struct OverviewRowMetrics {
    bool compact = false;
    double padding = 18;
    double spacing = 11;
    double barWidth = 82;
    double minimumTitleWidth = 112;
    double sizeWidth = 78;
    double changeWidth = 88;
};
// Compact below 535 points.
OverviewRowMetrics overviewRowMetrics(double width);

struct OverviewCategoryRowPresentation {
    std::string title;
    std::string symbol;
    OverviewStorageColor color;
    FontSpec titleFont;
    std::int64_t barBytes = 0;  // what the relative bar shows
    std::string sizeLabel;
    TXColor sizeColor = TXColor::text;
    bool showsChange = false;
    std::string changeLabel;
    TXColor changeColor = TXColor::tertiary;
    // A meaningful change with a link: the pill button to the Story.
    bool changeOpensStory = false;
    std::string changeToolTip;
    std::string changeAccessibility;
    OverviewStorageColor chevronColor;
    std::string accessibilityLabel;
    // The row's one custom action, when the change leads to the Story.
    std::optional<std::string> customAction;
    bool isSelected = false;

    // The selected row's tint: 16 % of the area colour dark, 10 % light.
    static double selectionOpacity(Appearance appearance);
};
OverviewCategoryRowPresentation overviewCategoryRow(const OverviewStorageItem& item, bool isSelected, bool isMeasuring,
                                                    bool showsChange, bool canOpenChange);

namespace OverviewRowLayout {
inline constexpr double height = 50;
inline constexpr double compactBelow = 535;
inline constexpr double symbolFrame = 26;
inline constexpr double symbolSize = 18;
inline constexpr double titleMinimumScale = 0.82;
inline constexpr double barHeight = 9;
inline constexpr double stripeWidth = 3;
inline constexpr std::string_view openStoryAction = "See what changed in Storage Story";
}  // namespace OverviewRowLayout

}  // namespace dravik
