/*
 * Turns a safety level into a badge: one presentation, worked out from the level, supplies the
 * symbol, text, colours and accessible name, so they change together in setLevel.
 */
#include "design/views/SafetyBadge.h"

#include "design/SafetyBadgePresentation.h"

namespace dravik {

SafetyBadge::SafetyBadge(SafetyLevel level, QWidget* parent) : SymbolTextBadge(parent) { setLevel(level); }

void SafetyBadge::setLevel(SafetyLevel level) {
    const SafetyBadgePresentation p = presentSafetyBadge(level);
    setContent({QString::fromStdString(p.symbol), QString::fromStdString(p.text),
                TXType::metadata.withWeight(FontWeight::semibold), p.foreground, p.background, 8, 5});
    setAccessibleName(QString::fromStdString(p.accessibilityLabel));
}

}  // namespace dravik
