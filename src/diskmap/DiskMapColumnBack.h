#pragma once

#include <functional>
#include <string>

namespace dravik {

// The back control of the browser's leading column: it names the column to
// its left and scrolls back to it.
struct DiskMapColumnBack {
    std::string parentName;
    std::function<void()> action;

    // The column at the leading edge for a column stack whose left edge lies
    // at `contentMinX` in the scroller (0 or less when scrolled right): each
    // column takes its width plus a 1-point divider; halves round away from
    // zero; within 0 ... count - 1. A count or width of 0 or less, or a
    // non-finite input, gives 0.
    static int leadingColumn(double contentMinX, double columnWidth, int count);
};

}  // namespace dravik
