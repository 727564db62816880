#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/Appearance.h"
#include "design/TXColor.h"
#include "diskmap/OverviewStorageInventory.h"
#include "storage/OverviewStorageKindLabels.h"

namespace dravik {

// An owner card of the Overview's area detail: what it shows and how its
// header behaves, as plain values. Byte counts go through the shared
// formatter.

// "~" for the home folder itself, "~/rest" inside it, anything else as it is.
std::string homeRelativePath(std::string_view path, std::string_view home);

// The owner's symbol from the words of its name, else the area's.
std::string ownerSymbol(std::string_view name, OverviewStorageKind kind);

enum class OwnerCardMode {
    direct,      // one location holds it all: the header opens it
    expandable,  // several locations: the header lists them
    plain,       // the header does nothing
};

struct OwnerLocationRowPresentation {
    OverviewStorageOwnerDetail detail;
    std::string symbol;  // "folder", or "ellipsis" for the remainder
    std::string label;
    TXColor labelColor = TXColor::text;
    std::string secondLine;  // the home-relative path, or a description of the remainder
    std::string bytesLabel;
    bool isInteractive = true;  // the remainder is not; its arrow is transparent
    std::string accessibilityLabel;
};

struct OverviewOwnerCardPresentation {
    OwnerCardMode mode = OwnerCardMode::plain;
    bool isRemainder = false;
    bool isExpanded = false;
    std::string icon;
    std::string name;
    TXColor nameColor = TXColor::text;
    std::string bytesLabel;
    // "arrow.up.right", "chevron.down", "chevron.right", or empty for the
    // clear space of a plain card.
    std::string mark;
    std::optional<OverviewStorageOwnerDetail> soleLocation;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHint;
    std::string toolTip;
    // Listed only when expanded in expandable mode.
    std::vector<OwnerLocationRowPresentation> locations;

    // The icon tile: the area's colour, or surfaceMuted for the remainder,
    // at 15 % dark and 10 % light.
    static double tileOpacity(Appearance appearance);
    // The card's fill: surfaceRaised at 26 % dark and 72 % light.
    static double fillOpacity(Appearance appearance);
};
OverviewOwnerCardPresentation overviewOwnerCard(const OverviewStorageOwner& owner, OverviewStorageKind kind,
                                                bool isExpanded, std::string_view home);

namespace OwnerCardLayout {
inline constexpr double cornerRadius = 9;
inline constexpr double outlineWidth = 0.6;
inline constexpr double headerMinimumHeight = 46;
inline constexpr double headerSpacing = 11;
inline constexpr double horizontalPadding = 10;
inline constexpr double tileSide = 30;
inline constexpr double tileRadius = 8;
inline constexpr double markWidth = 12;
inline constexpr double dividerIndent = 50;
inline constexpr double locationSpacing = 10;
inline constexpr double locationVerticalPadding = 8;
}  // namespace OwnerCardLayout

}  // namespace dravik
