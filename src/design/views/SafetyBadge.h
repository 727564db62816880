#pragma once

#include "core/ScanCandidate.h"
#include "design/views/SymbolTextBadge.h"

namespace dravik {

// "Safe to remove", "Review first" or "Protected" on a capsule of the
// level's colour.
class SafetyBadge : public SymbolTextBadge {
    Q_OBJECT
public:
    explicit SafetyBadge(SafetyLevel level, QWidget* parent = nullptr);
    void setLevel(SafetyLevel level);
};

}  // namespace dravik
