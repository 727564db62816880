/*
 * Lays a symbol and a text side by side and reports exactly the size they need. sizeHint() and
 * paintEvent() build the row from the same parts (padding, symbol box, spacing, text), so a change
 * to one must be made in the other or the text is cut or off centre.
 */
#include "design/views/SymbolTextBadge.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/SymbolIcon.h"

namespace dravik {
namespace {
constexpr double symbolSpacing = 4;
}

SymbolTextBadge::SymbolTextBadge(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void SymbolTextBadge::setContent(const Content& content) {
    m_content = content;
    // The size hint depends on the content, so the surrounding layout has to ask for it again; a
    // repaint alone would keep the old size.
    updateGeometry();
    update();
}

QSize SymbolTextBadge::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(m_content.font));
    const double symbol = SymbolIcon::boxSide(m_content.font.size);
    const double w = symbol + symbolSpacing + DesignText::width(m_content.text, m_content.font) +
                     2 * m_content.horizontalPadding;
    // With font size 10 the symbol box is 12; a line height of 13 and a vertical padding of 3 then
    // give 19.
    const double h = std::max(metrics.height(), symbol) + 2 * m_content.verticalPadding;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void SymbolTextBadge::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    if (m_content.background) {
        DesignPainting::fillRoundedRect(p, r, r.height() / 2, context.color(*m_content.background));
    }
    const QColor fg = context.color(m_content.foreground);
    const double side = SymbolIcon::boxSide(m_content.font.size);
    const double x = m_content.horizontalPadding;
    SymbolIcon::paint(p, QRectF(x, (r.height() - side) / 2, side, side), m_content.symbol.toStdString(),
                      m_content.font.size, fg);
    const QFontMetricsF metrics(DesignFonts::font(m_content.font));
    p.setPen(fg);
    // The text is placed by its baseline: in a height of 20, a line of 14 with an ascent of 11
    // starts at 3 and has its baseline at 14.
    DesignText::draw(p, QPointF(x + side + symbolSpacing, (r.height() - metrics.height()) / 2 + metrics.ascent()),
                     m_content.text, m_content.font);
}

}  // namespace dravik
