#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "design/TXColor.h"
#include "platform/Date.h"
#include "screens/clean/CleanupSectionKind.h"

namespace dravik {

// What one plan row shows for its candidate. Whether it is highlighted
// follows the shared hover (MakeRoomHover::highlights), not this value, so
// a hover change rebuilds no row.
struct MakeRoomItemRowPresentation {
    Uuid id;
    bool isPlanned = false;
    bool isEnabled = true;  // the checkbox and Space; inspecting always works

    std::string checkboxSymbol;  // "checkmark.square.fill" or "square"
    TXColor checkboxColor = TXColor::secondary;
    std::string checkboxTooltip;
    std::string checkboxAccessibilityLabel;

    std::string categorySymbol;
    TXColor categoryColor = TXColor::accentDeep;
    TXColor categoryFill = TXColor::accentSoft;

    std::string name;
    std::vector<TextRun> detail;
    std::string pathTooltip;

    std::optional<SafetyLevel> badge;  // Review first and Protected items
    std::string size;

    std::string inspectSymbol = "info.circle";
    std::string inspectTooltip = "Why is this here?";
    std::string inspectAccessibilityLabel;
    std::string accessibilityLabel;

    TXColor highlightFill = TXColor::accentSoft;  // at opacity 0.6 while highlighted
    bool dividerBelow = false;  // every row but the last of its list

    bool operator==(const MakeRoomItemRowPresentation&) const = default;
};

MakeRoomItemRowPresentation presentMakeRoomItemRow(const ScanCandidate& candidate, bool isPlanned, bool isEnabled,
                                                   bool isLast, Date now);

}  // namespace dravik
