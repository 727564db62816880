#pragma once

#include <optional>
#include <string>

#include "core/DiskMapScanProgress.h"

namespace dravik {

// The progress row of a running storage-map scan.
struct MappingProgressLabelPresentation {
    enum class Indicator { spinner, determinate };
    Indicator indicator = Indicator::spinner;
    // The determinate indicator's value, within [0, 1].
    double fraction = 0;
    std::string text;
    // The whole percent shown, when a finite fraction below 0.995 is known.
    std::optional<int> percent;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    bool operator==(const MappingProgressLabelPresentation&) const = default;
};

// A fraction that is not a finite number counts as absent (the whole
// percent is undefined for it); finite ones are clamped to [0, 1].
MappingProgressLabelPresentation presentMappingProgress(const std::optional<DiskMapScanProgress>& progress,
                                                        const std::string& title);

}  // namespace dravik
