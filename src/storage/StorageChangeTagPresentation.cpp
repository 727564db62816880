/*
 * Turns a byte delta, the appearance and the hover state into plain display values, keeping no
 * state between calls.
 */
#include "storage/StorageChangeTagPresentation.h"

#include "storage/OverviewRowPresentation.h"

namespace dravik {

namespace {
constexpr double kHoverFactor = 1.6;
}

double StorageChangeTagPresentation::capsuleOpacity(Appearance appearance, bool isHovering) {
    const double base = appearance == Appearance::dark ? 0.16 : 0.10;
    // Hovering lifts 0.16 to 0.256 in dark and 0.10 to 0.16 in light.
    return isHovering ? base * kHoverFactor : base;
}

TXColor StorageChangeTagPresentation::captionColor(bool isHovering) {
    return isHovering ? TXColor::text : TXColor::secondary;
}

StorageChangeTagPresentation storageChangeTag(std::int64_t delta, bool hasAction) {
    StorageChangeTagPresentation p;
    p.text = signedByteChange(delta);
    // A delta of 0 takes the down arrow, matching the minus sign in its text.
    p.symbol = delta > 0 ? "arrow.up.right" : "arrow.down.right";
    p.caption = "since the last map";
    p.showsChevron = hasAction;
    // Without an action both optionals stay empty, so nothing announces a click.
    if (hasAction) {
        p.toolTip = "See what changed in Storage Story";
        p.accessibilityHint = "Opens Storage Story";
    }
    return p;
}

double HoverPill::capsuleOpacity(Appearance appearance, bool isHovering) {
    if (!isHovering) return 0;
    return appearance == Appearance::dark ? 0.18 : 0.12;
}

}  // namespace dravik
