#pragma once

#include <QVariantAnimation>

namespace dravik {

// Drives `animation` (0 to 1, linear) so that its value follows a spring of
// the given response and damping; the caller reads springProgress() on
// each step. The duration is how long the spring takes to settle.
void makeRoomSpring(QVariantAnimation& animation, double response, double damping);
// The spring's position for an animation set up by makeRoomSpring.
double springProgress(const QVariantAnimation& animation, double response, double damping);

}  // namespace dravik
