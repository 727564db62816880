/*
 * Uses a linear animation as the clock of a spring, whose position is worked out from the elapsed
 * time.
 */
#include "screens/views/makeroom/MakeRoomMotion.h"

#include <cmath>

#include "design/Motion.h"

namespace dravik {

void makeRoomSpring(QVariantAnimation& animation, double response, double damping) {
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setEasingCurve(QEasingCurve::Linear);
    animation.setDuration(static_cast<int>(std::lround(Motion::springSettleDuration(response, damping) * 1000)));
}

double springProgress(const QVariantAnimation& animation, double response, double damping) {
    // A stopped or paused animation reads as arrived, so the last position is exactly 1.
    if (animation.state() != QAbstractAnimation::Running) return 1;
    const double seconds = animation.currentTime() / 1000.0;
    return Motion::spring(seconds, response, damping);
}

}  // namespace dravik
