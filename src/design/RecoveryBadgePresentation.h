#pragma once

#include <optional>
#include <string>

#include "core/ScanCandidate.h"
#include "design/TXColor.h"

namespace dravik {

// How an item can be recovered, as a quiet label without background.
struct RecoveryBadgePresentation {
    std::string text;
    std::string symbol;
    TXColor foreground = TXColor::secondary;
    bool operator==(const RecoveryBadgePresentation&) const = default;
};

RecoveryBadgePresentation presentRecoveryBadge(RecoveryMethod method);

}  // namespace dravik
