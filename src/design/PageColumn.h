#pragma once

#include "design/Geometry.h"

namespace dravik {

// The content column of every page: at most 1180 points wide, centred, with
// 36 points on each side; the page frame adds 34 points above and 30 below.
namespace PageColumn {
inline constexpr double maximumWidth = 1180;
inline constexpr double sidePadding = 36;
inline constexpr double frameTop = 34;
inline constexpr double frameBottom = 30;

struct Span {
    double x = 0;
    double width = 0;
    bool operator==(const Span&) const = default;
};

// Where the content goes across `availableWidth`.
Span column(double availableWidth);
// The content rectangle of a framed page of the given size.
Rect frame(Size available);
}  // namespace PageColumn

}  // namespace dravik
