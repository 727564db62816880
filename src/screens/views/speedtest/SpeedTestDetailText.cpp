/*
 * Draws wrapped text through its own QTextLayout, so that measuring and painting break lines the
 * same way. The line count, the height for a width and the paint each build a fresh layout from
 * the current text, font and width. No layout is cached, so a new text needs only a new geometry
 * and a repaint.
 */
#include "screens/views/speedtest/SpeedTestDetailText.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"

namespace dravik {

namespace {

// `text` laid out in lines of `width`, breaking inside a word only where it must.
std::unique_ptr<QTextLayout> detailLayout(const QString& text, const FontSpec& font, double width) {
    auto layout = std::make_unique<QTextLayout>(text, DesignFonts::font(font));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

}  // namespace

SpeedTestDetailText::SpeedTestDetailText(const FontSpec& font, TXColor color, QWidget* parent)
    : QWidget(parent), m_font(font), m_color(color) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    DesignContext::repaintOnChange(this);
}

void SpeedTestDetailText::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    // The size hint and the height follow from the text, so the parent layout must ask again; a
    // new colour needs only the repaint.
    updateGeometry();
    update();
}

void SpeedTestDetailText::setColor(TXColor color) {
    m_color = color;
    update();
}

int SpeedTestDetailText::lineCount() const { return detailLayout(m_text, m_font, width())->lineCount(); }

QSize SpeedTestDetailText::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    // Rounded up so that a fraction does not force a wrap: 240.3 gives 241. A text 900 wide gives
    // 600 and the height of its wrapped lines.
    const int width = static_cast<int>(std::ceil(std::min(metrics.horizontalAdvance(m_text), 600.0)));
    return {width, heightForWidth(width)};
}

QSize SpeedTestDetailText::minimumSizeHint() const {
    return {1, static_cast<int>(std::ceil(QFontMetricsF(DesignFonts::font(m_font)).height()))};
}

int SpeedTestDetailText::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(detailLayout(m_text, m_font, width)->boundingRect().height()));
}

void SpeedTestDetailText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    detailLayout(m_text, m_font, width())->draw(&p, QPointF(0, 0));
}

}  // namespace dravik
