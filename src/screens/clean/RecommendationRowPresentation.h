#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "design/TXColor.h"
#include "platform/Date.h"
#include "screens/clean/CleanupSectionKind.h"

namespace dravik {

// What one row of an open group shows for its candidate. Names, reasons and
// paths come as one line of plain text; the view elides them in the middle.
struct RecommendationRowPresentation {
    enum class Status { none, manageInContainers, badge };

    std::string checkboxSymbol;
    TXColor checkboxColor = TXColor::secondary;
    bool checkboxEnabled = true;
    std::string selectionAccessibilityLabel;

    std::string name;
    std::vector<TextRun> detail;

    Status status = Status::none;
    SafetyLevel badgeLevel = SafetyLevel::safe;  // with Status::badge
    std::string manageTitle;                     // with Status::manageInContainers
    std::string manageTooltip;

    std::string size;
    std::string items;

    std::string inspectAccessibilityLabel;
    std::string inspectTooltip;
    std::string accessibilityLabel;
};

struct RecommendationRowInputs {
    bool selected = false;
    bool showsLocation = false;
    Date now;
    // The person's home folder, standardized.
    std::string home;
};

RecommendationRowPresentation presentRecommendationRow(const ScanCandidate& candidate,
                                                       const RecommendationRowInputs& inputs);

}  // namespace dravik
