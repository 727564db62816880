#pragma once

// What the Compress page shows: the header with its status, the cards in
// their order and the dialogs, derived from the compression model, the
// central model's few values and the page's own state. Qt-free; the page
// in views/ lays it out and turns its controls into perform() calls.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compression/CompressPageAction.h"
#include "compression/CompressionRecords.h"
#include "compression/CompressionReviewPresentation.h"
#include "design/TXColor.h"
#include "platform/Date.h"

namespace dravik {

class CompressionModel;
class CompressPort;

// Everything the page reads at one draw. The large values point into the
// compression model (valid for one present() call; null: none).
struct CompressPageInputs {
    bool available = true;  // the store can hold compressed files here
    bool startupVolumeSelected = true;
    bool canChangeVolume = true;
    CompressionPhase phase = CompressionPhase::idle;
    const CompressionEstimate* estimate = nullptr;
    const std::vector<CompressionRunItem>* running = nullptr;
    const CompressionReceipt* latestResult = nullptr;
    const std::vector<std::string>* keptCopies = nullptr;
    const CompressionCompressedFolders* compressedFolders = nullptr;
    const CompressionReview* review = nullptr;
    const std::string* error = nullptr;
    std::optional<bool> fullDiskAccess;
    // The model's compressible items; read only while the phase is idle,
    // the one phase that offers them.
    std::vector<CompressionEstimateItem> compressible;
    std::string home;
    Date now;
    CompressPageState state;

    static CompressPageInputs read(const CompressionModel& model, const CompressPort& host,
                                   const CompressPageState& state);
};

// The header's trailing status.
struct CompressHeaderStatus {
    enum class Kind { none, working, idle };  // working: a spinner, the text and Stop
    Kind kind = Kind::none;
    std::string text;
    CompressButton button;

    bool operator==(const CompressHeaderStatus&) const = default;
};

struct CompressProgress {
    double value = 0;
    double total = 1;
    std::string accessibleName;
    std::string valueText;  // "3 of 7"

    bool operator==(const CompressProgress&) const = default;
};

struct CompressIntroductionCard {
    std::string headline = "See what you could save";
    std::string subtitle = "Apps and developer tools shrink where they are and open as before.";
    CompressionComparisonPresentation comparison;
    std::string note =
        "Estimating compresses a sample of each file the way the file system does. Nothing changes until you review and confirm.";
    CompressButton estimate;

    bool operator==(const CompressIntroductionCard&) const = default;
};

struct CompressCheckedKind {
    CompressionLocationKind kind = CompressionLocationKind::applications;
    std::string symbol;
    std::string title;

    bool operator==(const CompressCheckedKind&) const = default;
};

struct CompressCheckedKindsCard {
    std::string title = "What gets checked";
    std::string note = "Never Desktop, Documents, Downloads, Pictures, Movies or Music.";
    std::vector<CompressCheckedKind> kinds;

    bool operator==(const CompressCheckedKindsCard&) const = default;
};

struct CompressSummaryCard {
    std::string headline;
    std::string detail;
    std::optional<CompressionComparisonPresentation> comparison;
    std::optional<CompressProgress> progress;
    std::string note =
        "An estimate from compressing a sample of each file the way the file system does. Nothing changes until you review and "
        "confirm. Updating or reinstalling expands files again.";
    std::optional<CompressButton> compressAll;

    bool operator==(const CompressSummaryCard&) const = default;
};

struct CompressKindCard {
    CompressionLocationKind kind = CompressionLocationKind::applications;
    std::string symbol;
    std::string title;
    std::string description;
    std::string total;
    TXColor totalColor = TXColor::text;
    std::optional<std::string> measured;  // "saved from …"
    std::optional<CompressButton> compressAll;
    std::vector<CompressionItemRowPresentation> rows;  // the shown items
    std::optional<CompressButton> footer;             // "Show all N", "Show fewer"

    bool operator==(const CompressKindCard&) const = default;
};

struct CompressProtectedApps {
    std::string text;
    CompressButton access;

    bool operator==(const CompressProtectedApps&) const = default;
};

struct CompressNotCountedCard {
    std::string title = "Not counted";
    std::vector<std::string> lines;
    std::optional<CompressProtectedApps> protectedApps;

    bool operator==(const CompressNotCountedCard&) const = default;
};

struct CompressRunProgressCard {
    std::string title;
    std::optional<std::string> savedSoFar;
    CompressProgress progress;
    std::string note =
        "Each file is written again compressed, checked, then swapped in. Stopping leaves every file complete.";

