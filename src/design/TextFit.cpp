/*
 * Decides how far one line of text shrinks to fit a width, and which of several layouts fits.
 */
#include "design/TextFit.h"

#include <algorithm>

namespace dravik {

TextFit fitText(double naturalWidth, double availableWidth, double minimumScale) {
    if (naturalWidth <= availableWidth || naturalWidth <= 0) return {1, false};
    // Natural 200 in 150 with minimum 0.8: the ratio 0.75 is raised to 0.8, and 160 still
    // overflows, so the text is cut.
    const double scale = std::max(minimumScale, availableWidth / naturalWidth);
    return {scale, naturalWidth * scale > availableWidth};
}

std::size_t firstFit(std::span<const double> widths, double availableWidth) {
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] <= availableWidth) return i;
    }
    // With no widths the result is 0, which indexes nothing.
    return widths.empty() ? 0 : widths.size() - 1;
}

}  // namespace dravik
