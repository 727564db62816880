/*
 * Draws check boxes, in widgets and item views, from the design's colours and leaves the other
 * primitives to Fusion. The box is fitted as a centred square into the option's rectangle; the
 * state flags then choose fill, mark, outline and focus ring. The painter is saved before and
 * restored after, so the caller's settings survive.
 */
#include "design/views/DesignStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

#include "design/views/DesignContext.h"

namespace dravik {

DesignStyle::DesignStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void DesignStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const DesignContext& context = DesignContext::shared();
    // Mixed counts as on here to get the filled box; further down it gets a dash where a full
    // check gets a tick.
    const bool on = option->state & (State_On | State_NoChange);
    const bool enabled = option->state & State_Enabled;
    // One unit is kept free around the box. An 18 by 18 rectangle gives a side of 16 and a mark 2
    // wide.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled) painter->setOpacity(0.45);
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(context.color(TXColor::accentDeep));
        painter->drawRoundedRect(square, 3.5, 3.5);
        QPen mark(context.color(TXColor::onAccent), std::max(1.5, side / 8), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        if (option->state & State_NoChange) {
            painter->drawLine(QPointF(square.left() + side * 0.27, square.center().y()),
                              QPointF(square.right() - side * 0.27, square.center().y()));
        } else {
            QPainterPath tick;
            tick.moveTo(square.left() + side * 0.24, square.top() + side * 0.52);
            tick.lineTo(square.left() + side * 0.42, square.top() + side * 0.70);
            tick.lineTo(square.left() + side * 0.76, square.top() + side * 0.32);
            painter->drawPath(tick);
        }
    } else {
        painter->setBrush(context.color(TXColor::surfaceRaised));
        painter->setPen(QPen(context.color(TXColor::secondary), 1.2));
        // Half the pen's width, so the outline stays inside the square that the filled box covers.
        painter->drawRoundedRect(square.adjusted(0.6, 0.6, -0.6, -0.6), 3.5, 3.5);
    }
    // Without a widget there is no ring: the state flag alone does not suffice.
    if (option->state & State_HasFocus && widget && widget->hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(square.adjusted(-2, -2, 2, 2), 5, 5);
    }
    painter->restore();
}

}  // namespace dravik
