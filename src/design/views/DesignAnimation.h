#pragma once

#include <QEasingCurve>

class QWidget;

namespace dravik {

// The design system's curves as Qt easing curves, and the reduce-motion
// rule for every animation of the design widgets.
namespace DesignAnimation {
QEasingCurve easeOut();
QEasingCurve spring();
int buttonDurationMs();
int springDurationMs();
// The standard ease-in-out curve, the cubic Bézier (0.42, 0), (0.58, 1).
QEasingCurve easeInOut();

// Eases `widget` from `fromHeight` to the height its layout asks for now,
// holding it at each step's height and letting go at the end; at once when
// its window is off screen, under reduce motion, or when nothing changes.
void easeHeight(QWidget* widget, int fromHeight, int durationMs);

// False under reduce motion and for a widget not on screen: the change
// then happens at once.
bool shouldAnimate(const QWidget* widget);
}  // namespace DesignAnimation

}  // namespace dravik
