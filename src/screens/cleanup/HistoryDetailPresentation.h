#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CleanupRecord.h"
#include "design/TXColor.h"
#include "model/CleanupActivity.h"
#include "platform/Date.h"

namespace dravik {

// The model's flags the receipt detail reads beside the receipt.
struct HistoryDetailFlags {
    bool connected = true;  // the receipt's volume is connected
    bool isScanning = false;
    CleanupActivity activity = CleanupActivity::idle;

    // Restores wait while the disk is away, a scan runs or another
    // cleanup-type activity does.
    bool isBusy() const { return !connected || isScanning || activity != CleanupActivity::idle; }
};

// What a permanent removal took from the receipt and what is left; none
// when nothing was removed. `now` dates the relative parts.
std::optional<std::string> permanentRemovalSummary(const CleanupRecord& record, Date now);
// The status panel's first line ("Available in Trash", …).
std::string recoveryLabel(const CleanupRecord& record);
// The status panel's detail lines: what was restored and when, then the
// permanent removal summary.
std::vector<std::string> statusDetails(const CleanupRecord& record, Date now);
// When, how many, how many skipped and from where, joined by " · ".
std::string summaryLine(const CleanupRecord& record, std::string_view locale = {});

// One item still in the Trash.
struct ReceiptItemRow {
    std::string name;      // one line, cut in the middle by the view
    std::string path;      // the home folder as "~"
    std::string pathHelp;  // the full path
    std::string size;
    struct Restore {
        bool enabled = false;
        std::string help;
        std::string accessibilityLabel;
        bool operator==(const Restore&) const = default;
    };
    std::optional<Restore> restore;  // only with two or more items
    bool operator==(const ReceiptItemRow&) const = default;
};

// The receipt detail: every text, what shows and what is enabled. Item
// rows are presented on demand (row()), so a receipt of thousands of items
// costs only the rows a view draws.
struct HistoryDetailPresentation {
    struct Chip {
        std::string title;
        std::string symbol;
        bool operator==(const Chip&) const = default;
    };
    struct Notice {
        std::string symbol;
        std::string title;
        std::string message;
        bool operator==(const Notice&) const = default;
    };
    struct Button {
        std::string title;
        std::string symbol;  // empty for none
        bool enabled = false;
        bool operator==(const Button&) const = default;
    };
    struct FailureList {
        std::string title;
        std::vector<CleanupFailure> failures;  // names and reasons one line each, as shown
        bool operator==(const FailureList&) const = default;
    };

    std::string title;  // "1.2 GB moved to Trash"
    std::string summary;
    std::string summaryHelp;  // "12,345 files in all"
    std::vector<Chip> chips;
    std::optional<Notice> reconnect;
    // Status panel.
    std::string statusSymbol;
    TXColor statusTint = TXColor::accentDeep;
    std::string recoveryLabel;
    std::vector<std::string> statusDetails;
    std::optional<Button> openTrash;
    std::optional<Button> restore;
    std::optional<std::string> scanNote;
    // Items in Trash.
    std::size_t itemCount = 0;
    std::string itemsHeading;
    std::vector<FailureList> failureLists;

    static constexpr double kChipMinimumWidth = 155;
    static constexpr const char* kScanNote = "Restore will be available when the current scan finishes.";

    HistoryDetailPresentation(const CleanupRecord& record, const HistoryDetailFlags& flags, Date now,
                              std::string_view locale = {});

    // Row `index` (< itemCount) of `record`'s items, as the detail of
    // `record` under `flags` shows it; `home` is the standardized home folder.
    static ReceiptItemRow row(const CleanupRecord& record, std::size_t index, const HistoryDetailFlags& flags,
                              std::string_view home);
    // How many chip columns fit `width` points with `spacing` between them.
    static int chipColumns(double width, double spacing);

    bool operator==(const HistoryDetailPresentation&) const = default;
};

}  // namespace dravik
