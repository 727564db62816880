#pragma once

// The design's focus ring around whichever control the keyboard moved the
// focus to, in every window: one overlay per window paints it just outside
// the control, so controls need not paint it themselves. A control that
// paints its own ring sets the property kOwnRing; one with round corners
// gives their radius in kRadius (6 otherwise).
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>

#include <vector>

#include "design/views/DesignAccessibility.h"

namespace dravik {

class FocusRings final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOwnRing = "dravikOwnFocusRing";
    static constexpr const char* kRadius = "dravikFocusRingRadius";

    // Watches the application's focus from now on; idempotent.
    static void install();

private:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The layer over one window that draws the ring; made on the first
// keyboard focus in that window. Lets every mouse event through; a
// decoration for assistive technologies, which follow the focus themselves.
class FocusRingOverlay final : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit FocusRingOverlay(QWidget* window);

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

    // The control the ring goes around; none hides it.
    void setTarget(QWidget* target);
    QWidget* target() const { return m_target; }
    // Where the ring lies, in the overlay's coordinates; empty without one.
    QRectF ringRect() const;

    static FocusRingOverlay* of(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void unwatch();

    QPointer<QWidget> m_target;
    std::vector<QPointer<QWidget>> m_watched;  // the target and its ancestors
};

}  // namespace dravik
