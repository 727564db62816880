#pragma once

#include <optional>
#include <string>

#include "core/CleanupRecord.h"
#include "model/CleanupActivity.h"

namespace dravik {

// The words and figures of the card over the window while a cleanup-type
// activity runs. Progress figures appear only while moving to the Trash.
struct CleanupActivityPresentation {
    std::string title;
    std::optional<std::string> note;
    std::optional<double> fraction;  // within [0, 1], never NaN
    std::optional<std::string> counts;
    std::optional<std::string> moved;
    std::optional<std::string> skipped;
    std::string button;

    CleanupActivityPresentation(CleanupActivity activity,
                                const std::optional<CleanupProgressState>& progress);

    bool operator==(const CleanupActivityPresentation&) const = default;
};

}  // namespace dravik
