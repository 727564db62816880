/*
 * Paints a symbol on a ringed circle and accepts clicks inside that circle. The enabled state
 * lives in the base widget, and opacity derives from it at each paint, so enabling or disabling
 * the button needs no extra bookkeeping here. The fixed side length sets both the size and the
 * click radius.
 */
#include "storage/views/StoryStepButton.h"

#include <QPainter>

#include "design/views/DesignContext.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "storage/StoryControlsPresentation.h"

namespace dravik {

using namespace StoryStepButtonLayout;

StoryStepButton::StoryStepButton(const QString& systemImage, const QString& label, bool isDisabled, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(systemImage) {
    setToolTip(plainToolTip(label));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(!isDisabled);
    DesignContext::repaintOnChange(this);
}

double StoryStepButton::opacity() const { return storyStepButtonOpacity(!isEnabled()); }

QSize StoryStepButton::sizeHint() const { return {static_cast<int>(side), static_cast<int>(side)}; }

// Compares squared distances, which avoids a square root. With a side of 28, for example, the
// limit is 196: the corner (0, 0) gives 14² + 14² = 392 and misses, while (14, 0) gives 196 and
// still counts.
bool StoryStepButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= side * side / 4;
}

void StoryStepButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const DesignContext& context = DesignContext::shared();
    QColor fill = context.color(TXColor::surfaceRaised);
    // Scales the colour's own alpha instead of replacing it, so a translucent theme colour stays
    // proportionally fainter: 0.8 scaled by 0.5 gives 0.4.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity));
    QColor ring = context.color(TXColor::line);
    ring.setAlphaF(static_cast<float>(ring.alphaF() * ringOpacity));
    // A pen is centred on its path, so the circle is inset by half the ring width to keep the
    // stroke inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2);
    painter.setPen(QPen(ring, ringWidth));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    // Set after the circle is drawn, so a press fades the symbol alone. It multiplies the current
    // opacity because setOpacity replaces the earlier value.
    if (isDown()) painter.setOpacity(opacity() * 0.7);
    SymbolIcon::paint(painter, QRectF(rect()), m_systemImage.toStdString(), symbolSize, context.color(TXColor::text));
}

}  // namespace dravik
