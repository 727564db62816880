#pragma once

#include <QWidget>

#include "design/TXColor.h"
#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// A text that wraps over as many lines as it needs and never truncates:
// at word boundaries where it can, inside a word where one is wider than
// the line (a 300-character volume name in a blocker must not widen the
// page). Plain text; assistive technologies read it as static text.
class SpeedTestDetailText : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    SpeedTestDetailText(const FontSpec& font, TXColor color, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColor(TXColor color);
    // The number of lines it takes at its width.
    int lineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FontSpec m_font;
    TXColor m_color;
    QString m_text;
};

}  // namespace dravik
