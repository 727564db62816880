/*
 * Draws a speed gauge in two layers: a cached pixmap with the parts that seldom change, and the
 * arc, tip and figure painted live over it. setPresentation() stores the new state, asks for the
 * smallest repaint that covers it and sends the needle and glow to their targets. The needle's
 * animation moves a position that repaintNeedle() turns into either a full update or just the
 * swept area. paintEvent() records the position it drew, which is where the next swept area
 * starts. The size methods and dialArea() share the same glow room and aspect ratio and must
 * change together.
 */
#include "screens/views/speedtest/SpeedGauge.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/Motion.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/SymbolIcon.h"
#include "screens/views/speedtest/SpeedTestColors.h"

namespace dravik {

namespace {

// The needle's spring: a response of 0.6 seconds, a damping fraction of 0.8.
constexpr double kGaugeSpringResponse = 0.6;
constexpr double kGaugeSpringDamping = 0.8;

// The settle time is worked out once and used twice: as the animation's length and to turn its 0
// to 1 progress back into seconds. The two uses must agree, or the spring would be cut short or
// stretched.
double gaugeSpringSettle() {
    static const double settle = Motion::springSettleDuration(kGaugeSpringResponse, kGaugeSpringDamping);
    return settle;
}

qreal gaugeSpringCurve(qreal progress) {
    // A spring only draws near its target, so the last step is set to exactly 1 and the needle
    // ends on the value asked for.
    if (progress >= 1) return 1;
    return Motion::spring(progress * gaugeSpringSettle(), kGaugeSpringResponse, kGaugeSpringDamping);
}

QEasingCurve gaugeSpring() {
    QEasingCurve curve;
    // Qt takes a plain function pointer here, which cannot carry captured values; that is why the
    // spring's settings are constants of this file.
    curve.setCustomType(gaugeSpringCurve);
    return curve;
}

QPointF gaugePoint(const Point& p, const QPointF& origin) { return {origin.x() + p.x, origin.y() + p.y}; }

// The arc from the scale's start to `position`; Qt counts degrees
// counter-clockwise on screen, so a gauge angle θ is Qt's −θ.
QPainterPath gaugeArcPath(const GaugeDial& dial, const QPointF& origin, double position, double radius) {
    const QRectF box(origin.x() + dial.centerX - radius, origin.y() + dial.centerY - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Moves to the arc's first point before drawing. Otherwise arcTo() would join the path's
    // default start at (0, 0) to the arc with a straight line.
    path.arcMoveTo(box, -gaugeAngle(0));
    // For the full scale, 150° to 390°, this starts at −150 and sweeps by −240, which is clockwise
    // in Qt.
    path.arcTo(box, -gaugeAngle(0), -(gaugeAngle(position) - gaugeAngle(0)));
    return path;
}

// Text centred on a point, in a design font.
void drawCentred(QPainter& painter, const QString& text, const FontSpec& font, const QPointF& centre,
                 const QColor& color) {
    const QFontMetricsF metrics(DesignFonts::font(font));
    const double width = DesignText::width(text, font);
    // Centres the box from ascent to descent, not the baseline. With ascent 12, descent 4 and a
    // centre at 50, the baseline is 54 and the box runs from 42 to 58.
    const double baseline = centre.y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.setPen(color);
    DesignText::draw(painter, QPointF(centre.x() - width / 2, baseline), text, font);
}

}  // namespace

SpeedGauge::SpeedGauge(QWidget* parent)
    : QWidget(parent),
      m_glow(this, 300, DesignAnimation::easeInOut()) {
    setObjectName(QStringLiteral("speedGauge"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the size policy, layouts would not ask heightForWidth() for the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_needle.setDuration(static_cast<int>(std::lround(gaugeSpringSettle() * 1000)));
    m_needle.setEasingCurve(gaugeSpring());
    connect(&m_needle, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_needlePosition = value.toDouble();
        repaintNeedle();
    });
    DesignContext::repaintOnChange(this);
}

void SpeedGauge::setPresentation(const SpeedGaugePresentation& presentation) {
    if (presentation == m_presentation) return;
    // Compared before m_presentation is overwritten below, as is the look of the gauge.
    const bool named = presentation.title != m_presentation.title;
    // A new figure of the same step changes only the needle and the readout.
    SpeedGaugePresentation sameLook = m_presentation;
    // Puts the new figure into a copy of the old state. If the copy then equals the new state, no
    // other field differs; a field added to the type later counts as a change of look without
    // being listed here.
    sameLook.reading = presentation.reading;
    sameLook.accessibilityValue = presentation.accessibilityValue;
    const bool onlyTheFigure = sameLook == presentation;
    // Must be stored before the calls below: readoutRect() lays out the new reading, and
    // repaintNeedle() asks whether the arc is shown. The rectangle spans the dial's full width, so
    // a shorter figure also clears a longer one.
    m_presentation = presentation;
    if (named) setAccessibleName(QString::fromStdString(presentation.title));
    if (onlyTheFigure)
        update(readoutRect());
    else
        update();
    moveNeedle(gaugePosition(presentation.reading));
    m_glow.setTarget(gaugeGlowOpacity(presentation.isActive));
}

void SpeedGauge::moveNeedle(double target) {
    // Progress reports may repeat a reading. Restarting the spring for the same target would hold
    // the needle back, so a needle that is on its way or has arrived is left alone.
    if (target == m_needleTarget && (m_needle.state() == QAbstractAnimation::Running || m_needlePosition == target))
        return;
    m_needleTarget = target;
    m_needle.stop();
    if (!DesignAnimation::shouldAnimate(this)) {
        m_needlePosition = target;
        repaintNeedle();
        return;
    }
    // Starts from where the needle is drawn, not from the old target. If it is at 0.3 on its way
    // to 0.5 and 0.7 arrives, it runs from 0.3 to 0.7 without a jump.
    m_needle.setStartValue(m_needlePosition);
    m_needle.setEndValue(target);
    m_needle.start();
}

void SpeedGauge::repaintNeedle() {
    int reached = 0;
    // One bit per label, built as in face() so that the two can be compared: labels 0 and 1
    // reached give 3.
    for (int i = 0; i < 4; ++i)
        if (gaugeLabelReached(i, m_needlePosition)) reached |= 1 << i;
    // A missing face or a changed set of labels needs the whole gauge. Otherwise the position
    // shows only in the arc and its tip, so with the arc hidden nothing is repainted. The swept
    // area starts at the last painted position because several steps may pass between two paints.
    if (m_face.isNull() || reached != m_faceKey.reached)
        update();
    else if (m_presentation.showsArc)
        update(sweptRect(m_paintedPosition, m_needlePosition));
}

QRect SpeedGauge::sweptRect(double from, double to) const {
    const QRectF area = dialArea();
    const GaugeDial dial(area.width(), area.height());
    const double low = std::min(from, to);
    const double high = std::max(from, to);
    // Points along the swept arc: 16 chords bulge less than the margin.
    constexpr int kSamples = 16;
    // The limits start reversed, so the first point sets all four sides.
    double left = std::numeric_limits<double>::max();
    double top = left;
    double right = std::numeric_limits<double>::lowest();
    double bottom = right;
    // The loop includes both ends, giving 17 points. From 0.2 to 0.6 they lie 0.025 apart.
    for (int i = 0; i <= kSamples; ++i) {
        const Point point = dial.pointAt(low + (high - low) * i / kSamples);
        left = std::min(left, point.x), right = std::max(right, point.x);
        top = std::min(top, point.y), bottom = std::max(bottom, point.y);
    }
    // The stroke's round end, the glow around it and antialiasing.
    const double margin = dial.strokeWidth / 2 + kGaugeGlowRadius + 3;
    // toAlignedRect() rounds outwards, so pixels that are partly covered are repainted too.
    return QRectF(area.left() + left - margin, area.top() + top - margin, right - left + 2 * margin,
                  bottom - top + 2 * margin)
        .toAlignedRect();
}

QRect SpeedGauge::readoutRect() const {
    const QRectF area = dialArea();
    const GaugeDial dial(area.width(), area.height());
    const GaugeReadout readout = gaugeReadout(dial, m_presentation.reading);
    const double unitHeight = QFontMetricsF(DesignFonts::font(readout.unitFont)).height();
    // Adds the two line heights without the 2 by which paintEvent() pulls the unit up. With the 4
    // added on each side, the text's box lies 5 inside the top and bottom of this area.
    const double height = readout.lineHeight + unitHeight;
    // The figure is never cut, so it may be as wide as the dial.
    return QRectF(area.left(), area.top() + dial.centerY - height / 2 - 4, area.width(), height + 8).toAlignedRect();
}

QString SpeedGauge::accessibleElementValue() const { return QString::fromStdString(m_presentation.accessibilityValue); }

QSize SpeedGauge::sizeHint() const {
    // The glow's room counts twice across but once in height, since dialArea() leaves it at the
    // left, right and top and not at the bottom.
    return {static_cast<int>(kGaugeMaximumWidth) + 2 * kGlowRoom,
            static_cast<int>(std::ceil(kGaugeMaximumWidth / kGaugeAspectRatio)) + kGlowRoom};
}

QSize SpeedGauge::minimumSizeHint() const { return {120, 100}; }

int SpeedGauge::heightForWidth(int width) const {
    // The clamp keeps narrow widths from going negative: 20 or less leaves a dial of 0 and a
    // height of just the glow's room.
    const double dial = std::clamp<double>(width - 2 * kGlowRoom, 0, kGaugeMaximumWidth);
    return static_cast<int>(std::ceil(dial / kGaugeAspectRatio)) + kGlowRoom;
}

QRectF SpeedGauge::dialArea() const {
    const QRectF room = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, 0);
    double w = std::clamp<double>(room.width(), 0, kGaugeMaximumWidth);
    double h = w / kGaugeAspectRatio;
    // When the height is the tighter limit, the width is derived from it instead, so the aspect
    // ratio holds either way.
    if (h > room.height()) {
        h = std::max(0.0, room.height());
        w = h * kGaugeAspectRatio;
    }
    return {room.x() + (room.width() - w) / 2, room.y() + (room.height() - h) / 2, w, h};
}

const QPixmap& SpeedGauge::face(const QRectF& area) {
    const Appearance appearance = DesignContext::shared().appearance();
    const double position = m_needlePosition;
    int reached = 0;
    for (int i = 0; i < 4; ++i)
        if (gaugeLabelReached(i, position)) reached |= 1 << i;
    // Holds what the face's drawing depends on; something new drawn below must be added here, or
    // an old picture would be reused. Appearance and direction share one number, which stays
    // unambiguous while the direction is 0 or 1: appearance 1 gives 2 or 3.
    const FaceKey key{area.size().toSize(), devicePixelRatioF(), static_cast<int>(appearance) * 2 +
                                                                     static_cast<int>(m_presentation.direction),
                      reached, m_presentation.caption + "\n" + m_presentation.symbol};
    if (key == m_faceKey && !m_face.isNull()) return m_face;
    m_faceKey = key;
    ++m_faceRenders;

    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below stays in
    // logical units. A dial 300 wide at ratio 2 gets 600 pixels and stays sharp.
    m_face = QPixmap((area.size() * dpr).toSize());
    m_face.setDevicePixelRatio(dpr);
    // A new QPixmap has undefined contents, and the widget behind must show through between the
    // marks.
    m_face.fill(Qt::transparent);
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const GaugeDial dial(area.width(), area.height());
    // The pixmap holds the dial alone, so it is drawn from (0, 0); paintEvent() adds the dial's
    // offset when it places the picture.
    const QPointF origin(0, 0);

    // The track, in primary at 0.08.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(speedTestColor(TXColor::text, 0.08), dial.strokeWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(gaugeArcPath(dial, origin, 1, dial.arcRadius));

    for (const GaugeScaleLabel& label : gaugeScaleLabels(dial, position)) {
        const QColor color = speedTestColor(label.color);
        if (label.tick) {
            p.setPen(QPen(color, kGaugeTickWidth, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(gaugePoint((*label.tick)[0], origin), gaugePoint((*label.tick)[1], origin));
        }
        drawCentred(p, QString::fromStdString(label.text), kGaugeLabelFont, gaugePoint(label.centre, origin), color);
    }

    // The caption: the symbol and the upper-cased title in the high-end colour.
    const QColor captionColor = speedTestColor(gaugePalette(m_presentation.direction, appearance).end);
    const QString caption = QString::fromStdString(m_presentation.caption);
    const double symbolSide = SymbolIcon::boxSide(kGaugeCaptionFont.size);
    const double textWidth = DesignText::width(caption, kGaugeCaptionFont);
    // Symbol, gap and text are centred as one. With widths 14, 4 and 60 the total is 78, so the
    // symbol starts 39 left of the centre and the text is centred 9 right of it.
    const double total = symbolSide + kGaugeCaptionSpacing + textWidth;
    const double left = dial.centerX - total / 2;
    const double y = dial.captionY();
    SymbolIcon::paint(p, QRectF(left, y - symbolSide / 2, symbolSide, symbolSide), m_presentation.symbol,
                      kGaugeCaptionFont.size, captionColor);
    drawCentred(p, caption, kGaugeCaptionFont, QPointF(left + symbolSide + kGaugeCaptionSpacing + textWidth / 2, y),
                captionColor);
    return m_face;
}

void SpeedGauge::paintEvent(QPaintEvent*) {
    const QRectF area = dialArea();
    // Returns before face() is asked for a pixmap with no usable size.
    if (area.width() < 1 || area.height() < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawPixmap(area.topLeft(), face(area));

    const GaugeDial dial(area.width(), area.height());
    const QPointF origin = area.topLeft();
    const QPointF centre(origin.x() + dial.centerX, origin.y() + dial.centerY);
    const double position = m_needlePosition;
    // The next swept area is measured from here, so this must be the position actually used for
    // the arc below.
    m_paintedPosition = position;
    const GaugePalette palette = gaugePalette(m_presentation.direction, DesignContext::shared().appearance());
    if (m_presentation.showsArc) {
        const QPainterPath arc = gaugeArcPath(dial, origin, position, dial.arcRadius);
        // The glow: widening strokes of the high-end colour, each faint, so
        // together they fade out over the glow's radius.
        if (const double glow = m_glow.value(); glow > 0) {
            constexpr int kLayers = 5;
            // Goes from the widest stroke to the narrowest. All five overlap near the arc but only
            // the widest reaches the full radius, which makes the fade.
            for (int i = kLayers; i >= 1; --i) {
                const double grow = kGaugeGlowRadius * i / kLayers;
                p.setPen(QPen(speedTestColor(palette.end, glow / kLayers), dial.strokeWidth + 2 * grow, Qt::SolidLine,
                              Qt::RoundCap));
                p.drawPath(arc);
            }
        }
        // The gradient runs clockwise from the scale's start (150°) to its
        // end (390°): in Qt's counter-clockwise degrees it starts at −30°
        // with the end colour and reaches the start colour 240° later.
        QConicalGradient gradient(centre, -30);
        gradient.setColorAt(0, speedTestColor(palette.end));
        gradient.setColorAt(2.0 / 3.0, speedTestColor(palette.start));
        // Repeats the end colour where the gradient closes on itself, so the round cap that
        // reaches past the scale's end does not pick up another colour.
        gradient.setColorAt(1, speedTestColor(palette.end));
        p.setPen(QPen(QBrush(gradient), dial.strokeWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(arc);

        const QPointF tip = gaugePoint(dial.pointAt(position), origin);
        const double d = dial.tipDiameter();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(tip, d / 2, d / 2);
    }

    // The readout: the figure over its unit, centred on the dial's centre;
    // its first line keeps one height so the column does not jump.
    const GaugeReadout readout = gaugeReadout(dial, m_presentation.reading);
    const QFontMetricsF unitMetrics(DesignFonts::font(readout.unitFont));
    const double unitHeight = unitMetrics.height();
    // The unit sits 2 closer than the line height. With a line of 40 and a unit of 14 the column
    // is 52: the figure is centred 6 above the dial's centre and the unit 19 below it.
    const double top = centre.y() - (readout.lineHeight - 2 + unitHeight) / 2;
    drawCentred(p, QString::fromStdString(readout.value), readout.valueFont,
                QPointF(centre.x(), top + readout.lineHeight / 2), speedTestColor(readout.valueColor));
    // The unit's space is counted in `top` even when it is not drawn, so its absence alone does
    // not move the figure.
    if (readout.showsUnit)
        drawCentred(p, QString::fromStdString(readout.unit), readout.unitFont,
                    QPointF(centre.x(), top + readout.lineHeight - 2 + unitHeight / 2), speedTestColor(TXColor::secondary));
}

}  // namespace dravik
