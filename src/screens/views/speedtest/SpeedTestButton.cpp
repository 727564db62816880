/*
 * Draws and handles a round button that holds a symbol over a short text, with an optional
 * progress ring. setPresentation() copies the state into the base button and sets the ring's
 * target, while hover and press set the targets of two more animated values. paintEvent() combines
 * the three values with the presentation, layering the background, the ring and then the content.
 * The hit test uses a circle of its own, built from the same inset as the painted one, so a change
 * of shape must be made in both.
 */
#include "screens/views/speedtest/SpeedTestButton.h"

#include <QConicalGradient>
#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/TextFit.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "screens/speedtest/SpeedGaugeDial.h"
#include "screens/views/speedtest/SpeedTestColors.h"

namespace dravik {

namespace {

constexpr double kButtonInset = 2;
constexpr double kButtonContentMargin = 12;
constexpr double kButtonSymbolSize = 16;
constexpr FontSpec kButtonTextFont{13, FontWeight::semibold};
constexpr double kButtonRingWidth = 3;

// The colour lightened by `amount` on each component, as a brightness change does.
QColor brightened(QColor c, double amount) {
    // Each component stops at 1 while alpha is kept: a red of 0.98 lightened by 0.05 becomes 1,
    // not 1.03.
    return QColor::fromRgbF(static_cast<float>(std::min(1.0, c.redF() + amount)),
                            static_cast<float>(std::min(1.0, c.greenF() + amount)),
                            static_cast<float>(std::min(1.0, c.blueF() + amount)), c.alphaF());
}

}  // namespace

SpeedTestButton::SpeedTestButton(QWidget* parent)
    : QAbstractButton(parent),
      m_hover(this, 150, DesignAnimation::easeOut()),
      m_scale(this, DesignAnimation::buttonDurationMs(), DesignAnimation::easeOut(), 1),
      m_progress(this, 200, QEasingCurve(QEasingCurve::Linear)) {
    setObjectName(QStringLiteral("speedTestButton"));
    setFixedSize(kWidgetSide, kWidgetSide);
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    // Both signals share one slot, which reads isDown(). Qt also sends them when a held mouse
    // leaves the hit area and comes back, so the label grows and shrinks with that too.
    connect(this, &QAbstractButton::pressed, this, &SpeedTestButton::pressChanged);
    connect(this, &QAbstractButton::released, this, &SpeedTestButton::pressChanged);
    DesignContext::repaintOnChange(this);
}

void SpeedTestButton::setPresentation(const SpeedTestButtonPresentation& p) {
    if (p == m_presentation) return;
    m_presentation = p;
    // The base class gets the text as a property; the visible label is drawn by paintEvent() from
    // m_presentation.
    setText(QString::fromStdString(p.text));
    setToolTip(plainToolTip(QString::fromStdString(p.tooltip)));
    setAccessibleName(QString::fromStdString(p.accessibilityLabel));
    setEnabled(p.enabled);
    m_progress.setTarget(p.progress);
    update();
}

void SpeedTestButton::setHovered(bool hovered) {
    m_hovered = hovered;
    m_hover.setTarget(hovered ? 1 : 0);
}

void SpeedTestButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SpeedTestButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SpeedTestButton::pressChanged() {
    // Under reduce motion the label keeps its size.
    const bool shrinks = isDown() && !DesignContext::shared().accessibility().reduceMotion;
    m_scale.setTarget(shrinks ? 0.95 : 1);
}

bool SpeedTestButton::hitButton(const QPoint& pos) const {
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = kSide / 2.0 - kButtonInset;
    // Measures from the middle of the pixel, which keeps the circle symmetrical: in a widget 100
    // wide, pixels 49 and 50 lie at −0.5 and +0.5 from the centre. Squares are compared, so no
    // root is needed.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void SpeedTestButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_presentation.opacity);
    const double scale = m_scale.value();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Scales about the centre; scaling alone would pull the button to the top left. With the
    // centre at 50 and a scale of 0.95, a point at 10 moves to 12 and the centre stays.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);

    const double inset = kShadowRoom + kButtonInset;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = circle.width() / 2;
    const double hover = m_hover.value();

    if (m_presentation.isFilled) {
        const QColor fill = speedTestColor(TXColor::accentFill);
        const Rgba shadowColor = resolve(TXColor::accentFill, DesignContext::shared().appearance()).opacity(0.35);
        // Hovering widens the shadow's blur from 6 to 10, in step with the lightening of the fill;
        // halfway through the fade it is 8.
        DesignPainting::paintShadow(p, circle, radius, Shadow{shadowColor, 6 + 4 * hover, 0, 3}, true);
        p.setPen(Qt::NoPen);
        p.setBrush(brightened(fill, 0.05 * hover));
        p.drawEllipse(circle);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(speedTestColor(TXColor::text, 0.06 + 0.04 * hover));
        p.drawEllipse(circle);
        if (m_presentation.hasBorder) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(speedTestColor(TXColor::text, 0.1), 1));
            // A pen 1 wide straddles its path, so half a pixel inwards keeps the border within the
            // filled circle.
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

    if (m_presentation.showsRing) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(speedTestColor(TXColor::text, 0.1), kButtonRingWidth, Qt::SolidLine, Qt::FlatCap));
        // The ring is centred on the circle's edge and reaches 1.5 beyond it, which fits into the
        // inset of 2.
        p.drawEllipse(circle);
        // Keeps the sweep within one turn, whatever progress was set.
        const double progress = std::clamp(m_progress.value(), 0.0, 1.0);
        if (progress > 0) {
            const Appearance appearance = DesignContext::shared().appearance();
            // The gradient starts at three o'clock and has the same colour at 0 and 1, so no seam
            // shows there; the write colour lies opposite, at nine o'clock.
            QConicalGradient gradient(centre, 0);
            const QColor readEnd = speedTestColor(GaugePalette::read(appearance).end);
            gradient.setColorAt(0, readEnd);
            gradient.setColorAt(0.5, speedTestColor(GaugePalette::write(appearance).end));
            gradient.setColorAt(1, readEnd);
            p.setPen(QPen(QBrush(gradient), kButtonRingWidth, Qt::SolidLine, Qt::RoundCap));
            // From the top, clockwise: Qt's angles run counter-clockwise.
            QPainterPath ring;
            ring.arcMoveTo(circle, 90);
            // A progress of 0.25 sweeps −90 and ends at three o'clock.
            ring.arcTo(circle, 90, -360 * progress);
            p.drawPath(ring);
        }
    }

    // The content: the symbol over the text, shrinking the text to 0.8
    // before it is cut.
    const QColor content = speedTestColor(m_presentation.contentColor);
    const QString label = QString::fromStdString(m_presentation.text);
    const double available = circle.width() - 2 * kButtonContentMargin;
    // The fitted scale has to go into every later measuring and drawing call for this text, or its
    // width and position would not match what is drawn.
    const TextFit fit = fitText(DesignText::width(label, kButtonTextFont), available, 0.8);
    const QString shown = fit.truncated ? DesignText::elided(label, kButtonTextFont, available, fit.scale) : label;
    const QFontMetricsF metrics(DesignFonts::font(kButtonTextFont, fit.scale));
    const double symbolSide = SymbolIcon::boxSide(kButtonSymbolSize);
    // The 5 is the gap between symbol and text and appears again in the baseline below. With a
    // symbol of 20 and a text height of 15 the column is 40 and starts 20 above the centre.
    const double columnHeight = symbolSide + 5 + metrics.height();
    const double top = centre.y() - columnHeight / 2;
    SymbolIcon::paint(p, QRectF(centre.x() - symbolSide / 2, top, symbolSide, symbolSide), m_presentation.symbol,
                      kButtonSymbolSize, content);
    // Measured again because a cut text differs in width from the full label, and the centring
    // needs the width that is drawn.
    const double textWidth = DesignText::width(shown, kButtonTextFont, fit.scale);
    p.setPen(content);
    DesignText::draw(p, QPointF(centre.x() - textWidth / 2, top + symbolSide + 5 + metrics.ascent()), shown,
                     kButtonTextFont, fit.scale);
}

}  // namespace dravik
