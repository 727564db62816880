/*
 * Fills a metric tile and joins label and value for accessibility.
 */
#include "design/MetricTilePresentation.h"

namespace dravik {

MetricTilePresentation presentMetricTile(std::string label, std::string value, std::string systemImage) {
    // Joined before the moves below empty its sources.
    std::string accessibility = label + ": " + value;
    return {std::move(label), std::move(value), std::move(systemImage), std::move(accessibility)};
}

}  // namespace dravik
