/*
 * Centres a width-limited column and insets it vertically for a page frame, with negative sizes
 * cut to zero.
 */
#include "design/PageColumn.h"

#include <algorithm>

namespace dravik::PageColumn {

Span column(double availableWidth) {
    const double inner = std::max(0.0, availableWidth - 2 * sidePadding);
    // For 1400 available, inner is 1328, the width 1180 and x 110.
    const double width = std::min(maximumWidth, inner);
    return {std::max(0.0, (availableWidth - width) / 2), width};
}

Rect frame(Size available) {
    const Span span = column(available.width);
    return {span.x, frameTop, span.width, std::max(0.0, available.height - frameTop - frameBottom)};
}

}  // namespace dravik::PageColumn
