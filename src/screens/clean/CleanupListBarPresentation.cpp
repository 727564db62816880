/*
 * Turns copied model values into the selection bar's texts and flags, without keeping state. The
 * title depends on whether anything is selected, and the detail takes the first case that fits:
 * nothing selected, still measuring, a mix of own and automatic picks, room gained, or a plain
 * item count.
 */
#include "screens/clean/CleanupListBarPresentation.h"

#include "core/SharedFormatters.h"
#include "storage/DiskRunwayText.h"

namespace dravik {

CleanupListBarPresentation presentCleanupListBar(const CleanupListBarInputs& in) {
    CleanupListBarPresentation p;
    p.visible = in.shows;
    const std::size_t n = in.selectedCandidates.size();
    p.title = n == 0 ? "Nothing in cleanup yet" : SharedFormatters::shared().bytes(in.selectedSize) + " in cleanup";
    const std::string items = std::to_string(n) + (n == 1 ? " item" : " items");
    if (n == 0) {
        p.detail = "Tick items to add them.";
    } else if (in.isMeasuringPicks) {
        p.detail = items + " · Measuring what you added…";
    } else {
        // With 5 selected, 3 of which the policy would start selected, this gives "2 added by you
        // · 3 picked for you". With 0 or 5 picked there is no mix to report, so the runway text is
        // tried next.
        std::size_t picked = 0;
        for (const ScanCandidate& c : in.selectedCandidates)
            if (ScanSelectionPolicy::startsSelected(c, in.keptPaths, in.isExcluded, in.now)) ++picked;
        if (picked > 0 && picked < n) {
            p.detail = std::to_string(n - picked) + " added by you · " + std::to_string(picked) + " picked for you";
        } else if (std::optional<std::int64_t> days = in.runway ? in.runway->daysBought(in.selectedSize) : std::nullopt) {
            p.detail = items + " · " + DiskRunwayText::extraRoomLabel(*days) + " once Trash is emptied";
        } else {
            p.detail = items;
        }
    }
    p.showsButtons = n > 0;
    p.reviewEnabled = !in.isScanning && !in.isMeasuringPicks;
    return p;
}

}  // namespace dravik
