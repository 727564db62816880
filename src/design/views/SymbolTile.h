#pragma once

#include <QWidget>

#include <optional>

#include "design/TXColor.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// A symbol centred on a rounded square of its own colour at low opacity
// (or of a separate fill token): the lead of empty states, notices and
// tiles. A decoration for assistive technologies.
class SymbolTile : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    struct Style {
        double side = 36;
        double cornerRadius = 10;
        double symbolSize = 19;
        TXColor tint = TXColor::accent;
        // The square's fill: `tint` at `fillOpacity`, or `fill` when set.
        double fillOpacity = 0.12;
        std::optional<TXColor> fill;
    };

    SymbolTile(const QString& symbol, const Style& style, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setTint(TXColor tint);

    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const Style& style);

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Style m_style;
};

}  // namespace dravik
