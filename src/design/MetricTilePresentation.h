#pragma once

#include <optional>
#include <string>

namespace dravik {

// One number with its label.
struct MetricTilePresentation {
    std::string label;
    std::string value;
    std::string symbol;
    // The tile is one accessibility element: "<label>: <value>".
    std::string accessibilityLabel;
    bool operator==(const MetricTilePresentation&) const = default;
};

MetricTilePresentation presentMetricTile(std::string label, std::string value, std::string systemImage);

}  // namespace dravik
