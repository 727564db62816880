#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "model/ScanSelectionPolicy.h"
#include "platform/Date.h"
#include "storage/DiskRunway.h"

namespace dravik {

// The values of the model the selection bar reads, copied.
struct CleanupListBarInputs {
    // The Clean page's rule (`always`) or the rule for other pages, already decided.
    bool shows = false;
    std::vector<ScanCandidate> selectedCandidates;
    std::int64_t selectedSize = 0;
    bool isScanning = false;
    bool isMeasuringPicks = false;
    std::optional<DiskRunway> runway;
    std::set<std::string> keptPaths;
    ScanSelectionPolicy::ExclusionTest isExcluded;
    Date now;
};

struct CleanupListBarPresentation {
    bool visible = false;
    std::string title;
    std::string detail;
    // "Remove all" and "Review cleanup" show only with something selected.
    bool showsButtons = false;
    bool reviewEnabled = false;
    std::string removeAllTitle = "Remove all";
    std::string removeAllTooltip = "Take everything out of cleanup";
    std::string reviewTitle = "Review cleanup";
    std::string reviewSymbol = "arrow.right";
    std::string reviewTooltip = "See every item before anything moves to Trash (Ctrl+Return)";
    std::string accessibilityLabel = "Cleanup";
};

CleanupListBarPresentation presentCleanupListBar(const CleanupListBarInputs& inputs);

}  // namespace dravik
