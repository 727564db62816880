#pragma once

#include "design/Rgba.h"

namespace dravik {

// A painted drop shadow: colour, blur radius and offset in points (y down).
struct Shadow {
    Rgba color;
    double radius = 0;
    double dx = 0;
    double dy = 0;
    bool operator==(const Shadow&) const = default;
};

}  // namespace dravik
