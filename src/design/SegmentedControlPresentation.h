#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/Appearance.h"
#include "design/Rgba.h"
#include "design/Shadow.h"
#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// One segment of a segmented control as it is drawn.
struct SegmentPresentation {
    std::string title;
    std::optional<std::string> symbol;
    bool selected = false;
    FontSpec font;
    TXColor foreground = TXColor::secondary;
    // What assistive technologies read and the tooltip shows in place of
    // the title; none: the title, and no tooltip.
    std::optional<std::string> accessibilityLabel = std::nullopt;
    bool operator==(const SegmentPresentation&) const = default;
};

struct SegmentedControlPresentation {
    std::vector<SegmentPresentation> segments;
    // The segment behind which the highlight sits; none when the selection
    // is a value no option has.
    std::optional<std::size_t> highlighted;
    bool operator==(const SegmentedControlPresentation&) const = default;
};

struct SegmentInput {
    std::string title;
    std::optional<std::string> symbol;
    std::optional<std::string> accessibilityLabel = std::nullopt;
};

// `selected` is the position of the option whose value equals the
// selection, if any.
SegmentedControlPresentation presentSegmentedControl(const std::vector<SegmentInput>& options,
                                                     std::optional<std::size_t> selected);

// The fixed look of the control: a soft capsule row with a raised
// highlight behind the selected segment.
struct SegmentedControlLook {
    double padding = 2;
    double spacing = 2;
    double cornerRadius = 9;
    Rgba background;
    double segmentPadding = 12;
    double segmentMinimumHeight = 26;
    double iconSpacing = 6;
    double highlightRadius = 7;
    Rgba highlight;
    Shadow highlightShadow;
};

SegmentedControlLook segmentedControlLook(Appearance appearance);

// The position of the first option equal to `selection`.
template <class Value>
std::optional<std::size_t> indexOfSelection(const std::vector<Value>& values, const std::optional<Value>& selection) {
    if (!selection) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == *selection) return i;
    }
    return std::nullopt;
}

}  // namespace dravik
