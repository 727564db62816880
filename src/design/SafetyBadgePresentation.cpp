/*
 * Picks the text, symbol and colour tokens of a safety level, then derives the accessibility label
 * from the chosen text.
 */
#include "design/SafetyBadgePresentation.h"

namespace dravik {

SafetyBadgePresentation presentSafetyBadge(SafetyLevel level) {
    SafetyBadgePresentation p;
    switch (level) {
        case SafetyLevel::safe:
            p = {"Safe to remove", "checkmark.shield", TXColor::accentDeep, TXColor::safeSoft, {}};
            break;
        case SafetyLevel::review:
            p = {"Review first", "eye", TXColor::review, TXColor::reviewSoft, {}};
            break;
        case SafetyLevel::protected_:
            p = {"Protected", "lock.shield", TXColor::secondary, TXColor::surfaceMuted, {}};
            break;
    }
    // Has to follow the switch, which replaces the whole value and leaves this field empty.
    p.accessibilityLabel = "Safety: " + p.text;
    return p;
}

}  // namespace dravik
