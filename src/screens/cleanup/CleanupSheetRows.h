#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/BuildCopy.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "design/TXColor.h"
#include "platform/Uuid.h"
#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik {

// What happened to one item of the plan so far.
enum class CleanupSheetRowState { review, waiting, moving, inTrash, skipped, putBack };

// One line of an open build-copy row: a crate, how many old copies of it go
// and their bytes.
struct CrateLine {
    std::string name;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::string countText;  // "1 copy", "3 copies"
    std::string bytesText;
    bool operator==(const CrateLine&) const = default;
};

// The crate list under an open build-copy row: the six largest crates and
// a line for the rest.
struct CrateLines {
    std::vector<CrateLine> lines;
    // "and 6 more crates", from seven crates on.
    std::optional<std::string> more;
    std::size_t groupCount = 0;

    std::size_t lineCount() const { return lines.size() + (more ? 1 : 0); }
    std::string accessibilityLabel() const;

    static constexpr double kLineHeight = 21;
    static constexpr double kBottomPadding = 12;
    static constexpr std::size_t kShownCrates = 6;
};

// Copies grouped by crate (an incremental copy joins its crate), largest
// first; equal sizes keep the order the crates first appear in.
CrateLines crateLines(const std::vector<BuildCopy>& copies);

// One row of the item list, presented on demand for its index.
struct CleanupSheetRow {
    struct Chevron {
        bool expanded = false;
        std::string accessibilityLabel;  // "Show the crates" / "Hide the crates"
        double angle = 0;                // radians, about its centre
    };

    CleanupSheetRowState state = CleanupSheetRowState::review;
    // The symbol of the status icon; empty while the row spins.
    std::string iconSymbol;
    TXColor iconColor = TXColor::accentDeep;
    std::string title;
    TXColor titleColor = TXColor::text;
    bool reviewBadge = false;
    std::string secondLine;
    TXColor secondLineColor = TXColor::tertiary;
    std::string size;
    TXColor sizeColor = TXColor::secondary;
    bool struck = false;
    std::string toolTip;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::optional<Chevron> chevron;
    // Only while the row is expanded.
    std::optional<CrateLines> crates;

    static constexpr const char* kReviewBadge = "Review first";
    bool spins() const { return iconSymbol.empty(); }
};

namespace CleanupSheetRows {
// The state of the item at `index` of the plan in `stage`.
CleanupSheetRowState rowState(const CleanupPlanItem& item, std::size_t index, const CleanupSheetStage& stage);
// Some failure of the receipt has the item's display name.
bool failed(const CleanupPlanItem& item, const CleanupRecord& record);
std::string skipReason(const CleanupPlanItem& item, const CleanupSheetStage& stage);
// The build copies' summary, or the path against the home folder.
std::string subtitle(const CleanupPlanItem& item, const std::string& home);
std::string accessibilityValue(CleanupSheetRowState state);
// The row of the item at `index`; `index` must be inside the plan.
CleanupSheetRow present(const CleanupPlan& plan, std::size_t index, const CleanupSheetStage& stage, bool expanded,
                        bool isUninstall, const std::string& home);

// The extra height the open crate lists need: 21 points per line and 12
// below, for each expanded item with crates.
double expandedHeight(const CleanupPlan& plan, const std::set<Uuid>& expandedItems, bool expandAll);
// The same for one item.
double expandedHeight(const CleanupPlanItem& item);
}  // namespace CleanupSheetRows

}  // namespace dravik
