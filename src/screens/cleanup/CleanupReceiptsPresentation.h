#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CleanupRecord.h"
#include "design/TXColor.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

class CleanupReceiptsPort;

// What the receipts page needs of one receipt to draw its row and status,
// copied so that the page can keep it while the model moves on.
struct ReceiptSummary {
    Uuid id;
    Date completedAt;
    CleanupOrigin origin = CleanupOrigin::manual;
    std::int64_t movedBytes = 0;
    std::int64_t movedLocationCount = 0;
    std::size_t recoveryItemCount = 0;
    std::size_t failureCount = 0;
    RecoveryState recoveryState = RecoveryState::unavailable;
    std::int64_t restoredItemCount = 0;
    std::int64_t permanentlyRemovedItemCount = 0;

    static ReceiptSummary of(const CleanupRecord& record);
    bool operator==(const ReceiptSummary&) const = default;
};

// The receipt's status word ("In Trash", "Partly restored", …).
std::string receiptStatus(const ReceiptSummary& receipt);
std::string receiptStatus(const CleanupRecord& record);
// The symbol and tint that stand for the receipt's state; the tint tests
// failures first, unlike the status word, which tests `unavailable` first.
std::string receiptStatusSymbol(const ReceiptSummary& receipt);
TXColor receiptStatusTint(const ReceiptSummary& receipt);
// The colour of the status word in a row.
TXColor receiptStatusWordColor(const ReceiptSummary& receipt);

// Day and abbreviated month for a date in the year of `now`, with the year
// otherwise; in the ICU locale `locale` (empty: the person's own).
std::string receiptDay(Date date, Date now, std::string_view locale = {});

// The origin's name ("Make Room"); none for a manual cleanup.
std::optional<std::string> originName(CleanupOrigin origin);

// One row of the receipts list.
struct ReceiptRowPresentation {
    struct Badge {
        std::string symbol;
        std::string help;  // also its accessibility label
        bool operator==(const Badge&) const = default;
    };
    std::string statusSymbol;
    TXColor statusTint = TXColor::accentDeep;
    std::string day;
    std::string count;  // "3 items"
    std::optional<Badge> badge;
    std::string bytes;
    std::string status;
    TXColor statusColor = TXColor::accentDeep;
    bool selected = false;  // drawn on accentSoft at 0.7
    std::string accessibilityLabel;
    bool operator==(const ReceiptRowPresentation&) const = default;
};
ReceiptRowPresentation presentReceiptRow(const ReceiptSummary& receipt, bool selected, Date now,
                                         std::string_view locale = {});

// One entry of the stacked layout's receipt picker:
// "Mar 4, 2026, 3:07 PM · 1.2 GB moved".
std::string receiptPickerEntry(const ReceiptSummary& receipt, std::string_view locale = {});

// The page's two layouts: list beside detail from 820 points on, picker
// above detail below that.
namespace CleanupReceiptsLayout {
inline constexpr double kWideFrom = 820;
inline constexpr double kListWidth = 330;
inline constexpr double kWideSpacing = 18;
inline constexpr double kStackedSpacing = 12;
inline bool isWide(double width) { return width >= kWideFrom; }
}  // namespace CleanupReceiptsLayout

// The page header and the empty state of a volume without receipts.
struct CleanupReceiptsPage {
    static constexpr const char* kTitle = "Cleanup Receipts";
    static constexpr const char* kSubtitle = "Put back anything you still need";
    static constexpr const char* kPickerLabel = "Cleanup receipt";
    static constexpr const char* kEmptySymbol = "clock.arrow.circlepath";
    static constexpr const char* kEmptyTitle = "No cleanup receipts yet";
    static constexpr const char* kEmptyAction = "Open Cleanup";
    static std::string emptyMessage(std::string_view volumeName);
};

// What the page's controls do, as one call each on the model.
struct CleanupReceiptsAction {
    enum class Kind { selectReceipt, openCleanup, openTrash, restoreAll, restoreItem };
    Kind kind;
    std::optional<Uuid> id;  // the receipt to select, or the item to restore
};
// `record` is the receipt on show (needed by the Trash and restore actions).
void perform(const CleanupReceiptsAction& action, const CleanupRecord* record, CleanupReceiptsPort& model);

}  // namespace dravik
