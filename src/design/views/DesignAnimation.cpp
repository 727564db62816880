#include "design/views/DesignAnimation.h"

#include <QWidget>

#include <cmath>

#include "design/Motion.h"
#include "design/views/DesignContext.h"

namespace dravik::DesignAnimation {
namespace {

qreal easeOutCurve(qreal progress) { return Motion::easeOut(progress); }

qreal springCurve(qreal progress) {
    if (progress >= 1) return 1;
    return Motion::spring(progress * Motion::springSettleDuration());
}

}  // namespace

QEasingCurve easeOut() {
    QEasingCurve curve;
    curve.setCustomType(easeOutCurve);
    return curve;
}

QEasingCurve spring() {
    QEasingCurve curve;
    curve.setCustomType(springCurve);
    return curve;
}

int buttonDurationMs() { return static_cast<int>(std::lround(Motion::buttonDuration * 1000)); }
int springDurationMs() { return static_cast<int>(std::lround(Motion::springSettleDuration() * 1000)); }

bool shouldAnimate(const QWidget* widget) {
    return widget && widget->isVisible() && !DesignContext::shared().accessibility().reduceMotion;
}

}  // namespace dravik::DesignAnimation
