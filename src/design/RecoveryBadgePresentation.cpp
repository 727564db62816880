/*
 * Maps a recovery method to its label, symbol and colour; a value outside the enumerators gives
 * empty texts.
 */
#include "design/RecoveryBadgePresentation.h"

namespace dravik {

RecoveryBadgePresentation presentRecoveryBadge(RecoveryMethod method) {
    switch (method) {
        case RecoveryMethod::trash: return {"Trash", "arrow.uturn.backward.circle", TXColor::secondary};
        case RecoveryMethod::none: return {"Not removable", "lock", TXColor::secondary};
    }
    return {};
}

}  // namespace dravik
