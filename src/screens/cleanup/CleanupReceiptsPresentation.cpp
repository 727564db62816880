/*
 * Turns a cleanup record into the words, symbols and colours of the receipts page, and sends the
 * page's controls back to the model. A record is first reduced to a ReceiptSummary; the status
 * functions read nothing but that summary, and presentReceiptRow joins their results into one
 * comparable row. The current time is passed in, so a row depends on its arguments and the
 * formatters. In the other direction, perform turns an action into at most one command on the
 * port.
 */
#include "screens/cleanup/CleanupReceiptsPresentation.h"

#include "core/DateStyles.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "screens/cleanup/CleanupReceiptsPort.h"

namespace dravik {

// The values are matched to the fields by position, so this list must follow the declaration order
// in the header. Neighbours such as the two sizes, or the restored and removed counts, share a
// type, and swapping them would still compile.
ReceiptSummary ReceiptSummary::of(const CleanupRecord& r) {
    return {r.id,
            r.completedAt,
            r.origin,
            r.movedBytes,
            r.movedLocationCount,
            r.recoveryItems.size(),
            r.failures.size(),
            r.recoveryState,
            r.restoredItemCount,
            r.permanentlyRemovedItemCount};
}

// Only `partial` and `unavailable` look at the counts. For a partial receipt of 5 moved locations
// with nothing restored or removed, 3 recovery items give "Partly in Trash" and 5 give "In Trash";
// a single restored item gives "Partly restored" whatever the other counts are.
std::string receiptStatus(const ReceiptSummary& r) {
    switch (r.recoveryState) {
        case RecoveryState::available: return "In Trash";
        case RecoveryState::restored: return "Restored";
        case RecoveryState::partial:
            if (r.restoredItemCount > 0) return "Partly restored";
            if (r.permanentlyRemovedItemCount > 0) return "Partly in Trash";
            // The cast keeps the comparison signed; otherwise a negative location count would turn
            // into a huge unsigned number.
            if (static_cast<std::int64_t>(r.recoveryItemCount) < r.movedLocationCount) return "Partly in Trash";
            return "In Trash";
        case RecoveryState::unavailable:
            // Both conditions are needed: if some items were removed for good but recovery items
            // are still listed, the vaguer wording below is used.
            if (r.permanentlyRemovedItemCount > 0 && r.recoveryItemCount == 0) return "Deleted for good";
            return "No longer in Trash";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, the
    // compiler can warn when a new state is left out.
    return "No longer in Trash";
}

std::string receiptStatus(const CleanupRecord& record) { return receiptStatus(ReceiptSummary::of(record)); }

// Failures change the symbol only while the receipt is `available`. A restored receipt with 2
// failures keeps its arrow and shows the failures through the tint alone.
std::string receiptStatusSymbol(const ReceiptSummary& r) {
    switch (r.recoveryState) {
        case RecoveryState::available: return r.failureCount > 0 ? "exclamationmark.circle" : "trash";
        case RecoveryState::restored: return "arrow.uturn.backward";
        case RecoveryState::partial: return "exclamationmark.circle";
        case RecoveryState::unavailable: return "checkmark";
    }
    return "checkmark";
}

TXColor receiptStatusTint(const ReceiptSummary& r) {
    if (r.failureCount > 0) return TXColor::review;
    switch (r.recoveryState) {
        case RecoveryState::available:
        case RecoveryState::restored: return TXColor::accentDeep;
        case RecoveryState::partial: return TXColor::review;
        case RecoveryState::unavailable: return TXColor::secondary;
    }
    return TXColor::secondary;
}

// Testing `unavailable` first keeps the word muted even with failures: an unavailable receipt with
// 1 failure gets a secondary word beside a review-tinted symbol.
TXColor receiptStatusWordColor(const ReceiptSummary& r) {
    if (r.recoveryState == RecoveryState::unavailable) return TXColor::secondary;
    if (r.failureCount > 0 || r.recoveryState == RecoveryState::partial) return TXColor::review;
    return TXColor::accentDeep;
}

std::string receiptDay(Date date, Date now, std::string_view locale) {
    return DateStyles::isSameYear(date, now, locale) ? DateStyles::monthAndDay(date, locale)
                                                     : DateStyles::abbreviatedDate(date, locale);
}

std::optional<std::string> originName(CleanupOrigin origin) {
    switch (origin) {
        case CleanupOrigin::manual: return std::nullopt;
        case CleanupOrigin::makeRoom: return "Make Room";
        case CleanupOrigin::maintainMode: return "Maintain Mode";
        case CleanupOrigin::uninstall: return "Uninstall";
        case CleanupOrigin::containers: return "Containers & VMs";
    }
    return std::nullopt;
}

namespace {

// Must return a symbol only for origins that originName also names, because presentReceiptRow
// checks the symbol and then dereferences the name unchecked. Add a new origin to both switches.
std::optional<std::string> originSymbol(CleanupOrigin origin) {
    switch (origin) {
        case CleanupOrigin::manual: return std::nullopt;
        case CleanupOrigin::makeRoom: return "arrow.down.right.and.arrow.up.left";
        case CleanupOrigin::maintainMode: return "clock.badge.checkmark";
        case CleanupOrigin::uninstall: return "app.badge.checkmark";
        case CleanupOrigin::containers: return "shippingbox";
    }
    return std::nullopt;
}

}  // namespace

ReceiptRowPresentation presentReceiptRow(const ReceiptSummary& r, bool selected, Date now, std::string_view locale) {
    ReceiptRowPresentation row;
    row.statusSymbol = receiptStatusSymbol(r);
    row.statusTint = receiptStatusTint(r);
    row.day = receiptDay(r.completedAt, now, locale);
    // Only exactly 1 is singular, so zero reads "0 items".
    row.count = std::to_string(r.movedLocationCount) + (r.movedLocationCount == 1 ? " item" : " items");
    if (auto symbol = originSymbol(r.origin)) row.badge = ReceiptRowPresentation::Badge{*symbol, *originName(r.origin)};
    row.bytes = SharedFormatters::shared().bytes(r.movedBytes);
    row.status = receiptStatus(r);
    row.statusColor = receiptStatusWordColor(r);
    row.selected = selected;
    // Built from the fields set above, so `bytes` and `status` must be filled in before this line.
    row.accessibilityLabel = row.bytes + " moved, " + relativeTessikDate(r.completedAt, now) + ", " + row.status;
    return row;
}

std::string receiptPickerEntry(const ReceiptSummary& r, std::string_view locale) {
    return DateStyles::abbreviatedDateAndShortTime(r.completedAt, locale) + " \u00B7 " +
           SharedFormatters::shared().bytes(r.movedBytes) + " moved";
}

std::string CleanupReceiptsPage::emptyMessage(std::string_view volumeName) {
    return "After a cleanup, its moved items, skipped items, and recovery options appear here for " +
           oneLine(volumeName) + ".";
}

// Takes the page's action to the port. A missing record or id makes the action that needs it do
// nothing, so callers need not check first.
void perform(const CleanupReceiptsAction& action, const CleanupRecord* record, CleanupReceiptsPort& model) {
    using Kind = CleanupReceiptsAction::Kind;
    switch (action.kind) {
        case Kind::selectReceipt:
            // Choosing the receipt that is already selected makes no call, and an action without
            // an id leaves the selection alone instead of clearing it.
            if (action.id && model.selectedHistoryID() != action.id) model.setSelectedHistoryID(action.id);
            return;
        case Kind::openCleanup: model.setSection(AppSection::clean); return;
        case Kind::openTrash:
            if (record) model.openTrash(*record);
            return;
        case Kind::restoreAll:
            if (record) model.restore(*record, std::nullopt);
            return;
        case Kind::restoreItem:
            // The id check matters here: passing an empty id on to `restore` would ask for the
            // whole receipt, as restoreAll does above.
            if (record && action.id) model.restore(*record, action.id);
            return;
    }
}

}  // namespace dravik
