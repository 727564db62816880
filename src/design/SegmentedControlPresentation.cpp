/*
 * Turns options and a selected position into drawable segments, and separately gives the control's
 * colours for an appearance. The position is validated first, and every segment's styling then
 * follows from that one result.
 */
#include "design/SegmentedControlPresentation.h"

namespace dravik {

SegmentedControlPresentation presentSegmentedControl(const std::vector<SegmentInput>& options,
                                                     std::optional<std::size_t> selected) {
    SegmentedControlPresentation p;
    // A position past the end counts as no selection, so the highlight cannot point at a missing
    // segment.
    if (selected && *selected < options.size()) p.highlighted = selected;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // An empty optional equals no index, so without a selection every segment is medium and
        // secondary.
        const bool isSelected = p.highlighted == i;
        p.segments.push_back({options[i].title, options[i].symbol, isSelected,
                              FontSpec{13, isSelected ? FontWeight::semibold : FontWeight::medium},
                              isSelected ? TXColor::text : TXColor::secondary, options[i].accessibilityLabel});
    }
    return p;
}

SegmentedControlLook segmentedControlLook(Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    SegmentedControlLook look;
    look.background = resolve(SystemColor::label, appearance).opacity(dark ? 0.08 : 0.06);
    look.highlight = dark ? Rgba::white(0.14) : Rgba::white();
    look.highlightShadow = Shadow{Rgba::black(dark ? 0.30 : 0.10), 1.5, 0, 0.5};
    return look;
}

}  // namespace dravik
