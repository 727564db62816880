#pragma once

#include <QImage>
#include <QWidget>

#include "design/views/DesignAccessibility.h"

class QPainter;

namespace dravik {

// The application's icon at `size` points with a soft green shadow below
// it. The icon is the application's window icon; until the application
// sets one, a drawn stand-in (the cleanup glyph on a green tile). The
// widget keeps `shadowMargin()` free on every side for the shadow. A
// decoration for assistive technologies.
class TessikMark : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit TessikMark(double size, QWidget* parent = nullptr);
    static int shadowMargin() { return 10; }
    // The drawn icon, filling the square of side `side` at the painter's
    // origin; the installed icon files are rendered from it too.
    static void paintIcon(QPainter& painter, double side);

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage iconImage(int pixels) const;

    double m_size;
};

}  // namespace dravik
