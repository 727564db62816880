#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

class QWidget;

namespace dravik {

// A number that eases towards its target and repaints its owner on every
// step; it jumps when the owner is hidden or reduce motion is on. Owned by
// the widget it repaints.
class AnimatedValue {
public:
    AnimatedValue(QWidget* owner, int durationMs, QEasingCurve curve, double initial = 0);

    double value() const { return m_value; }
    double target() const { return m_target; }
    void setTarget(double target);
    // Stops any motion and takes `value` at once.
    void jumpTo(double value);
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }

private:
    QWidget* m_owner;
    QVariantAnimation m_animation;
    double m_value;
    double m_target;
};

}  // namespace dravik
