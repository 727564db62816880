#pragma once

namespace dravik {

// Timing curves of the design system's animations. Every one of them is
// skipped when reduce motion is on.
namespace Motion {
// Hover and press changes of buttons: ease-out over 0.12 seconds.
inline constexpr double buttonDuration = 0.12;
// The sliding highlight of a segmented control: a spring with a response of
// 0.22 seconds and a damping fraction of 0.85.
inline constexpr double springResponse = 0.22;
inline constexpr double springDamping = 0.85;

// The eased progress (0 to 1) of the standard ease-out curve, the cubic
// Bézier (0, 0), (0.58, 1), (1, 1), at linear progress t.
double easeOut(double t);

// Position of a spring released from 0 towards 1 after `seconds`.
double spring(double seconds, double response = springResponse, double damping = springDamping);
// How long the spring takes to come within 0.1 % of its target for good.
double springSettleDuration(double response = springResponse, double damping = springDamping);
}  // namespace Motion

}  // namespace dravik
