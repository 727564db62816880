/*
 * Builds what an item row of the sheet shows, and the extra height its open crate list takes.
 * present settles the row's state through rowState first, and the icon, colours, second line and
 * accessibility texts follow from that state. crateLines and expandedHeight both take crate names
 * from crateName, so the height worked out for an open row matches the lines it gets. The
 * functions depend only on their arguments and the shared formatters, so rows can be asked for in
 * any order.
 */
#include "screens/cleanup/CleanupSheetRows.h"

#include <algorithm>
#include <numbers>

#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "devtools/CargoBuildFolder.h"

namespace dravik {
namespace {

using Kind = CleanupSheetStage::Kind;
using State = CleanupSheetRowState;

// Removes the prefix wherever it occurs, so "incremental:foo" and "foo" become the same crate. The
// search resumes at the erased position because the rest of the text has moved down to it.
std::string crateName(const std::string& crate) {
    static constexpr std::string_view prefix = "incremental:";
    std::string name = crate;
    for (std::size_t at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at))
        name.erase(at, prefix.size());
    return name;
}

// Adds with saturation, so huge entry sizes stop at the limit instead of overflowing.
std::int64_t copyBytes(const BuildCopy& copy) {
    std::int64_t bytes = 0;
    for (const BuildCopy::Entry& entry : copy.entries) bytes = saturatingAdd(bytes, entry.bytes);
    return bytes;
}

}  // namespace

// Reads the lines in shown order, separated by commas, with the line for the remaining crates
// last. The separator depends on whether text is already there, so the result never starts with a
// comma.
std::string CrateLines::accessibilityLabel() const {
    std::string text;
    for (const CrateLine& line : lines) {
        if (!text.empty()) text += ", ";
        text += line.name + " " + line.countText + " " + line.bytesText;
    }
    if (more) text += (text.empty() ? "" : ", ") + *more;
    return text;
}

CrateLines crateLines(const std::vector<BuildCopy>& copies) {
    std::vector<CrateLine> groups;
    for (const BuildCopy& copy : copies) {
        std::string name = crateName(copy.crate);
        // Compares names before oneLine is applied; flattening happens later and only for display,
        // so it never merges two groups.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const CrateLine& l) { return l.name == name; });
        if (it == groups.end()) {
            groups.push_back(CrateLine{std::move(name), 0, 0, {}, {}});
            // push_back may move the vector's storage and invalidate `it`, so it is taken again
            // before the counts are added.
            it = groups.end() - 1;
        }
        it->count = saturatingAdd(it->count, 1);
        it->bytes = saturatingAdd(it->bytes, copyBytes(copy));
    }
    // Must be a stable sort: crates of equal size keep the order they first appeared in. It also
    // has to run before the cut below, which keeps the largest.
    std::stable_sort(groups.begin(), groups.end(), [](const CrateLine& a, const CrateLine& b) { return a.bytes > b.bytes; });
    CrateLines result;
    result.groupCount = groups.size();
    SharedFormatters& f = SharedFormatters::shared();
    for (std::size_t i = 0; i < groups.size() && i < CrateLines::kShownCrates; ++i) {
        // Moving a group out empties its strings but leaves the vector's size alone, so the count
        // of remaining crates below is still right.
        CrateLine line = std::move(groups[i]);
        line.name = oneLine(line.name);
        line.countText = f.count(line.count) + (line.count == 1 ? " copy" : " copies");
        line.bytesText = f.bytes(line.bytes);
        result.lines.push_back(std::move(line));
    }
    // Eight crates give six lines and "and 2 more crates"; six or fewer leave this empty.
    if (groups.size() > CrateLines::kShownCrates)
        result.more = "and " + f.count(static_cast<std::int64_t>(groups.size() - CrateLines::kShownCrates)) + " more crates";
    return result;
}

