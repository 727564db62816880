/*
 * Turns one candidate and its plan state into the finished texts, symbols, colors and spoken
 * labels of a row. Being planned decides the checkbox and its wording, while being exactly `safe`
 * decides the colors and the badge, so the two vary independently. The time comes in as `now`,
 * which lets the caller give a whole list the same reference time.
 */
#include "screens/makeroom/MakeRoomItemRow.h"

#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "model/MakeRoomPolicy.h"

namespace dravik {

namespace {
// An item last changed at least thirty days ago reads as settled.
constexpr double kSettledAge = 2'592'000;
}  // namespace

MakeRoomItemRowPresentation presentMakeRoomItemRow(const ScanCandidate& c, bool isPlanned, bool isEnabled,
                                                   bool isLast, Date now) {
    MakeRoomItemRowPresentation r;
    const std::string name = oneLine(c.displayName);
    const bool safe = c.safety == SafetyLevel::safe;
    r.id = c.id;
    r.isPlanned = isPlanned;
    r.isEnabled = isEnabled;
    r.checkboxSymbol = isPlanned ? "checkmark.square.fill" : "square";
    r.checkboxColor = isPlanned ? TXColor::accentDeep : TXColor::secondary;
    r.checkboxTooltip = isPlanned ? "Take this out of the plan" : "Add this to the plan";
    r.checkboxAccessibilityLabel = isPlanned ? "Remove " + name + " from the plan" : "Add " + name + " to the plan";

    r.categorySymbol = std::string(displaySymbol(c.category));
    r.categoryColor = safe ? TXColor::accentDeep : TXColor::review;
    r.categoryFill = safe ? TXColor::accentSoft : TXColor::reviewSoft;

    r.name = name;
    const std::string impact = oneLine(c.impact);
    if (std::optional<std::string> age = MakeRoomPolicy::ageDescription(c, now)) {
        // The dereference relies on ageDescription giving no text for a candidate without
        // modifiedAt. An age of exactly 2,592,000 seconds (30 × 86,400) already counts as settled.
        const bool settled = now.timeIntervalSince(*c.modifiedAt) >= kSettledAge;
        r.detail = {{*age, settled ? TXColor::secondary : TXColor::review},
                    {"  ·  ", TXColor::tertiary},
                    {impact, TXColor::secondary}};
    } else {
        r.detail = {{impact, TXColor::secondary}};
    }
    r.pathTooltip = oneLine(c.redactedPath);
    // A safe item leaves the badge empty.
    if (!safe) r.badge = c.safety;
    r.size = SharedFormatters::shared().bytes(c.size);
    r.inspectAccessibilityLabel = "Inspect " + name;
    // Reads r.size, so it has to stay below the line that formats the size.
    r.accessibilityLabel = name + ", " + r.size + ", " + std::string(json::rawValue(c.safety)) + ", " +
                           (isPlanned ? "in the plan" : "not in the plan");
    r.highlightFill = safe ? TXColor::accentSoft : TXColor::reviewSoft;
    r.dividerBelow = !isLast;
    return r;
}

}  // namespace dravik
