#include "core/SpeedParts.h"

#include <cmath>
#include <cstdio>

namespace dravik {

namespace {
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
}  // namespace

SpeedParts speedParts(double bytesPerSecond) {
    const double megabytes = std::isfinite(bytesPerSecond) ? bytesPerSecond / 1'000'000 : 0;
    if (megabytes >= 1'000) return {fixed(megabytes / 1'000, 1), "GB/s"};
    return {fixed(megabytes, megabytes < 10 ? 1 : 0), "MB/s"};
}

}  // namespace dravik
