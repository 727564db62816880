/*
 * Draws the turning sweep and controls its fading. setShown() starts or stops the fade and the
 * frame timer; both call m_frame to ask for a repaint, and paint() then combines the current
 * opacity with an angle read from the clock. RadarScanSweep keeps no state between frames, so the
 * same values give the same picture.
 */
#include "diskmap/views/RadarScanOverlay.h"

#include <QConicalGradient>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "diskmap/SunburstChartPresentation.h"
#include "diskmap/views/SunburstSectorShape.h"

namespace dravik {
namespace {

QColor accent(double opacity) {
    // The opacity scales the palette colour's own alpha, so a translucent accent stays
    // proportionally fainter.
    QColor c = DesignContext::shared().color(TXColor::accent);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

// A soft glow under a small shape: a few widening strokes of falling opacity.
void glow(QPainter& p, const QPainterPath& shape, QColor color, double radius) {
    const double alpha = color.alphaF();
    // The widest and faintest stroke comes first and the narrower ones build up over it. A radius
    // of 3 gives widths 6, 4 and 2 at a quarter, a third and half of the alpha.
    for (int i = 3; i >= 1; --i) {
        color.setAlphaF(static_cast<float>(alpha / (i + 1)));
        p.strokePath(shape, QPen(color, radius * i / 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

}  // namespace

void RadarScanSweep::paint(QPainter& p, const QRectF& square, double opacity) const {
    const double s = std::min(square.width(), square.height());
    // Written as negated comparisons so that NaN is turned away as well.
    if (!(s > 0) || !(opacity > 0)) return;
    // The fractions refer to half the side. With a side of 200 and fractions 0.5 and 0.9 the band
    // is 40 thick with its middle at 70, so it runs from 50 to 90.
    const double thickness = (fractions.outer - fractions.inner) * s / 2;
    const double middle = (fractions.inner + fractions.outer) * s / 4;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * opacity);
    // From here on the front edge lies on the positive x axis, so the trail, beam and tip are
    // drawn as if the angle were 0.
    p.translate(square.center());
    p.rotate(angle * 180 / std::numbers::pi);  // clockwise on screen, y down
    const QRectF local(-s / 2, -s / 2, s, s);

    // The trail: clear at its back edge (-0.88), strongest at the front (0).
    const QPainterPath trail = SunburstSectorShape{fractions.inner, fractions.outer, -0.88, 0}.path(local);
    // A conical gradient's angle runs counter-clockwise in degrees from 3
    // o'clock; stops from the front edge (0) back to the trail's end.
    QConicalGradient sweep(QPointF(0, 0), 0);
    // Converts the trail's length into a share of the full turn, about 0.140; the middle stop then
    // falls at about 0.059.
    const double back = 0.88 / (2 * std::numbers::pi);
    sweep.setColorAt(0, accent(0.28));
    sweep.setColorAt(back * (1 - 0.58), accent(0.08));
    sweep.setColorAt(back, accent(0));
    sweep.setColorAt(1, accent(0));
    p.fillPath(trail, sweep);

    // The beam across the band along the front edge.
    const QRectF beam(middle - thickness / 2, -0.625, thickness, 1.25);
    QPainterPath capsule;
    capsule.addRoundedRect(beam, 0.625, 0.625);
    glow(p, capsule, accent(0.55), 3);
    // Runs from the outer end inwards, so the beam is faint accent outside and nearly white
    // inside.
    QLinearGradient beamFill(beam.right(), 0, beam.left(), 0);
    beamFill.setColorAt(0, accent(0.18));
    beamFill.setColorAt(1, white(0.88));
    p.fillPath(capsule, beamFill);

    // The tip on the band's outer edge.
    const double tipX = fractions.outer * s / 2;
    QPainterPath tip;
    tip.addEllipse(QPointF(tipX, 0), 2.25, 2.25);
    glow(p, tip, accent(0.72), 5);
    p.fillPath(tip, white(0.94));
    p.strokePath(tip, QPen(accent(0.76), 1.5));
    p.restore();
}

RadarScanOverlay::RadarScanOverlay(std::shared_ptr<Clock> clock, std::function<void()> frame, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_frame(std::move(frame)) {
    m_timer.setInterval(kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_frame(); });
    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        m_frame();
    });
    // The sweep keeps turning while it fades out, so the timer stops only here. Calling stop() on
    // the fade does not emit finished, so reversing a fade halfway does not end up in this
    // handler.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_shown) m_timer.stop();
    });
}

void RadarScanOverlay::setShown(bool shown, bool reduceMotion) {
    const bool changed = shown != m_shown || reduceMotion != m_reduceMotion;
    m_shown = shown;
    m_reduceMotion = reduceMotion;
    // Repeating the same state leaves a running fade alone instead of restarting it.
    if (!changed) return;
    const double target = shown ? 1 : 0;
    m_fade.stop();
    if (reduceMotion) {
        m_opacity = target;
        m_timer.stop();
    } else {
        // Starting from the current opacity avoids a jump when a fade is reversed: hiding at 0.4
        // goes from 0.4 to 0, still over the full duration.
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(target);
        m_fade.start();
        // When only reduceMotion is switched off while the sweep is hidden, the opacity is 0 and
        // the timer stays off.
        if (shown || m_opacity > 0) m_timer.start();
    }
    m_frame();
}

double RadarScanOverlay::angle() const {
    // Reading the clock instead of counting ticks means that late or dropped frames do not slow
    // the sweep.
    return SunburstChartPresentation::sweepAngle(m_clock->now(), m_reduceMotion);
}

void RadarScanOverlay::paint(QPainter& painter, const QRectF& square, SunburstFractions fractions) const {
    if (!isVisible()) return;
    RadarScanSweep{fractions, angle()}.paint(painter, square, m_opacity);
}

}  // namespace dravik
