#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "design/TXColor.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// A system symbol at a fixed size in a palette colour or a fixed one; a
// decoration for assistive technologies. Its size hint is the symbol's box;
// a caller may fix a larger box, the symbol stays centred.
class SymbolGlyph : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    SymbolGlyph(const QString& symbol, double size, TXColor color, QWidget* parent = nullptr);
    SymbolGlyph(const QString& symbol, double size, QColor color, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    // A fixed colour from now on, in place of the palette's.
    void setColor(const QColor& color);
    // A palette colour from now on, following the appearance.
    void setColor(TXColor color);
    TXColor colorToken() const { return m_token; }
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
    std::optional<QColor> m_fixed;
    TXColor m_token = TXColor::text;
};

}  // namespace dravik
