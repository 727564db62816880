#pragma once

#include <optional>
#include <string>

#include "app/design/TXColor.h"
#include "core/ScanCandidate.h"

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
