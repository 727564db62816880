/*
 * Wraps the Motion formulas as Qt easing curves and decides whether a widget may animate. Height
 * changes run in two stages: the old height is held at once, and the target is measured on a later
 * event loop turn before the animation starts.
 */
#include "design/views/DesignAnimation.h"

#include <QLayout>
#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

#include "design/Motion.h"
#include "design/views/DesignContext.h"

namespace dravik::DesignAnimation {
namespace {

qreal easeOutCurve(qreal progress) { return Motion::easeOut(progress); }

// Qt passes progress from 0 to 1 while the spring formula takes time, so progress is scaled by the
// settle duration. The end is pinned to exactly 1, so the animation lands on its target.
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

QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void easeHeight(QWidget* widget, int fromHeight, int durationMs) {
    // A widget just made is not shown yet; its window decides.
    if (!shouldAnimate(widget->window())) return;
    // Holds the old height until the target is known, so the new content does not show at full
    // size first.
    widget->setFixedHeight(fromHeight);
    auto* animation = new QVariantAnimation(widget);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easeInOut());
    animation->setStartValue(fromHeight);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget](const QVariant& height) { widget->setFixedHeight(height.toInt()); });
    // Undoes setFixedHeight, which pins both minimum and maximum; otherwise the layout could not
    // resize the widget afterwards.
    const auto letGo = [widget] {
        widget->setMinimumHeight(0);
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
    };
    QObject::connect(animation, &QVariantAnimation::finished, widget, letGo);
    // Children added with the change are shown on the next turn of the
    // event loop, and only then count in the layout: measure the target there.
    QTimer::singleShot(0, animation, [widget, animation, fromHeight, letGo] {
        // Releasing before measuring also means the early return below leaves the widget free.
        letGo();
        if (widget->layout()) widget->layout()->activate();
        const int target = widget->sizeHint().height();
        if (target == fromHeight) {
            // This animation never started, so DeleteWhenStopped would not free it.
            animation->deleteLater();
            return;
        }
        // Going from 40 to 120, the widget is pinned at 40 again, stepped up to 120, then released
        // by `finished`.
        widget->setFixedHeight(fromHeight);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

bool shouldAnimate(const QWidget* widget) {
    // A null widget counts as one that is not on screen.
    return widget && widget->isVisible() && !DesignContext::shared().accessibility().reduceMotion;
}

}  // namespace dravik::DesignAnimation
