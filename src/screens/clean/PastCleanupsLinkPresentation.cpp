/*
 * Counts the receipts and those whose recovery state is available or partial, so 3 receipts with 1
 * of those give "3 cleanups · 1 still in Trash", and at zero the second part is left out.
 */
#include "screens/clean/PastCleanupsLinkPresentation.h"

namespace dravik {

PastCleanupsLinkPresentation presentPastCleanupsLink(const std::vector<CleanupRecord>& receipts) {
    PastCleanupsLinkPresentation p;
    const std::size_t n = receipts.size();
    std::size_t inTrash = 0;
    for (const CleanupRecord& r : receipts) {
        const RecoveryState state = r.recoveryState;
        if (state == RecoveryState::available || state == RecoveryState::partial) ++inTrash;
    }
    p.detail = std::to_string(n) + (n == 1 ? " cleanup" : " cleanups");
    if (inTrash > 0) p.detail += " · " + std::to_string(inTrash) + " still in Trash";
    return p;
}

}  // namespace dravik
