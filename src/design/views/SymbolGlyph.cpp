/*
 * Draws one symbol as a widget through SymbolIcon, looking its colour up at paint time: a set
 * m_fixed wins, otherwise m_token is resolved from the shared DesignContext.
 */
#include "design/views/SymbolGlyph.h"

#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

// A fixed colour does not depend on the appearance, so this constructor does not subscribe to
// context changes as the token one does.
SymbolGlyph::SymbolGlyph(const QString& symbol, double size, QColor color, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_fixed(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolGlyph::SymbolGlyph(const QString& symbol, double size, TXColor color, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_token(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void SymbolGlyph::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    update();
}

// m_token keeps its old value underneath, so colorToken() does not tell which colour is drawn.
void SymbolGlyph::setColor(const QColor& color) {
    m_fixed = color;
    update();
}

void SymbolGlyph::setColorToken(TXColor color) {
    if (!m_fixed && m_token == color) return;
    if (m_fixed) DesignContext::repaintOnChange(this);
    m_fixed.reset();
    m_token = color;
    update();
}

QSize SymbolGlyph::sizeHint() const {
    // Rounded up so the symbol is not cut: size 14 gives a box of 16.8 and a side of 17.
    const int side = int(std::ceil(SymbolIcon::boxSide(m_size)));
    return {side, side};
}

void SymbolGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_fixed ? *m_fixed : DesignContext::shared().color(m_token);
    SymbolIcon::paint(painter, QRectF(rect()), m_symbol.toStdString(), m_size, color);
}

}  // namespace dravik
