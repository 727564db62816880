/*
 * Draws one disk-list row by hand from a StorageVolumeRowPresentation, which setPresentation()
 * stores whole. The size hint, the accessible state and the painting all read that stored copy, so
 * nothing has to be kept in step with it. The only state of the row's own is the hover flag, set
 * and cleared by the enter and leave events and read when painting.
 */
#include "app/views/StorageVolumeRow.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

namespace {
constexpr double kTile = 28;
constexpr double kPadding = 8;
constexpr double kSpacing = 10;
constexpr double kRadius = 9;
constexpr FontSpec kDetailFont{11, FontWeight::medium};

FontSpec titleFont(bool selected) { return {13.5, selected ? FontWeight::semibold : FontWeight::regular}; }

// Cuts the text in the middle, so a long name keeps both its beginning and its end within the box.
void drawLine(QPainter& p, const QString& text, const FontSpec& spec, const QRectF& box, const QColor& color) {
    const QFont font = DesignFonts::font(spec);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideMiddle, box.width()));
}
}  // namespace

StorageVolumeRow::StorageVolumeRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("storageVolumeRow");
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void StorageVolumeRow::setPresentation(const StorageVolumeRowPresentation& presentation) {
    m_presentation = presentation;
    setAccessibleName(QString::fromStdString(presentation.accessibilityLabel));
    setEnabled(presentation.isEnabled);
    // Without this, a row disabled under the pointer would get its highlight back when enabled
    // again, even if the pointer had not entered anew.
    if (!presentation.isEnabled) m_hovered = false;
    // The height hint depends on whether there is a detail line and the vertical policy is Fixed,
    // so the layout has to ask again: 34 without a detail, 44 with one.
    updateGeometry();
    update();
}

QString StorageVolumeRow::accessibleElementValue() const {
    return QString::fromStdString(m_presentation.accessibilityValue);
}

// Selection comes from the presentation, not from the button's own checked state, which this class
// leaves alone.
void StorageVolumeRow::adjustAccessibleState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_presentation.isSelected;
}

QSize StorageVolumeRow::sizeHint() const { return {260, m_presentation.detail ? 44 : 34}; }

void StorageVolumeRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StorageVolumeRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StorageVolumeRow::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    const StorageVolumeRowPresentation& row = m_presentation;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Set before the first fill, so it fades the highlight, tile, symbol, text and check mark
    // alike.
    p.setOpacity(row.opacity);
    const QRectF bounds = rect();
    if (m_hovered && row.isEnabled) {
        QColor hover = context.color(SystemColor::label);
        hover.setAlphaF(0.07f);
        DesignPainting::fillRoundedRect(p, bounds, kRadius, hover);
    }
    const QRectF tile(kPadding, (height() - kTile) / 2, kTile, kTile);
    if (row.detail) DesignPainting::fillRoundedRect(p, tile, 8, context.color(TXColor::accentSoft));
    SymbolIcon::paint(p, tile, row.symbol, row.symbolSize,
                      context.color(row.isSelected ? TXColor::accentDeep : TXColor::secondary));

    // Keeps the text clear of the check mark. In an unselected row 260 wide the text starts at 8 +
    // 28 + 10 = 46 and gets 260 - 8 - 8 - 46 = 198; a selected row gives up the mark's box as
    // well. A very narrow row ends at zero, not at a negative width.
    const double checkRoom = row.isSelected ? SymbolIcon::boxSide(11) + 8 : 8;
    const double textLeft = tile.right() + kSpacing;
    const double textWidth = std::max(0.0, width() - kPadding - checkRoom - textLeft);
    const FontSpec title = titleFont(row.isSelected);
    const double titleHeight = QFontMetricsF(DesignFonts::font(title)).height();
    // The extra 1 is the gap between the two lines. It counts towards the block that is centred
    // below, and is taken off again where the detail's box is made.
    const double detailHeight = row.detail ? QFontMetricsF(DesignFonts::font(kDetailFont)).height() + 1 : 0;
    double y = (height() - titleHeight - detailHeight) / 2;
    drawLine(p, QString::fromStdString(row.title), title, QRectF(textLeft, y, textWidth, titleHeight),
             context.color(TXColor::text));
    if (row.detail)
        drawLine(p, QString::fromStdString(*row.detail), kDetailFont,
                 QRectF(textLeft, y + titleHeight + 1, textWidth, detailHeight - 1), context.color(TXColor::secondary));
    if (row.isSelected) {
        const double side = SymbolIcon::boxSide(11);
        SymbolIcon::paint(p, QRectF(width() - kPadding - side, (height() - side) / 2, side, side), "checkmark", 11,
                          context.color(TXColor::accentDeep));
    }
}

}  // namespace dravik
