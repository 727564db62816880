/*
 * Turns one cleanup receipt, the model's flags and the current time into the finished texts,
 * buttons and lists of a detail view. The constructor fills everything except the item rows, which
 * row() builds one at a time from the same receipt and flags. The free functions word the status
 * and the summary, and the constructor calls them rather than wording these itself. Nothing here
 * changes the receipt.
 */
#include "screens/cleanup/HistoryDetailPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/DateStyles.h"
#include "core/PathRules.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "screens/cleanup/CleanupReceiptsPresentation.h"

namespace dravik {
namespace {

// Only exactly 1 takes the singular, so 0 gives "0 items".
std::string plainItems(std::int64_t n) { return std::to_string(n) + (n == 1 ? " item" : " items"); }

// A partial receipt may still have items to put back, so it counts as restorable too.
bool isRestorable(const CleanupRecord& r) {
    return r.recoveryState == RecoveryState::available || r.recoveryState == RecoveryState::partial;
}

}  // namespace

// The cases run from the most to the least specific: a known amount first, then a final removal
// that left items behind, then removals known only by their date. With a date, 1.2 GB removed and
// 2 items left, the text is "1.2 GB permanently removed", the relative date, then ". 2 items still
// in Trash".
std::optional<std::string> permanentRemovalSummary(const CleanupRecord& r, Date now) {
    const auto n = static_cast<std::int64_t>(r.recoveryItems.size());
    const std::string items = plainItems(n);
    const bool removed = r.permanentlyRemovedItemCount > 0 || r.permanentlyRemovedBytes > 0;
    const std::string tail = n > 0 ? ". " + items + " still in Trash" : "";
    auto bytes = [&] { return SharedFormatters::shared().bytes(r.permanentlyRemovedBytes); };
    // Without a date only the counters can show that something was removed, so with both at zero
    // there is nothing to tell.
    if (!r.permanentlyRemovedAt) {
        if (!removed) return std::nullopt;
        return bytes() + " permanently removed" + tail;
    }
    const std::string when = relativeTessikDate(*r.permanentlyRemovedAt, now);
    if (removed) return bytes() + " permanently removed " + when + tail;
    if (n > 0 && r.finalRemovalRan) return "Final removal left " + items + " in Trash " + when;
    if (n > 0) return "Some items permanently removed " + when + ". " + items + " still in Trash";
    // With nothing left in Trash and every moved location restored, the date alone is no sign of a
    // loss: 5 moved and 5 restored gives no text, 5 moved and 3 restored goes on to the line
    // below.
    if (r.restoredItemCount >= r.movedLocationCount) return std::nullopt;
    return "Items permanently removed " + when;
}

std::string recoveryLabel(const CleanupRecord& r) {
    switch (r.recoveryState) {
        case RecoveryState::available: return "Available in Trash";
        case RecoveryState::restored: return "Restored to original locations";
        case RecoveryState::partial:
            if (r.restoredItemCount > 0) return "Partially restored";
            // Fewer recovery items than moved locations also means something has gone: 5 moved, 4
            // left and no removal counted still gives this label.
            if (r.permanentlyRemovedItemCount > 0 ||
                static_cast<std::int64_t>(r.recoveryItems.size()) < r.movedLocationCount)
                return "Some items no longer in Trash";
            return "Available in Trash";
        case RecoveryState::unavailable: return "No longer in Trash";
    }
    return "No longer in Trash";
}

std::vector<std::string> statusDetails(const CleanupRecord& r, Date now) {
    std::vector<std::string> lines;
    // A date without a restored item, or a count without a date, adds no line.
    if (r.restoredAt && r.restoredItemCount >= 1)
        lines.push_back(SharedFormatters::shared().bytes(r.restoredBytes) + " restored " +
                        relativeTessikDate(*r.restoredAt, now));
    if (auto removal = permanentRemovalSummary(r, now)) lines.push_back(*removal);
    return lines;
}

std::string summaryLine(const CleanupRecord& r, std::string_view locale) {
    std::string line = DateStyles::longDateAndShortTime(r.completedAt, locale);
    // The noun follows the moved locations, not the files inside them: one folder holding many
    // files is "1 item", and the file count goes to summaryHelp.
    line += " \u00B7 " + SharedFormatters::shared().count(r.movedLocationCount) +
            (r.movedLocationCount == 1 ? " item" : " items");
    if (!r.failures.empty()) line += " \u00B7 " + std::to_string(r.failures.size()) + " skipped";
    if (auto origin = originName(r.origin)) line += " \u00B7 " + *origin;
    return line;
}

HistoryDetailPresentation::HistoryDetailPresentation(const CleanupRecord& r, const HistoryDetailFlags& flags, Date now,
                                                     std::string_view locale) {
    title = SharedFormatters::shared().bytes(r.movedBytes) + " moved to Trash";
    summary = summaryLine(r, locale);
    summaryHelp = SharedFormatters::shared().count(r.movedItemCount) + " files in all";
    for (ScanCategory category : r.categories) chips.push_back({std::string(displayTitle(category)), std::string(displaySymbol(category))});
    if (!flags.connected)
        reconnect = Notice{"externaldrive.badge.exclamationmark",
                           "Reconnect " + (r.volumeName ? oneLine(*r.volumeName) : std::string("this disk")),
                           "This receipt is kept. Restore and Open Trash come back when the same disk is connected "
                           "again."};
    const ReceiptSummary facts = ReceiptSummary::of(r);
    statusSymbol = receiptStatusSymbol(facts);
    statusTint = receiptStatusTint(facts);
    // The qualifier is needed because inside the constructor the member of the same name hides the
    // free function; the next line needs it for the same reason.
    recoveryLabel = dravik::recoveryLabel(r);
    statusDetails = dravik::statusDetails(r, now);
    itemCount = r.recoveryItems.size();
    // Opening the Trash needs only the disk, so it stays enabled during a scan or another activity
    // that disables Restore.
    if (itemCount > 0) openTrash = Button{"Open Trash", "", flags.connected};
    const bool restorable = isRestorable(r);
    if (restorable)
        restore = Button{itemCount == 1 ? "Restore item" : "Restore all items", "arrow.uturn.backward", !flags.isBusy()};
    if (flags.isScanning && restorable) scanNote = kScanNote;
    itemsHeading = itemCount == 1 ? "1 item in Trash" : std::to_string(itemCount) + " items in Trash";
    auto list = [](std::string heading, const std::vector<CleanupFailure>& failures) {
        FailureList shown{std::move(heading), {}};
        shown.failures.reserve(failures.size());
        for (const CleanupFailure& f : failures) shown.failures.push_back({f.id, oneLine(f.displayName), repairedUTF8(f.reason)});
        return shown;
    };
    if (!r.failures.empty()) failureLists.push_back(list("Needs attention", r.failures));
    if (!r.recoveryFailures.empty()) failureLists.push_back(list("Recovery needs attention", r.recoveryFailures));
}

ReceiptItemRow HistoryDetailPresentation::row(const CleanupRecord& r, std::size_t index, const HistoryDetailFlags& flags,
                                              std::string_view home) {
    // at() throws std::out_of_range when the index is not below the number of recovery items.
    const RecoveryItem& item = r.recoveryItems.at(index);
    ReceiptItemRow row;
    row.name = oneLine(item.displayName);
    row.path = oneLine(PathRules::abbreviatingHome(item.originalPath, home));
    row.pathHelp = oneLine(item.originalPath);
    row.size = SharedFormatters::shared().bytes(item.size);
    // With a single item the panel's own "Restore item" button already does this, so the row
    // offers none.
    if (r.recoveryItems.size() >= 2)
        row.restore = ReceiptItemRow::Restore{!flags.isBusy(), "Put " + row.name + " back where it was", "Restore " + row.name};
    return row;
}

int HistoryDetailPresentation::chipColumns(double width, double spacing) {
    // Written as a negated test so that NaN also ends here, as do zero and negative widths, before
    // the cast to int.
    if (!(width > 0)) return 1;
    // The last column needs no spacing after it, hence the added spacing. For width 500 and
    // spacing 10 this is 510 / 165, rounded down to 3; a width of 100 gives 0, raised to 1.
    return std::max(1, static_cast<int>(std::floor((width + spacing) / (kChipMinimumWidth + spacing))));
}

}  // namespace dravik
