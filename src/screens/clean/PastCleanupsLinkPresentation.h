#pragma once

#include <string>
#include <vector>

#include "core/CleanupRecord.h"

namespace dravik {

// The one-line panel that leads to the receipts of the selected volume.
struct PastCleanupsLinkPresentation {
    std::string title = "Past cleanups";
    std::string detail;
    std::string tooltip = "Open past cleanups in History";
    std::string chevron = "chevron.right";
};

// `receipts`: the selected volume's receipts.
PastCleanupsLinkPresentation presentPastCleanupsLink(const std::vector<CleanupRecord>& receipts);

}  // namespace dravik
