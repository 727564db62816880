/*
 * Turns one scan candidate into the texts, colours and flags of its row. Selection and
 * selectability decide the checkbox, the age and either the path or the reason form the detail,
 * and container storage or the safety level decides the status. The current time and the home
 * folder come from the caller.
 */
#include "screens/clean/RecommendationRowPresentation.h"

#include "core/PathRules.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "model/MakeRoomPolicy.h"

namespace dravik {

namespace {
// Thirty days: an age at least this old reads as settled, younger as recent.
constexpr double kSettledAge = 2'592'000;
}  // namespace

RecommendationRowPresentation presentRecommendationRow(const ScanCandidate& c, const RecommendationRowInputs& in) {
    RecommendationRowPresentation p;
    const bool selectable = c.isSelectable();
    const std::string name = oneLine(c.displayName);
    const std::string category(displayTitle(c.category));

    // A selected candidate shows the tick whatever its selectability; the lock appears only on an
    // unselected one that cannot be picked.
    p.checkboxSymbol = in.selected ? "checkmark.square.fill" : selectable ? "square" : "lock.square";
    p.checkboxColor = in.selected ? TXColor::accentDeep : TXColor::secondary;
    p.checkboxEnabled = selectable;
    p.selectionAccessibilityLabel = !selectable ? "Review-only " + name + " in " + category
                                    : in.selected ? "Remove " + name + " from cleanup, " + category
                                                  : "Add " + name + " to cleanup, " + category;
    p.name = name;

    const std::string base = in.showsLocation ? oneLine(PathRules::abbreviatingHome(c.path, in.home)) : oneLine(c.reason);
    // The dereference of modifiedAt below relies on ageDescription giving a value only when the
    // candidate has a modification date.
    if (std::optional<std::string> age = MakeRoomPolicy::ageDescription(c, in.now)) {
        // An age of exactly 2,592,000 seconds (30 × 86,400) already counts as settled and gets the
        // quiet colour; one second less gets the review colour.
        const bool settled = in.now.timeIntervalSince(*c.modifiedAt) >= kSettledAge;
        p.detail = {{*age, settled ? TXColor::secondary : TXColor::review}, {"  ·  " + base, TXColor::secondary}};
    } else {
        p.detail = {{base, TXColor::secondary}};
    }

    // Tested before the safety level, so container storage that cannot be selected gets the manage
    // link even where its level would give a badge. A safe candidate outside this case keeps
    // Status::none.
    if (!selectable && c.isContainerStorage()) {
        p.status = RecommendationRowPresentation::Status::manageInContainers;
        p.manageTitle = "Manage in Containers & VMs";
        p.manageTooltip =
            "Docker’s disk can’t go to Trash safely. Clear images, volumes and caches from Containers & VMs instead.";
    } else if (c.safety != SafetyLevel::safe) {
        p.status = RecommendationRowPresentation::Status::badge;
        p.badgeLevel = c.safety;
    }

    SharedFormatters& f = SharedFormatters::shared();
    p.size = f.bytes(c.size);
    p.items = std::to_string(c.itemCount) + (c.itemCount == 1 ? " item" : " items");
    p.inspectAccessibilityLabel = "Inspect " + name + " in " + category;
    p.inspectTooltip = "Why is this suggested?";
    // The reason is included even when the visible detail shows the location instead.
    p.accessibilityLabel = name + ", " + oneLine(c.reason) + ", " + std::string(rawValue(c.safety)) + ", " + p.size +
                           ", " + std::to_string(c.itemCount) + " items, recovery " + std::string(recoveryMethodTitle(c.recovery));
    return p;
}

}  // namespace dravik
