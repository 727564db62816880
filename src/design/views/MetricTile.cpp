/*
 * Paints a symbol tile with a value above its label, all in one widget without children. Painting
 * and size hints work from the raw strings; the presentation supplies only the accessible name,
 * which is also the full text noted when something is cut. When space runs short the value is
 * elided at full size, while the label may be drawn at a smaller scale as well.
 */
#include "design/views/MetricTile.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/MetricTilePresentation.h"
#include "design/TextFit.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/SymbolTile.h"
#include "design/views/TextCut.h"

namespace dravik {
namespace {

constexpr double tileSide = 42;
constexpr double spacing = 12;
constexpr double lineSpacing = 2;
constexpr double labelMinimumScale = 0.78;
const FontSpec valueFont = TXType::title2.withWeight(FontWeight::semibold).withMonospacedDigits();
const FontSpec labelFont = TXType::secondary;

SymbolTile::Style tileStyle(TXColor tint) {
    SymbolTile::Style style;
    style.side = tileSide;
    style.cornerRadius = 12;
    style.symbolSize = 20;
    style.tint = tint;
    style.fillOpacity = 0.11;
    return style;
}

}  // namespace

MetricTile::MetricTile(const QString& label, const QString& value, const QString& systemImage, TXColor tint,
                       QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_symbol(systemImage), m_tint(tint) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    present();
    DesignContext::repaintOnChange(this);
}

// The accessible name contains the value and the width hint depends on it, so both are renewed
// along with the picture.
void MetricTile::setValue(const QString& value) {
    m_value = value;
    present();
    updateGeometry();
    update();
}

void MetricTile::present() {
    const MetricTilePresentation p = presentMetricTile(m_label.toStdString(), m_value.toStdString(), m_symbol.toStdString());
    setAccessibleName(QString::fromStdString(p.accessibilityLabel));
}

QSize MetricTile::sizeHint() const {
    const double texts = QFontMetricsF(DesignFonts::font(valueFont)).height() + lineSpacing +
                         QFontMetricsF(DesignFonts::font(labelFont)).height();
    // The wider of the two lines decides: a value of 60 and a label of 90 give 42 + 12 + 90 = 144.
    const double w = tileSide + spacing + std::max(DesignText::width(m_value, valueFont), DesignText::width(m_label, labelFont));
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(std::max(tileSide, texts)))};
}

QSize MetricTile::minimumSizeHint() const {
    // Leaves 40 pixels for the texts, 94 in all. The height is that of the full hint, since
    // narrowing never wraps a line.
    return {static_cast<int>(tileSide + spacing + 40), sizeHint().height()};
}

void MetricTile::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    SymbolTile::paint(p, QRectF(0, (height() - tileSide) / 2, tileSide, tileSide), m_symbol, tileStyle(m_tint));

    const double x = tileSide + spacing;
    // Held at zero when the widget is narrower than the tile and gap together.
    const double available = std::max(0.0, width() - x);
    const QFontMetricsF valueMetrics(DesignFonts::font(valueFont));
    const QFontMetricsF labelMetrics(DesignFonts::font(labelFont));
    const double block = valueMetrics.height() + lineSpacing + labelMetrics.height();
    // Centres both lines as one block, independently of the tile: a block of 40 in a height of 50
    // starts at 5.
    const double top = (height() - block) / 2;

    p.setPen(context.color(TXColor::text));
    const QString value = DesignText::elided(m_value, valueFont, available);
    DesignText::draw(p, QPointF(x, top + valueMetrics.ascent()), value, valueFont);

    // Measured at full size first; the resulting scale must go to both the eliding and the drawing
    // below, or the cut would be worked out for a different text size from the one painted.
    const TextFit fit = fitText(DesignText::width(m_label, labelFont), available, labelMinimumScale);
    p.setPen(context.color(TXColor::secondary));
    const QString label = DesignText::elided(m_label, labelFont, available, fit.scale);
    DesignText::draw(p, QPointF(x, top + valueMetrics.height() + lineSpacing + labelMetrics.ascent()), label,
                     labelFont, fit.scale);
    // Whole as assistive technologies read it: "label: value".
    TextCut::note(this, accessibleName(), value != m_value || label != m_label);
}

}  // namespace dravik
