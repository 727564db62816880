#pragma once

#include <optional>
#include <string>

namespace dravik {

// A note that says why a review was opened: a symbol, a title and an
// optional detail line. Plain values; the design's view lays them out.
struct ReviewReasonNote {
    std::string systemImage;
    std::string title;
    std::optional<std::string> detail;

    bool operator==(const ReviewReasonNote&) const = default;
};

}  // namespace dravik