    bool operator==(const CompressRunProgressCard&) const = default;
};

struct CompressResultCard {
    bool success = false;
    std::string symbol;
    TXColor symbolColor = TXColor::review;
    std::string title;
    std::vector<std::string> lines;
    std::optional<CompressButton> access;
    CompressButton done;

    bool operator==(const CompressResultCard&) const = default;
};

struct CompressKeptCopiesCard {
    std::string symbol = "doc.on.doc";
    std::string title;
    std::string message;
    CompressButton reveal;
    CompressButton done;

    bool operator==(const CompressKeptCopiesCard&) const = default;
};

struct CompressedFolderRowPresentation {
    std::string path;  // the row's identity and the icon's file
    CompressFolderLabel label;
    std::string saved;
    CompressButton uncompress;

    bool operator==(const CompressedFolderRowPresentation&) const = default;
};

struct CompressedFoldersCard {
    std::string title = "Compressed by Dravik";
    std::string subtitle = "Uncompress a folder to write its files out in full again.";
    std::string total;
    std::vector<CompressedFolderRowPresentation> rows;

    bool operator==(const CompressedFoldersCard&) const = default;
};

// The "startup disk only" state and the state of a system that cannot compress.
struct CompressEmptyState {
    enum class Kind { startupOnly, unavailable };
    Kind kind = Kind::startupOnly;
    std::string symbol;
    std::string title;
    std::string message;
    std::optional<CompressButton> action;

    bool operator==(const CompressEmptyState&) const = default;
};

using CompressPageCard =
    std::variant<CompressIntroductionCard, CompressCheckedKindsCard, CompressSummaryCard, CompressKindCard,
                 CompressNotCountedCard, CompressRunProgressCard, CompressResultCard, CompressKeptCopiesCard,
                 CompressedFoldersCard, CompressEmptyState>;

// Which card it is: its alternative, and its kind for a kind card. The page
// keeps one widget per identity.
struct CompressCardID {
    std::size_t alternative = 0;
    int detail = 0;

    auto operator<=>(const CompressCardID&) const = default;
};
CompressCardID compressCardID(const CompressPageCard& card);

struct CompressAlertButton {
    enum class Role { normal, cancel };
    std::string title;
    Role role = Role::normal;
    CompressPageAction action;

    bool operator==(const CompressAlertButton&) const = default;
};

struct CompressAlert {
    std::string title;
    std::string message;
    std::vector<CompressAlertButton> buttons;

    bool operator==(const CompressAlert&) const = default;
};

struct CompressPagePresentation {
    std::string title = "Compress";
    std::string subtitle = "Save space without deleting anything";
    CompressHeaderStatus status;
    std::vector<CompressPageCard> cards;
    // The review to confirm, with the id of the review it shows.
    std::optional<CompressionReviewSheetPresentation> reviewSheet;
    std::string reviewID;
    std::optional<CompressAlert> uncompressConfirmation;
    std::optional<CompressAlert> errorAlert;

    // The card of that alternative, and kind for a kind card; null when not shown.
    template <class Card>
    const Card* card(std::optional<CompressionLocationKind> kind = std::nullopt) const {
        for (const auto& c : cards) {
            const Card* found = std::get_if<Card>(&c);
            if (!found) continue;
            if constexpr (std::is_same_v<Card, CompressKindCard>) {
                if (kind && found->kind != *kind) continue;
            }
            return found;
        }
        return nullptr;
    }
};

CompressPagePresentation present(const CompressPageInputs& inputs);

// Single texts of the page, for the cards and for tests.
std::string compressProgressText(const CompressPageInputs& inputs);
std::string compressHeadline(const CompressionEstimate& estimate, CompressionPhase phase);
std::string compressHeadlineDetail(const CompressionEstimate& estimate, CompressionPhase phase);
// `measured`: every item of the kind has finished.
std::string compressKindTotal(std::int64_t saved, bool measured, const std::vector<const CompressionEstimateItem*>& items,
                              const CompressionCompressedFolders& compressedFolders);
std::vector<std::string> compressNotCountedLines(const CompressionEstimate& estimate);
std::string compressResultTitle(const CompressionReceipt& receipt);
std::vector<std::string> compressResultLines(const CompressionReceipt& receipt, std::optional<bool> fullDiskAccess);
CompressAlert uncompressConfirmation(const std::optional<CompressionReceipt::Folder>& target);

// How many columns of at least `minimum` points, `spacing` apart, fit
// `width`; at least one.
int compressGridColumns(double width, double minimum, double spacing);

// The title, symbol and description of a kind.
struct CompressKindText {
    std::string_view title;
    std::string_view symbol;
    std::string_view description;
};
CompressKindText compressKindText(CompressionLocationKind kind);

}  // namespace dravik
