#include "design/views/DesignLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/TextCut.h"

namespace dravik {

DesignLabel::DesignLabel(const QString& text, const FontSpec& font, TXColor color, QWidget* parent)
    : QLabel(parent), m_font(font), m_color(color) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setWordWrap(true);
    applyStyle();
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] { applyStyle(); });
}

void DesignLabel::applyStyle() {
    setFont(DesignFonts::font(m_font));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, DesignContext::shared().color(m_color));
    setPalette(p);
    updateGeometry();
    update();
}

void DesignLabel::setFontSpec(const FontSpec& font) {
    m_font = font;
    applyStyle();
}

void DesignLabel::setColor(TXColor color) {
    m_color = color;
    applyStyle();
}

void DesignLabel::setLines(Lines lines) {
    m_lines = lines;
    setWordWrap(lines == Lines::wrap);
    setSizePolicy(lines != Lines::wrap ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
}

void DesignLabel::setMaximumTextWidth(int width) {
    m_maximumTextWidth = width;
    setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    updateGeometry();
}

QSize DesignLabel::sizeHint() const {
    if (m_lines == Lines::wrap) return QLabel::sizeHint();
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    return {static_cast<int>(std::ceil(DesignText::width(text(), m_font))), static_cast<int>(std::ceil(metrics.height()))};
}

QSize DesignLabel::minimumSizeHint() const {
    if (m_lines == Lines::wrap) return QLabel::minimumSizeHint();
    return {0, sizeHint().height()};
}

void DesignLabel::paintEvent(QPaintEvent* event) {
    if (m_lines == Lines::wrap) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    const QString shown = m_lines == Lines::singleMiddle ? DesignText::elidedMiddle(text(), m_font, width())
                                                         : DesignText::elided(text(), m_font, width());
    TextCut::note(this, text(), shown != text());
    const double textWidth = DesignText::width(shown, m_font);
    double x = 0;
    if (alignment() & Qt::AlignHCenter) x = (width() - textWidth) / 2;
    if (alignment() & Qt::AlignRight) x = width() - textWidth;
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    DesignText::draw(p, QPointF(x, baseline), shown, m_font);
}

}  // namespace dravik
