/*
 * Paints two rows, each with a label on the left, a bar in the middle and a value on the right.
 * apply() stores the presentation and schedules a repaint, and paintEvent() reads everything from
 * that stored copy. The size hints, the bar geometry and the painting share the same constants and
 * row height, so a change to one of these moves all three together.
 */
#include "compression/views/CompressionComparison.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"

namespace dravik {
namespace {

constexpr double kLabelWidth = 92;
constexpr double kValueWidth = 84;
constexpr double kGap = 12;
constexpr double kBarHeight = 10;
constexpr double kRowSpacing = 8;
const FontSpec kComparisonLabel = TXType::metadata;
const FontSpec kComparisonValue = TXType::metadata.withWeight(FontWeight::medium).withMonospacedDigits();

// The taller of bar and text line decides, so neither is cut off. It is worked out on each call,
// and so follows the font in use at that moment.
double comparisonRowHeight() {
    return std::max(kBarHeight, QFontMetricsF(DesignFonts::font(kComparisonLabel)).height());
}

}  // namespace

CompressionComparison::CompressionComparison(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Files that would shrink"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void CompressionComparison::apply(const CompressionComparisonPresentation& presentation) {
    if (presentation == m_presentation) return;
    m_presentation = presentation;
    setAccessibleName(QString::fromStdString(presentation.accessibleLabel));
    // A repaint is enough: neither size hint depends on the presentation, so the layout need not
    // be told.
    update();
}

QString CompressionComparison::accessibleElementValue() const {
    return QString::fromStdString(m_presentation.accessibleValue);
}

QSize CompressionComparison::sizeHint() const {
    // Rounded up so the second row is not clipped: a row height of 15.2 gives 2 * 15.2 + 8 = 38.4,
    // hence 39.
    return {360, static_cast<int>(std::ceil(2 * comparisonRowHeight() + kRowSpacing))};
}

QSize CompressionComparison::minimumSizeHint() const {
    // Leaves 40 for the bar: 92 + 84 + 2 * 12 + 40 = 240.
    return {static_cast<int>(kLabelWidth + kValueWidth + 2 * kGap + 40), sizeHint().height()};
}

// The bar is centred in its row and takes the width the two text columns and gaps leave. At width
// 360 that is 360 - 104 - 12 - 84 = 160. With a row height of 16, the second bar starts at 1 * (16
// + 8) + (16 - 10) / 2 = 27. Below a width of 200 the bar width stays at 0 instead of going
// negative.
QRectF CompressionComparison::trackRect(int index) const {
    const double rowHeight = comparisonRowHeight();
    const double top = index * (rowHeight + kRowSpacing) + (rowHeight - kBarHeight) / 2;
    const double left = kLabelWidth + kGap;
    return {left, top, std::max(0.0, width() - left - kGap - kValueWidth), kBarHeight};
}

void CompressionComparison::paintEvent(QPaintEvent*) {
    using Fill = CompressionComparisonBar::Fill;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& design = DesignContext::shared();
    const QFontMetricsF metrics(DesignFonts::font(kComparisonLabel));
    const double rowHeight = comparisonRowHeight();
    for (int i = 0; i < 2; ++i) {
        const auto& bar = m_presentation.bars[static_cast<std::size_t>(i)];
        const double top = i * (rowHeight + kRowSpacing);
        // Centres the text line in the row, then moves down by the ascent to its baseline. The
        // value uses this baseline too, so both texts line up.
        const double baseline = top + (rowHeight - metrics.height()) / 2 + metrics.ascent();
        p.setPen(design.color(TXColor::secondary));
        DesignText::draw(p, QPointF(0, baseline), QString::fromStdString(bar.label), kComparisonLabel);

        const QRectF track = trackRect(i);
        const double r = track.height() / 2;
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, r, r);
        QColor muted = design.color(TXColor::surfaceMuted);
        // Scales the colour's own alpha instead of replacing it, so a colour that is already
        // translucent stays so in proportion.
        muted.setAlphaF(muted.alphaF() * 0.9f);
        p.fillPath(trackPath, muted);
        // The fill starts at the track's left edge and is capped at the track's width, so it
        // cannot run into the value column.
        const QRectF fill(track.left(), track.top(), std::min(track.width(), comparisonFillWidth(track.width(), bar.fraction)),
                          track.height());
        QPainterPath fillPath;
        fillPath.addRoundedRect(fill, r, r);
        QColor accent = design.color(TXColor::accent);
        switch (bar.fill) {
            case Fill::muted: {
                QColor grey = design.color(TXColor::secondary);
                grey.setAlphaF(grey.alphaF() * 0.45f);
                p.fillPath(fillPath, grey);
                break;
            }
            case Fill::accent: p.fillPath(fillPath, accent); break;
            case Fill::fading: {
                // The gradient spans the fill, not the track: a fill 100 wide is solid for the
                // first 40, then fades out by its right end.
                QLinearGradient gradient(fill.topLeft(), fill.topRight());
                gradient.setColorAt(0, accent);
                gradient.setColorAt(0.4, accent);
                QColor clear = accent;
                // The end stop is the accent itself at zero alpha, so only the opacity changes
                // along the fade.
                clear.setAlphaF(0);
                gradient.setColorAt(1, clear);
                p.fillPath(fillPath, gradient);
                break;
            }
        }

        const QString value = QString::fromStdString(bar.value);
        const double valueWidth = DesignText::width(value, kComparisonValue);
        p.setPen(design.color(bar.valueColor));
        // Right-aligned by measuring the text first: a value 50 wide in a widget 360 wide starts
        // at 310.
        DesignText::draw(p, QPointF(width() - valueWidth, baseline), value, kComparisonValue);
    }
}

}  // namespace dravik
