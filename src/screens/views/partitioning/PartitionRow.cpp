/*
 * Draws a whole list row by hand, without child widgets, from one stored presentation.
 * setPresentation stores the value and asks for a repaint; paintEvent lays the columns out from
 * the trailing end and gives the remaining width to the two lines of text. minimumSizeHint adds up
 * the same column widths that paintEvent places, so a column added or resized in one has to be
 * matched in the other. The relative bar is a free function that works on any painter and track.
 */
#include "screens/views/partitioning/PartitionRow.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/FocusRings.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

namespace {

using Row = PartitionRowPresentation;
// Used both to measure the size text and to draw it, which the right alignment depends on. Digits
// of equal width keep the sizes of neighbouring rows lined up.
const FontSpec kRowSizeFont = TXType::metadata.withWeight(FontWeight::medium).withMonospacedDigits();

}  // namespace

// Draws the track, then the glow and the fill over it. The painter's pen and brush are left
// changed, so the caller has to set its own before drawing on.
void RelativeBar::paint(QPainter& p, const QRectF& track, double fraction, const QColor& color) {
    const double radius = track.height() / 2;
    p.setPen(QPen(partitionAlpha(DesignContext::shared().color(TXColor::line), 0.28), 0.5));
    p.setBrush(partitionAlpha(DesignContext::shared().color(TXColor::surfaceMuted), 0.82));
    p.drawPath(DesignPainting::roundedRect(track, radius));
    const double fill = relativeBarFill(fraction, track.width());
    // With nothing to fill the bare track remains, without a glow.
    if (fill <= 0) return;
    const QRectF filled(track.left(), track.top(), fill, track.height());
    // The glow takes on the fill's own transparency: a colour with alpha 0.5 gives a shadow of
    // 0.12.
    DesignPainting::paintShadow(p, filled, radius,
                                Shadow{Rgba{color.redF(), color.greenF(), color.blueF(), 0.24 * color.alphaF()}, 3, 0, 0},
                                false);
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, partitionAlpha(color, 0.76));
    gradient.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPath(DesignPainting::roundedRect(filled, radius));
}

PartitionRow::PartitionRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("partitionRow"));
    // With a fixed vertical policy the height from sizeHint is the height the row gets, whatever
    // room the list has.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRings::kOwnRing, true);
    setCursor(Qt::PointingHandCursor);
    DesignContext::repaintOnChange(this);
}

void PartitionRow::setPresentation(PartitionRowPresentation presentation) {
    if (presentation == m_row) return;
    m_row = std::move(presentation);
    setAccessibleName(toQt(m_row.accessibilityLabel));
    update();
}

// Selection comes from the presentation, not from the button's checked state, which this row
// doesn't use.
void PartitionRow::adjustAccessibleState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_row.isSelected;
}

QSize PartitionRow::sizeHint() const { return {520, static_cast<int>(Row::kHeight)}; }

// Five columns (symbol, texts, bar, size, chevron) have four gaps between them, and an inset at
// either end. The last 40 is the least room kept for the texts. Rounded up, so that the sum is
// never a fraction short.
QSize PartitionRow::minimumSizeHint() const {
    const double fixed = 2 * Row::kInset + Row::kSymbolWidth + Row::kBarWidth + Row::kSizeWidth +
                         SymbolIcon::boxSide(Row::kChevronSize) + 4 * Row::kSpacing + 40;
    return {static_cast<int>(std::ceil(fixed)), static_cast<int>(Row::kHeight)};
}

void PartitionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = DesignContext::shared().appearance();
    const QColor color = partitionQColor(m_row.color);
    const QRectF row = QRectF(rect());

    if (m_row.isSelected) {
        const QPainterPath shape = DesignPainting::roundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), Row::kCornerRadius);
        p.fillPath(shape, partitionAlpha(color, Row::kHighlightFill(appearance)));
        p.save();
        // The clip makes the square stripe follow the rounded corners. It is lifted again before
        // the outline, whose outer half would otherwise be lost.
        p.setClipPath(shape);
        QLinearGradient stripe(row.topLeft(), row.bottomLeft());
        stripe.setColorAt(0, partitionAlpha(color, 0.65));
        stripe.setColorAt(1, color);
        p.fillRect(QRectF(row.left(), row.top(), Row::kStripeWidth, row.height()), stripe);
        p.restore();
        p.setPen(QPen(partitionAlpha(color, Row::kHighlightOutline(appearance)), 0.7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    // Separate from the highlight, so a selected row with the focus shows both. The ring lies
    // further in than the highlight's outline.
    if (hasFocus()) {
        p.setPen(QPen(partitionAlpha(DesignContext::shared().color(TXColor::accent), 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(DesignPainting::roundedRect(row.adjusted(1.5, 1.5, -1.5, -1.5), Row::kCornerRadius));
    }

    // From the trailing end: chevron, size, bar; the texts take what is left.
    const double chevronSide = SymbolIcon::boxSide(Row::kChevronSize);
    // The moving edge: each column ends at it and then pushes it left by its own width and a gap.
    // For instance, from 500 a column of 80 takes 420 to 500, and with a gap of 10 the next one
    // ends at 410.
    double right = row.right() - Row::kInset;
    const QRectF chevron(right - chevronSide, (row.height() - chevronSide) / 2, chevronSide, chevronSide);
    SymbolIcon::paint(p, chevron, "chevron.right", Row::kChevronSize, partitionQColor(m_row.chevronColor));
    right = chevron.left() - Row::kSpacing;
    const QRectF size(right - Row::kSizeWidth, 0, Row::kSizeWidth, row.height());
    right = size.left() - Row::kSpacing;
    const QRectF track(right - Row::kBarWidth, (row.height() - RelativeBar::kHeight) / 2, Row::kBarWidth,
                       RelativeBar::kHeight);
    RelativeBar::paint(p, track, m_row.barFraction, color);
    right = track.left() - Row::kSpacing;

    const QFont sizeFont = DesignFonts::font(kRowSizeFont);
    const QFontMetricsF sizeMetrics(sizeFont);
    const QString sizeText = toQt(m_row.size);
    const double sizeWidth = DesignText::width(sizeText, kRowSizeFont);
    p.setPen(DesignContext::shared().color(TXColor::text));
    // Text is drawn from its left end on the baseline, so right alignment subtracts the measured
    // width. The baseline centres ascent and descent together: in a row 48 high with ascent 12 and
    // descent 4 it is at 28, and the text covers 16 to 32.
    DesignText::draw(p, QPointF(size.right() - sizeWidth, (row.height() + sizeMetrics.ascent() - sizeMetrics.descent()) / 2),
                     sizeText, kRowSizeFont);

    const QRectF symbol(Row::kInset, 0, Row::kSymbolWidth, row.height());
    SymbolIcon::paint(p, symbol, m_row.symbol, Row::kSymbolSize, color);

    const double textLeft = symbol.right() + Row::kSpacing;
    // In a row narrower than its fixed columns the difference would be negative; the texts then
    // get no room instead.
    const double room = std::max(0.0, right - textLeft);
    const FontSpec nameSpec =
        TXType::secondary.withWeight(m_row.nameIsSemibold ? FontWeight::semibold : FontWeight::regular);
    const QFont nameFont = DesignFonts::font(nameSpec);
    const QFont usageFont = DesignFonts::font(TXType::metadata);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF usageMetrics(usageFont);
    // Centres the two lines and the 1 point between them as one block. With a row of 50 and lines
    // of 17 and 14 the block is 32 high and starts at 9; the second line starts at 27 and ends at
    // 41, leaving 9 below.
    const double top = (row.height() - (nameMetrics.height() + 1 + usageMetrics.height())) / 2;
    p.setFont(nameFont);
    p.setPen(DesignContext::shared().color(TXColor::text));
    p.drawText(QPointF(textLeft, top + nameMetrics.ascent()),
               nameMetrics.elidedText(toQt(m_row.name), Qt::ElideRight, room));
    p.setFont(usageFont);
    p.setPen(DesignContext::shared().color(m_row.usageColor));
    p.drawText(QPointF(textLeft, top + nameMetrics.height() + 1 + usageMetrics.ascent()),
               usageMetrics.elidedText(toQt(m_row.usage), Qt::ElideRight, room));
}

}  // namespace dravik::views
