#include "screens/cleanup/CleanupActivityPresentation.h"

#include <algorithm>

#include "core/SharedFormatters.h"

namespace dravik {
namespace {

// Items done of items planned, raised to the share of bytes moved when that
// is known. Capped at 1 either way: a report of more items than planned must
// not draw a bar past its end.
double fractionOf(const CleanupProgressState& progress) {
    if (progress.totalPlanItems <= 0) return 0;
    double value = static_cast<double>(progress.completedPlanItems) / static_cast<double>(progress.totalPlanItems);
    if (progress.totalBytes > 0)
        value = std::max(value, static_cast<double>(progress.movedBytes) / static_cast<double>(progress.totalBytes));
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

CleanupActivityPresentation::CleanupActivityPresentation(CleanupActivity activity,
                                                         const std::optional<CleanupProgressState>& progress) {
    switch (activity) {
    case CleanupActivity::idle:
    case CleanupActivity::preparing:
    case CleanupActivity::executing:
        title = "Moving to Trash\u2026";
        button = "Stop after this item";
        break;
    case CleanupActivity::restoring:
        title = "Putting items back\u2026";
        button = "Stop restoring";
        break;
    case CleanupActivity::purging:
        title = "Removing expired items\u2026";
        note = "Only items Maintain Mode put in Trash.";
        button = "Stop";
        break;
    case CleanupActivity::emptyingTrash:
        title = "Emptying Trash\u2026";
        note = "Files may ask you to confirm.";
        button = "Show Files";
        break;
    }
    if (activity != CleanupActivity::executing || !progress) return;
    auto& formatters = SharedFormatters::shared();
    fraction = fractionOf(*progress);
    counts = formatters.count(progress->completedPlanItems) + " of " + formatters.count(progress->totalPlanItems) +
             " items";
    moved = formatters.bytes(progress->movedBytes);
    if (progress->skippedCount > 0) skipped = formatters.count(progress->skippedCount) + " skipped";
}

}  // namespace dravik
