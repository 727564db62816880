/*
 * Paints the two small widgets of the segment detail by hand: a pill-shaped chip with a symbol and
 * a text, and a bar that shows a used fraction. Each keeps a copy of its presentation; a setter
 * drops an equal value, stores a different one and asks for a repaint. Colours and fonts are
 * looked up while painting, not stored, so a repaint is enough to follow a change of the design
 * context. The chip also measures itself, so its size hint and its painting have to use the same
 * constants.
 */
#include "screens/views/partitioning/SegmentDetailPieces.h"

#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

namespace {

// The chip's metrics are shared by sizeHint() and paintEvent(). A value used in only one of them
// would clip the text or leave it off centre.
const FontSpec kChipFont{12, FontWeight::semibold};
constexpr double kChipSymbol = 10;
constexpr double kChipSpacing = 5;
constexpr double kChipPadX = 10;
constexpr double kChipPadY = 5;

}  // namespace

CompatibilityChip::CompatibilityChip(CompatibilityChipPresentation chip, QWidget* parent)
    : QWidget(parent), m_chip(std::move(chip)) {
    setObjectName(QStringLiteral("compatibilityChip"));
    setAccessibleName(toQt(m_chip.accessibilityLabel));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void CompatibilityChip::setChip(CompatibilityChipPresentation chip) {
    if (chip == m_chip) return;
    // Compared before the move below overwrites the old text. Only the text can change the chip's
    // size, because the symbol's box depends on a constant; a new symbol or colour needs just the
    // repaint.
    const bool resized = chip.text != m_chip.text;
    m_chip = std::move(chip);
    setAccessibleName(toQt(m_chip.accessibilityLabel));
    if (resized) updateGeometry();
    update();
}

QSize CompatibilityChip::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(kChipFont));
    const double width = 2 * kChipPadX + SymbolIcon::boxSide(kChipSymbol) + kChipSpacing +
                         metrics.horizontalAdvance(toQt(m_chip.text));
    const double height = 2 * kChipPadY + std::max(metrics.height(), SymbolIcon::boxSide(kChipSymbol));
    // Rounded up, since rounding down could cut the last fraction of a pixel off the text.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void CompatibilityChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QColor fill = m_chip.isMuted ? partitionAlpha(DesignContext::shared().color(SystemColor::label), 0.05)
                                       : DesignContext::shared().color(TXColor::accentSoft);
    p.fillPath(DesignPainting::roundedRect(box, box.height() / 2), fill);
    const QColor foreground = DesignContext::shared().color(m_chip.foreground);
    const double side = SymbolIcon::boxSide(kChipSymbol);
    const QRectF symbol(kChipPadX, (box.height() - side) / 2, side, side);
    SymbolIcon::paint(p, symbol, m_chip.symbol, kChipSymbol, foreground);
    const QFont font = DesignFonts::font(kChipFont);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(foreground);
    // drawText takes the baseline, not the top. With a height of 26, an ascent of 12 and a descent
    // of 4 the baseline is (26 + 12 - 4) / 2 = 17, so the text spans 5 to 21 with 5 left on either
    // side.
    p.drawText(QPointF(symbol.right() + kChipSpacing, (box.height() + metrics.ascent() - metrics.descent()) / 2),
               toQt(m_chip.text));
}

FillBar::FillBar(FillBarPresentation bar, PartitionColor color, QWidget* parent)
    : QWidget(parent), m_bar(std::move(bar)), m_color(color) {
    setObjectName(QStringLiteral("fillBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(FillBarPresentation::kHeight));
    setAccessibleName(QStringLiteral("Used"));
    DesignContext::repaintOnChange(this);
}

void FillBar::setBar(FillBarPresentation bar, PartitionColor color) {
    if (bar == m_bar && color == m_color) return;
    m_bar = std::move(bar);
    m_color = color;
    update();
}

QString FillBar::accessibleElementValue() const { return toQt(m_bar.accessibilityValue); }

void FillBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    const double radius = track.height() / 2;
    p.fillPath(DesignPainting::roundedRect(track, radius),
               partitionAlpha(DesignContext::shared().color(SystemColor::label), 0.07));
    const double filled = m_bar.fraction * track.width();
    // An empty bar draws no fill at all. The corner radius is capped at half the filled width, so
    // a sliver narrower than the bar is high still gets a valid shape: 3 filled gives a radius of
    // at most 1.5.
    if (filled > 0)
        p.fillPath(DesignPainting::roundedRect(QRectF(0, 0, filled, track.height()), std::min(radius, filled / 2)),
                   partitionQColor(m_color));
}

}  // namespace dravik::views
