#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "design/Appearance.h"
#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// The change tag ("+1.2 GB since the last map") and the hover pill of the
// Overview, as plain values.

struct StorageChangeTagPresentation {
    std::string text;    // "+<bytes>", or "−<bytes>" for 0 and shrinkage
    std::string symbol;  // "arrow.up.right" or "arrow.down.right"
    std::string caption;
    bool showsChevron = false;
    std::optional<std::string> toolTip;
    std::optional<std::string> accessibilityHint;

    // The capsule behind the figure: 16 % of the tint dark, 10 % light,
    // 1.6 times that under the pointer.
    static double capsuleOpacity(Appearance appearance, bool isHovering);
    static TXColor captionColor(bool isHovering);
};
StorageChangeTagPresentation storageChangeTag(std::int64_t delta, bool hasAction);

namespace StorageChangeTagLayout {
inline constexpr double spacing = 8;
inline constexpr double horizontalPadding = 9;
inline constexpr double verticalPadding = 4;
inline constexpr FontSpec figureFont{13, FontWeight::semibold, true};
inline constexpr double chevronSize = 10;
}  // namespace StorageChangeTagLayout

namespace HoverPill {
// Reaches this far beyond the text; the text alone takes room in a layout.
inline constexpr double horizontalPadding = 7;
inline constexpr double verticalPadding = 3;
inline constexpr FontSpec font{13, FontWeight::medium, true};
// 18 % of the colour dark, 12 % light, and nothing away from the pointer.
double capsuleOpacity(Appearance appearance, bool isHovering);
}  // namespace HoverPill

}  // namespace dravik
