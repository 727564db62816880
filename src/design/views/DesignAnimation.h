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

// False under reduce motion and for a widget not on screen: the change
// then happens at once.
bool shouldAnimate(const QWidget* widget);
}  // namespace DesignAnimation

}  // namespace dravik
