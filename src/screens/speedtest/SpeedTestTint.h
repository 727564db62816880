#pragma once

#include "design/TXColor.h"

namespace dravik {

// A palette colour at an opacity, as the speed-test screens draw it
// ("primary at 0.08" is the text colour at 0.08).
struct SpeedTestTint {
    TXColor color = TXColor::text;
    double opacity = 1;
    bool operator==(const SpeedTestTint&) const = default;
};

}  // namespace dravik
