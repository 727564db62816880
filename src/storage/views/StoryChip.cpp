/*
 * Paints a capsule-shaped button by hand and limits clicks to that shape. The base button holds
 * the title, which sizeHint measures and paintEvent draws; the symbol name is kept here. Measuring
 * and painting rely on the same font, paddings and symbol side, so a layout change in one must be
 * matched in the other.
 */
#include "storage/views/StoryChip.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "storage/StoryControlsPresentation.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace StoryChipLayout;
constexpr FontSpec kFont = TXType::metadata.withWeight(FontWeight::semibold);

double symbolSide() { return SymbolIcon::boxSide(kFont.size); }

}  // namespace

StoryChip::StoryChip(const QString& title, const QString& systemImage, const QString& help, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(systemImage) {
    setText(title);
    setToolTip(plainToolTip(help));
    setAccessibleName(title);
    setAccessibleDescription(help);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

// Fractions are rounded up so that the content still fits: 71.2 by 23.5 becomes 72 by 24. The
// height follows the taller of the symbol and the text line.
QSize StoryChip::sizeHint() const {
    const double w = symbolSide() + symbolSpacing + DesignText::width(text(), kFont) + 2 * horizontalPadding;
    const double h = std::max(symbolSide(), StoragePainting::lineHeight(kFont)) + 2 * verticalPadding;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

// The radius is half the height, which makes the ends semicircles. At a height of 24 it is 12, so
// a press at (0, 0) misses.
bool StoryChip::hitButton(const QPoint& pos) const {
    const double r = height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), r, r);
    return capsule.contains(QPointF(pos));
}

void StoryChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    // Set before anything is drawn, so capsule, symbol and title fade together.
    if (isDown()) painter.setOpacity(0.7);
    StoragePainting::fillCapsule(painter, QRectF(rect()), context.color(TXColor::accentSoft));
    const QColor ink = context.color(TXColor::accentDeep);
    const double side = symbolSide();
    SymbolIcon::paint(painter, QRectF(horizontalPadding, (height() - side) / 2, side, side),
                      m_systemImage.toStdString(), kFont.size, ink);
    // Must add up as in sizeHint; the extra 1 gives the title a little slack.
    const double x = horizontalPadding + side + symbolSpacing;
    StoragePainting::drawLine(painter, QRectF(x, 0, width() - x - horizontalPadding + 1, height()), text(), kFont,
                              ink);
}

}  // namespace dravik
