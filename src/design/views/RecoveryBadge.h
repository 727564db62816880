#pragma once

#include "core/ScanCandidate.h"
#include "design/views/SymbolTextBadge.h"

namespace dravik {

// How an item comes back: "Trash" or "Not removable", without
// background.
class RecoveryBadge : public SymbolTextBadge {
    Q_OBJECT
public:
    explicit RecoveryBadge(RecoveryMethod method, QWidget* parent = nullptr);
    void setMethod(RecoveryMethod method);
};

}  // namespace dravik