namespace CleanupSheetRows {

// Compares the names as stored, just as skipReason does, so a row found failed here gets its
// reason from the same receipt entry.
bool failed(const CleanupPlanItem& item, const CleanupRecord& record) {
    return std::any_of(record.failures.begin(), record.failures.end(),
                       [&](const CleanupFailure& f) { return f.displayName == item.displayName; });
}

// During the move the state comes from the item's position and the progress report; from then on
// it comes from the receipt, which the stage must carry because it is dereferenced unchecked.
State rowState(const CleanupPlanItem& item, std::size_t index, const CleanupSheetStage& stage) {
    switch (stage.kind()) {
    case Kind::review: return State::review;
    case Kind::moving: {
        const CleanupProgressState* p = stage.progress();
        // A missing report or a negative count is taken as 0, which makes the first row the one
        // that is moving.
        const std::int64_t completed = p ? std::max<std::int64_t>(0, p->completedPlanItems) : 0;
        // Capped before the cast, so an oversized index can't turn negative and pass for a
        // completed item.
        const auto i = static_cast<std::int64_t>(std::min<std::size_t>(index, INT64_MAX));
        // With two items completed, rows 0 and 1 are in Trash or skipped, row 2 is moving and row
        // 3 onwards waits. This depends on items being handled in plan order, with skipped ones
        // counted as completed.
        if (i < completed) return p->skippedPlanItemIDs.count(item.id) ? State::skipped : State::inTrash;
        return i == completed ? State::moving : State::waiting;
    }
    case Kind::undone: return failed(item, *stage.record()) ? State::skipped : State::putBack;
    case Kind::inTrash:
    case Kind::emptying:
    case Kind::deleting:
    case Kind::freed:
    case Kind::undoing: return failed(item, *stage.record()) ? State::skipped : State::inTrash;
    }
    return State::review;
}

// The first failure with the item's name supplies the reason. The general sentence at the end
// covers a stage without a receipt as well as a receipt that doesn't name the item.
std::string skipReason(const CleanupPlanItem& item, const CleanupSheetStage& stage) {
    if (const CleanupRecord* record = stage.record()) {
        for (const CleanupFailure& failure : record->failures)
            if (failure.displayName == item.displayName) return oneLine(failure.reason);
    }
    return "Stayed where it was";
}

std::string subtitle(const CleanupPlanItem& item, const std::string& home) {
    // Asks only whether a copy list is present, so an empty one still gets the build summary
    // rather than the path.
    if (item.selection && item.selection->copies) {
        return CargoBuildFolder::summary(*item.selection->copies) + " \u00B7 newest build of " +
               SharedFormatters::shared().count(item.selection->keptCrates) + " crates stays";
    }
    return oneLine(PathRules::abbreviatingHome(item.path, home));
}

std::string accessibilityValue(State state) {
    switch (state) {
    case State::review: return "";
    case State::waiting: return "Waiting";
    case State::moving: return "Moving";
    case State::inTrash: return "In Trash";
    case State::skipped: return "Skipped";
    case State::putBack: return "Put back";
    }
    return "";
}

CleanupSheetRow present(const CleanupPlan& plan, std::size_t index, const CleanupSheetStage& stage, bool expanded,
                        bool isUninstall, const std::string& home) {
    // at() throws for an index outside the plan, so a bad index never reads past the items.
    const CleanupPlanItem& item = plan.items.at(index);
    CleanupSheetRow row;
    row.state = rowState(item, index, stage);
    switch (row.state) {
    case State::review: row.iconSymbol = std::string(displaySymbol(item.category)); row.iconColor = TXColor::accentDeep; break;
    case State::waiting: row.iconSymbol = std::string(displaySymbol(item.category)); row.iconColor = TXColor::tertiary; break;
    // Leaves the symbol empty on purpose: spins() takes an empty symbol as the sign to show the
    // spinner.
    case State::moving: break;
    case State::inTrash: row.iconSymbol = "checkmark.circle.fill"; row.iconColor = TXColor::accent; break;
    case State::skipped: row.iconSymbol = "minus.circle.fill"; row.iconColor = TXColor::review; break;
    case State::putBack: row.iconSymbol = "arrow.uturn.backward.circle.fill"; row.iconColor = TXColor::secondary; break;
    }
    row.title = oneLine(item.displayName);
    row.titleColor = row.state == State::waiting ? TXColor::secondary : TXColor::text;
    // The badge is about a decision still to be made, so it goes away once the review stage is
    // over.
    row.reviewBadge = item.safety == SafetyLevel::review && !isUninstall && stage.kind() == Kind::review;
    if (row.state == State::skipped) {
        row.secondLine = skipReason(item, stage);
        row.secondLineColor = TXColor::review;
    } else {
        row.secondLine = subtitle(item, home);
        row.secondLineColor = TXColor::tertiary;
    }
    row.size = SharedFormatters::shared().bytes(item.expectedSize);
    row.struck = row.state == State::skipped;
    row.sizeColor = row.struck ? TXColor::tertiary : TXColor::secondary;
    row.toolTip = oneLine(item.path) + "\n" + oneLine(item.impact);
    // Put together from finished fields, so the title, badge, second line and size must be set
    // before this.
    row.accessibilityLabel = row.title + (row.reviewBadge ? std::string(", ") + CleanupSheetRow::kReviewBadge : "") +
                             ", " + row.secondLine + ", " + row.size;
    row.accessibilityValue = accessibilityValue(row.state);
    // An empty copy list gets no chevron, as there would be nothing to open.
    const bool hasCopies = item.selection && item.selection->copies && !item.selection->copies->empty();
    if (hasCopies) {
        // The chevron turns a quarter circle when open, and its label names what a press will do
        // next.
        row.chevron = CleanupSheetRow::Chevron{expanded, expanded ? "Hide the crates" : "Show the crates",
                                               expanded ? std::numbers::pi / 2 : 0.0};
    }
    // Built only for an open row, which spares closed rows the grouping and sorting.
    if (expanded && item.selection && item.selection->copies) row.crates = crateLines(*item.selection->copies);
    return row;
}

// Works out the height from the distinct crate names alone, without sizes or sorting. Three crates
// need 21 × 3 + 12 = 75 points; ten need 21 × 7 + 12 = 159, for six crates and the line that sums
// up the rest.
double expandedHeight(const CleanupPlanItem& item) {
    if (!item.selection || !item.selection->copies) return 0;
    std::vector<std::string> names;
    for (const BuildCopy& copy : *item.selection->copies) {
        std::string name = crateName(copy.crate);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        // One name beyond the shown limit already proves that the extra line is needed, and more
        // names wouldn't change the height.
        if (names.size() > CrateLines::kShownCrates) break;
    }
    // Without crates the bottom padding is dropped too, so such an item adds nothing.
    if (names.empty()) return 0;
    const double lines = static_cast<double>(std::min(names.size(), CrateLines::kShownCrates + 1));
    return CrateLines::kLineHeight * lines + CrateLines::kBottomPadding;
}

double expandedHeight(const CleanupPlan& plan, const std::set<Uuid>& expandedItems, bool expandAll) {
    // With nothing open the plan isn't walked at all, which keeps the common case cheap for long
    // plans.
    if (!expandAll && expandedItems.empty()) return 0;
    double height = 0;
    for (const CleanupPlanItem& item : plan.items)
        if (expandAll || expandedItems.count(item.id)) height += expandedHeight(item);
    return height;
}

}  // namespace CleanupSheetRows
}  // namespace dravik
