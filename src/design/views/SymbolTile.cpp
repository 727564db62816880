/*
 * Paints a symbol on a rounded square, both coloured from one Style. The static paint() does the
 * work from its arguments alone, so other painting code can use it without a widget; paintEvent()
 * passes it the stored symbol and style.
 */
#include "design/views/SymbolTile.h"

#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

SymbolTile::SymbolTile(const QString& symbol, const Style& style, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_style(style) {
    const int side = static_cast<int>(std::ceil(style.side));
    setFixedSize(side, side);
    DesignContext::repaintOnChange(this);
}

void SymbolTile::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

// Recolours the symbol, and the square as well unless the style has a fill of its own.
void SymbolTile::setTint(TXColor tint) {
    m_style.tint = tint;
    update();
}

void SymbolTile::paint(QPainter& painter, const QRectF& rect, const QString& symbol, const Style& style) {
    const DesignContext& context = DesignContext::shared();
    QColor fill = style.fill ? context.color(*style.fill) : context.color(style.tint);
    // The opacity multiplies the token's own alpha: 0.12 on a tint of alpha 0.5 gives 0.06. A
    // separate fill keeps its alpha.
    if (!style.fill) fill.setAlphaF(fill.alphaF() * static_cast<float>(style.fillOpacity));
    DesignPainting::fillRoundedRect(painter, rect, style.cornerRadius, fill);
    SymbolIcon::paint(painter, rect, symbol.toStdString(), style.symbolSize, context.color(style.tint));
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(0, 0, m_style.side, m_style.side), m_symbol, m_style);
}

}  // namespace dravik
