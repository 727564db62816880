/*
 * Builds the texts and indicator of a scan's progress row. An activity line is prepared first and
 * serves when no usable fraction is known; otherwise the clamped fraction gives a percentage, or a
 * closing message near the end.
 */
#include "design/MappingProgressLabelPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/SharedFormatters.h"

namespace dravik {

MappingProgressLabelPresentation presentMappingProgress(const std::optional<DiskMapScanProgress>& progress,
                                                        const std::string& title) {
    using Indicator = MappingProgressLabelPresentation::Indicator;
    const std::string name = progress && progress->pass == 2 ? "Recounting shared files" : title;
    std::string activity = title + "…";
    // Until a folder total is known, the line stays the plain title with an ellipsis, even in pass
    // 2.
    if (progress && progress->totalFolders >= 1) {
        activity = name + " · " + SharedFormatters::shared().bytes(progress->bytesFound) + " found · " +
                   std::to_string(progress->finishedFolders) + " of " + std::to_string(progress->totalFolders) +
                   " folders";
    }

    MappingProgressLabelPresentation p;
    p.accessibilityLabel = title;
    // Rejecting NaN here matters, since clamping would not remove it and converting it to int is
    // undefined.
    const bool known = progress && progress->fraction && std::isfinite(*progress->fraction);
    if (!known) {
        p.indicator = Indicator::spinner;
        p.text = activity;
        p.accessibilityValue = activity;
        return p;
    }
    const double fraction = std::clamp(*progress->fraction, 0.0, 1.0);
    // Rounded down, so 0.994 shows 99%.
    const int percent = static_cast<int>(std::floor(fraction * 100));
    p.accessibilityValue = std::to_string(percent) + " percent";
    if (fraction < 0.995) {
        p.indicator = Indicator::determinate;
        p.fraction = fraction;
        p.percent = percent;
        p.text = name + "… " + std::to_string(percent) + "%";
    } else {
        // From 0.995 on, the percent stays unset, while the accessibility value still says 99 or
        // 100 percent.
        p.indicator = Indicator::spinner;
        p.text = "Finishing up…";
    }
    return p;
}

}  // namespace dravik
