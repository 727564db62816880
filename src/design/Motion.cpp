#include "design/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik::Motion {

double easeOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Solve x(u) = t for the curve parameter u by bisection (x is monotonic),
    // then return y(u).
    const auto bezier = [](double p1, double p2, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    double lo = 0;
    double hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(0.0, 0.58, mid) < t ? lo : hi) = mid;
    }
    return bezier(0.0, 1.0, (lo + hi) / 2);
}

double spring(double seconds, double response, double damping) {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(damping, 0.0, 0.999);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

double springSettleDuration(double response, double damping) {
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(damping, 0.05, 0.999);
    // The envelope e^(-ζωt)·(1 + ζ/√(1-ζ²)) bounds the distance to the target.
    const double amplitude = 1 + zeta / std::sqrt(1 - zeta * zeta);
    return std::log(amplitude * 1000) / (zeta * omega);
}

}  // namespace dravik::Motion
