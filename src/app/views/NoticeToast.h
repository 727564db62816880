#pragma once

// The small dark capsule in which the main window shows the model's notice:
// "info.circle.fill" and the text, white on black at 0.82, with a soft
// shadow, wrapping rather than cutting a long text; one static text for
// assistive technologies. It sits 22 points above the bottom edge of its
// parent, centred, or 10 points above a bar along the page's bottom
// (BottomBars) that it would otherwise cover, and enters and leaves by moving from and to that edge
// with a fade of 0.2 seconds, ease-out; at once under reduce motion.
//
// Threads: main thread only.

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "design/views/DesignAccessibility.h"

class QGraphicsOpacityEffect;

namespace dravik {

class DesignLabel;

class NoticeToast : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    static constexpr int kBottomPadding = 22;
    static constexpr int kBarSpacing = 10;
    static constexpr int kMaximumTextWidth = 520;
    static constexpr int kAnimationMs = 200;

    explicit NoticeToast(QWidget* parent);

    // Shows `message`, replaces the one shown, or takes the toast away.
    void present(const std::optional<QString>& message);
    QString message() const;
    // Shown, or on its way in.
    bool isPresented() const { return m_presented; }
    // Whether the last coming or going moved and faded (else it was at once).
    bool lastChangeWasAnimated() const { return m_animated; }
    // How many times a new text was laid out.
    int layoutCount() const { return m_layouts; }
    // Follows the parent's size.
    void place();
    // The capsule itself, without the room for its shadow, in the parent's coordinates.
    QRect capsuleGeometry() const;

    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect finalGeometry() const;
    void applyProgress(double progress);

    DesignLabel* m_text;
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation m_motion;
    bool m_presented = false;
    bool m_animated = false;
    double m_progress = 0;
    int m_layouts = 0;
};

}  // namespace dravik
