#pragma once

#include <QColor>

#include <optional>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"

namespace dravik {

// The title of a sheet or card: a text with the heading role that takes
// keyboard focus, so focus can move to it when the sheet shows.
class SheetHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    SheetHeading(const QString& text, const FontSpec& font, TXColor color, QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// A system symbol at a fixed size in a palette colour or a fixed one; a
// decoration for assistive technologies.
class SymbolGlyph : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    SymbolGlyph(const QString& symbol, double size, QColor color, QWidget* parent = nullptr);
    SymbolGlyph(const QString& symbol, double size, TXColor color, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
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
