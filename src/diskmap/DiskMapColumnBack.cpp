/*
 * Finds which column stands at the scroller's leading edge from the scroll offset.
 */
#include "diskmap/DiskMapColumnBack.h"

#include <cmath>

namespace dravik {

int DiskMapColumnBack::leadingColumn(double contentMinX, double columnWidth, int count) {
    if (count <= 0 || !(columnWidth > 0) || !std::isfinite(contentMinX) || !std::isfinite(columnWidth)) return 0;
    // Offset -450 at width 299 gives 450 / 300 = 1.5, hence column 2 if there is one.
    const double rounded = std::round(-contentMinX / (columnWidth + 1));  // halves away from zero
    if (!(rounded > 0)) return 0;
    return rounded >= count - 1 ? count - 1 : static_cast<int>(rounded);
}

}  // namespace dravik
