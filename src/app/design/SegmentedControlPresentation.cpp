/*
 * Builds one segment per option and gives the selected one a heavier font and the stronger text
 * colour.
 */
#include "app/design/SegmentedControlPresentation.h"

namespace dravik {

SegmentedControlPresentation presentSegmentedControl(const std::vector<SegmentInput>& options,
                                                     std::optional<std::size_t> selected) {
    SegmentedControlPresentation p;
    // An index past the end counts as no selection: with three options, 3 highlights nothing.
    if (selected && *selected < options.size()) p.highlighted = selected;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // An empty optional equals no index, so without a selection every segment is plain.
        const bool isSelected = p.highlighted == i;
        p.segments.push_back({options[i].title, options[i].symbol, isSelected,
                              FontSpec{13, isSelected ? FontWeight::semibold : FontWeight::medium},
                              isSelected ? TXColor::text : TXColor::secondary});
    }
    return p;
}

}  // namespace dravik
