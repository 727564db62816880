#pragma once

#include <optional>
#include <string>

#include "core/ScanCandidate.h"
#include "design/TXColor.h"

namespace dravik {

// The badge of a scanned item's safety level. The status components
// decide here what they show, so their widgets only draw it; symbols are
// system symbol names resolved by the symbol table.
struct SafetyBadgePresentation {
    std::string text;
    std::string symbol;
    TXColor foreground = TXColor::secondary;
    TXColor background = TXColor::surfaceMuted;
    std::string accessibilityLabel;
    bool operator==(const SafetyBadgePresentation&) const = default;
};

SafetyBadgePresentation presentSafetyBadge(SafetyLevel level);

}  // namespace dravik
