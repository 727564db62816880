/*
 * Resolves colours against the shared appearance at the moment of the call; the token and tint
 * overloads end in the Rgba one, which applies the opacity.
 */
#include "screens/views/speedtest/SpeedTestColors.h"

#include "design/views/DesignContext.h"

namespace dravik {

QColor speedTestColor(TXColor token, double opacity) {
    return speedTestColor(resolve(token, DesignContext::shared().appearance()), opacity);
}

QColor speedTestColor(const SpeedTestTint& tint) { return speedTestColor(tint.color, tint.opacity); }

QColor speedTestColor(const Rgba& rgba, double opacity) { return DesignContext::toQColor(rgba.opacity(opacity)); }

}  // namespace dravik
