#pragma once

#include <optional>
#include <string>

#include "design/Appearance.h"
#include "design/Rgba.h"
#include "design/Shadow.h"

namespace dravik {

// A note that says why a review was opened: a symbol, a title and an
// optional detail line. Plain values; the design's view lays them out.
struct ReviewReasonNote {
    std::string systemImage;
    std::string title;
    std::optional<std::string> detail;
    // Also the view's object name; empty: none.
    std::string accessibilityIdentifier;

    bool operator==(const ReviewReasonNote&) const = default;
};

// How the note is drawn in one appearance, in points.
struct ReviewReasonNoteLook {
    Rgba fill;
    Shadow shadow;
    Rgba border;  // drawn inside the edge
    double borderWidth = 1;
    double cornerRadius = 14;
    double horizontalInset = 16;
    double verticalInset = 14;
    double spacing = 12;      // between the symbol and the text
    double lineSpacing = 3;   // between the title and the detail
    double symbolSize = 15;
    double symbolDrop = 2;    // the symbol sits this far below the row's top

    bool operator==(const ReviewReasonNoteLook&) const = default;
};

ReviewReasonNoteLook reviewReasonNoteLook(Appearance appearance);

// The one element accessibility reads: the title, then the detail.
std::string accessibilityLabel(const ReviewReasonNote& note);

}  // namespace dravik
