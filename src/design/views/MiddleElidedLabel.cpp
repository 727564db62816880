/*
 * Draws one line of text that gives up characters from its middle when the label is narrower than
 * the text. setText stores the full string, and the cut is worked out from the current width at
 * each paint, so a resize needs no stored state.
 */
#include "design/views/MiddleElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"

namespace dravik {

MiddleElidedLabel::MiddleElidedLabel(const FontSpec& font, TXColor color, QWidget* parent)
    : QWidget(parent), m_font(font), m_color(color) {
    // Ignored keeps a long text from widening the page: the layout gives whatever width it has,
    // while the height stays that of sizeHint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void MiddleElidedLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    // Assistive technologies get the full text, even while the drawn one is cut.
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    // Rounded up, as a text 120.3 wide would be cut in a label of 120.
    return {static_cast<int>(std::ceil(DesignText::width(m_text, m_font))), static_cast<int>(std::ceil(metrics.height()))};
}

QString MiddleElidedLabel::shownText() const { return DesignText::elidedMiddle(m_text, m_font, width()); }

QSize MiddleElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    // Centres the line: height 20 with metrics of height 16 and ascent 12 puts the baseline at 2 +
    // 12 = 14.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    DesignText::draw(p, QPointF(0, baseline), shownText(), m_font);
}

}  // namespace dravik
