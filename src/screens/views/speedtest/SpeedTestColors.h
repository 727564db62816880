#pragma once

#include <QColor>

#include "design/Rgba.h"
#include "design/TXColor.h"
#include "screens/speedtest/SpeedTestTint.h"

namespace dravik {

// The speed-test widgets' colours, resolved for the current appearance
// when they paint: a palette token at an opacity, or a fixed colour.
QColor speedTestColor(TXColor token, double opacity = 1);
QColor speedTestColor(const SpeedTestTint& tint);
QColor speedTestColor(const Rgba& rgba, double opacity = 1);

}  // namespace dravik
