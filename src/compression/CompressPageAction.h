#pragma once

#include <optional>
#include <set>
#include <string>

#include "compression/CompressionRecords.h"

namespace dravik {

class CompressionModel;
class CompressPort;
class Workspace;

// The page's own state: which kind cards list every item, and the
// compressed folder the person asked to uncompress. Not stored anywhere.
struct CompressPageState {
    std::set<CompressionLocationKind> expandedKinds;
    std::optional<CompressionReceipt::Folder> uncompressTarget;
};

// What a control of the Compress page, its sheet or its alerts does.
enum class CompressPageActionKind {
    none,
    estimate,            // "Estimate savings", "Estimate again"
    stop,                // the header's "Stop"
    useStartupDisk,
    reviewAll,           // the summary's "Compress all…"
    reviewKind,          // a kind card's "Compress all N…"
    reviewItem,          // a row's "Compress…"; subject: the folder's path
    toggleKind,          // "Show all N" or "Show fewer"
    reveal,              // a row's reveal button; subject: the folder's path
    askUncompress,       // "Uncompress…"; subject: the folder's path
    confirmUncompress,
    cancelUncompress,
    confirmCompression,  // the sheet's confirming button; subject: the review's id
    closeReview,         // the sheet went away; subject: the review's id
    openFullDiskAccess,
    openAppManagement,
    dismissResult,
    revealKeptCopies,
    dismissKeptCopies,
    dismissError,  // subject: the error text the alert showed
};

struct CompressPageAction {
    CompressPageActionKind kind = CompressPageActionKind::none;
    CompressionLocationKind locationKind = CompressionLocationKind::applications;  // reviewKind, toggleKind
    // The folder path, review id or error text named above; empty otherwise.
    std::string subject;

    bool operator==(const CompressPageAction&) const = default;
};

// A button as the page shows it.
struct CompressButton {
    std::string title;
    std::string symbol;  // empty: none
    bool enabled = true;
    CompressPageAction action;
    std::string help;            // tooltip; empty: none
    std::string accessibleName;  // empty: the title

    static CompressButton make(std::string title, CompressPageAction action, bool enabled = true,
                               std::string symbol = {}) {
        CompressButton b;
        b.title = std::move(title);
        b.symbol = std::move(symbol);
        b.enabled = enabled;
        b.action = std::move(action);
        return b;
    }

    bool operator==(const CompressButton&) const = default;
};

// The App Management pane the access button opens when Full Disk Access is
// granted already.
inline constexpr const char* kAppManagementSettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles";

// Carries out `action` on the models; main thread. Estimating, compressing
// and uncompressing pass the host's excluded paths as they are now.
// Actions that name a review or an error the model no longer shows do
// nothing, so a late click never acts on what replaced it.
void perform(const CompressPageAction& action, CompressionModel& model, CompressPort& host, Workspace& workspace,
             CompressPageState& state);

// The folder an uncompression runs on, from a compressed folder's record:
// a stored kind text that names no kind is taken as a toolchain.
CompressionFolder uncompressFolder(const CompressionReceipt::Folder& folder);

}  // namespace dravik
