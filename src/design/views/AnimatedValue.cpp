/*
 * Moves a number from where it stands to a new target, storing every animation step and asking the
 * owner widget to repaint.
 */
#include "design/views/AnimatedValue.h"

#include <QWidget>

#include "design/views/DesignAnimation.h"

namespace dravik {

AnimatedValue::AnimatedValue(QWidget* owner, int durationMs, QEasingCurve curve, double initial)
    : m_owner(owner), m_value(initial), m_target(initial) {
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(curve);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        m_value = v.toDouble();
        m_owner->update();
    });
}

void AnimatedValue::setTarget(double target) {
    // Asking again for the current target must not restart the easing midway.
    if (target == m_target && (isRunning() || m_value == target)) return;
    m_target = target;
    m_animation.stop();
    if (!DesignAnimation::shouldAnimate(m_owner)) {
        m_value = target;
        m_owner->update();
        return;
    }
    // Starting from the value shown now avoids a jump: retargeted to 0 at 0.4, it eases back from
    // 0.4.
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.start();
}

void AnimatedValue::jumpTo(double value) {
    m_animation.stop();
    m_value = value;
    m_target = value;
    m_owner->update();
}

}  // namespace dravik
