#pragma once

#include <QColor>
#include <QWidget>

#include "design/TXColor.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// The cleanup mark drawn as vector art in the largest square centred in the
// widget, in a palette colour. A decoration for assistive technologies.
class CleanupGlyph : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit CleanupGlyph(TXColor color = TXColor::accent, QWidget* parent = nullptr);
    void setColor(TXColor color);

    // Draws the glyph into `rect` (its largest centred square).
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color);

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TXColor m_color;
};

}  // namespace dravik
