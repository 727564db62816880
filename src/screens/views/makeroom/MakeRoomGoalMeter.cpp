/*
 * Paints the planned amount, a segmented bar, a goal badge and a legend, and ties the bar to a
 * hover state shared with other views. New data arrives through setPresentation, which may start
 * animations whose ticks ask for repaints. Painting, hit testing and tooltips all ask
 * currentLayout for positions instead of keeping their own, so they agree at the current width.
 * The pointer writes the candidate into the hover object, and the meter's own observer of that
 * object then repaints the bar and places the tooltip.
 */
#include "screens/views/makeroom/MakeRoomGoalMeter.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "screens/makeroom/MakeRoomHover.h"
#include "screens/views/makeroom/MakeRoomHeading.h"
#include "screens/views/makeroom/MakeRoomMotion.h"

namespace dravik::views {

namespace {

namespace Meter = ::dravik::MakeRoomGoalMeter;

// This and the damping go both to the animation's setup and to springProgress in paintEvent; the
// two places must use the same pair.
constexpr double kMeterSpring = 0.4;
constexpr double kDamping = 0.85;
constexpr int kRowGap = 12;
constexpr int kLegendHeight = 16;
constexpr int kSweepMs = 900;
constexpr double kGlintWidth = 90;

QColor color(TXColor token) { return DesignContext::shared().color(token); }
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

const FontSpec kPlannedFont{30, FontWeight::semibold, true};
const FontSpec kGoalFont = TXType::body.withMonospacedDigits();
const FontSpec kStatusFont = TXType::secondary.withWeight(FontWeight::semibold).withMonospacedDigits();
const FontSpec kTipFont{12, FontWeight::medium, true};

// Size of the status capsule. The 22 is the 11 of padding that paintEvent leaves at the left,
// twice, and the 5 is its gap after the symbol, so these numbers must change together. Text 60
// wide without a symbol gives 82.
QSizeF statusSize(const MakeRoomMeterPresentation& m) {
    const QFontMetricsF metrics(DesignFonts::font(kStatusFont));
    double width = metrics.horizontalAdvance(toQt(m.statusText)) + 22;
    if (m.statusSymbol) width += SymbolIcon::boxSide(12) + 5;
    return {std::ceil(width), std::ceil(metrics.height() + 10)};
}

// The bar's tooltip: a capsule that never takes the pointer.
class MeterTip : public QWidget {
public:
    explicit MeterTip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("meterToolTip"));
    }
    // Cuts the text first and then fits the widget to what is left. The 18 is the capsule's side
    // padding; the further 8 each way is the margin in which paintEvent draws the shadow. Text
    // 100.3 wide gives a capsule of 119 in a widget of 127.
    void setText(const QString& text) {
        const QFontMetricsF metrics(DesignFonts::font(kTipFont));
        const double room = Meter::kTooltipMaxWidth - 18;
        m_text = metrics.elidedText(text, Qt::ElideRight, room);
        const int width = static_cast<int>(std::ceil(std::min<double>(metrics.horizontalAdvance(m_text), room))) + 18;
        resize(width + 8, static_cast<int>(std::ceil(metrics.height())) + 8 + 8);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The capsule sits 4 in and 2 down, with more margin below because the shadow falls
        // downward. placeToolTip subtracts the same 4 and 2.
        const QRectF shape(4, 2, width() - 8, height() - 8);
        Shadow shadow{Rgba{0, 0, 0, 0.12}, 4, 0, 2};
        DesignPainting::paintShadow(p, shape, shape.height() / 2, shadow, true);
        DesignPainting::fillRoundedRect(p, shape, shape.height() / 2, color(TXColor::surfaceRaised),
                                        withAlpha(color(TXColor::line), 0.6), 0.5);
        p.setFont(DesignFonts::font(kTipFont));
        p.setPen(color(TXColor::text));
        p.drawText(shape, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

}  // namespace

MakeRoomGoalMeter::MakeRoomGoalMeter(MakeRoomHover& hover, QWidget* parent) : QWidget(parent), m_hover(hover) {
    setObjectName(QStringLiteral("goalMeter"));
    setAccessibleName(QStringLiteral("Plan progress"));
    // Without tracking, Qt reports moves just while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
    // A new candidate may come from another view as well as from this bar; both take this route,
    // so the tooltip follows either.
    m_observations.push_back(m_hover.candidateID().observe([this](const auto&) { hoverChanged(); }));
    m_observations.push_back(m_hover.preview().observe([this](const auto&) { update(); }));

    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(kSweepMs);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // Qt needs the last point of the curve at (1, 1), or the sweep would not end at its end value.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_sweep.setEasingCurve(easeInOut);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Comes after the state has left Running, so this repaint draws the bar without the glint.
    connect(&m_sweep, &QVariantAnimation::finished, this, [this] { update(); });

    makeRoomSpring(m_change, kMeterSpring, kDamping);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_change, &QVariantAnimation::finished, this, [this] { update(); });

    m_bounce.setStartValue(0.0);
    m_bounce.setEndValue(1.0);
    m_bounce.setDuration(360);
    connect(&m_bounce, &QVariantAnimation::valueChanged, this, [this] { update(barRow()); });
}

// The tooltip usually belongs to the parent widget and would otherwise outlive the meter. If the
// parent has already deleted it, the QPointer is null and the delete does nothing.
MakeRoomGoalMeter::~MakeRoomGoalMeter() { delete m_tip.data(); }

// Packs the 16 bytes into two integers, earlier bytes in the higher bits, so that ids compare as
// two numbers.
MakeRoomGoalMeter::IdKey MakeRoomGoalMeter::idKey(const Uuid& id) {
    IdKey key{0, 0};
    for (std::size_t i = 0; i < 8; ++i) key.first = (key.first << 8) | id.bytes()[i];
    for (std::size_t i = 8; i < 16; ++i) key.second = (key.second << 8) | id.bytes()[i];
    return key;
}

namespace {

// Gives the slot where probing for an id starts. The mask must be a power of two minus 1: with 7
// the result is 0 to 7. The products wrap around, which is well defined for unsigned integers.
std::size_t slotOf(const std::pair<std::uint64_t, std::uint64_t>& id, std::size_t mask) {
    // Ids made by hand may share their first half: both halves are mixed.
    return static_cast<std::size_t>((id.first ^ (id.second * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 17) &
           mask;
}

}  // namespace

// Rebuilds the table from a layout. The size doubles until it is at least twice the number of
// segments: 4 segments get 8 slots, 5 get 16. That always leaves free slots, which both this
// probing and the one in positionBefore need in order to end.
void MakeRoomGoalMeter::rememberPositions(const MakeRoomMeterLayout& before) {
    std::size_t size = 8;
    while (size < before.placed.size() * 2) size *= 2;
    m_from.assign(size, FromPosition{});
    const std::size_t mask = size - 1;
    for (const MakeRoomPlacedSegment& s : before.placed) {
        const IdKey id = idKey(s.id);
        std::size_t slot = slotOf(id, mask);
        while (m_from[slot].used && m_from[slot].id != id) slot = (slot + 1) & mask;
        // If an id occurs twice, the later segment overwrites the earlier.
        m_from[slot] = {id, s.x, s.width, true};
    }
}

// Returns null for a segment that was not in the remembered layout, or when nothing has been
// remembered yet. Entries are never removed one by one, so the first unused slot proves that the
// id is absent. The pointer holds until the next rememberPositions.
const MakeRoomGoalMeter::FromPosition* MakeRoomGoalMeter::positionBefore(const IdKey& id) const {
    if (m_from.empty()) return nullptr;
    const std::size_t mask = m_from.size() - 1;
    for (std::size_t slot = slotOf(id, mask);; slot = (slot + 1) & mask) {
        if (!m_from[slot].used) return nullptr;
        if (m_from[slot].id == id) return &m_from[slot];
    }
}

void MakeRoomGoalMeter::setPresentation(MakeRoomMeterPresentation meter, bool spring, bool glint) {
    if (spring && DesignAnimation::shouldAnimate(this)) {
        // Must run before m_meter is replaced below, since currentLayout reads it and the old
        // positions are wanted.
        rememberPositions(currentLayout());
        // Starting a running animation does nothing in Qt; the stop makes it begin again. The same
        // goes for the other two below.
        m_change.stop();
        m_change.start();
    }
    // Both comparisons need the old presentation, so they come before the move.
    const bool coveredChanged = meter.covered != m_meter.covered;
    const bool sizeChanged = meter.showsLegend != m_meter.showsLegend;
    m_meter = std::move(meter);
    if (coveredChanged && DesignAnimation::shouldAnimate(this)) {
        m_bounce.stop();
        m_bounce.start();
    }
    if (glint) {
        m_sweep.stop();
        m_sweep.start();
    }
    // The legend changes the preferred height, which the parent's layout has to learn about.
    if (sizeChanged) updateGeometry();
    // The segments may have moved under a hovered candidate, so its tooltip has to be placed
    // again.
    hoverChanged();
    update();
}

// Measured at full font size, so the bar below doesn't jump when paintEvent shrinks the headline
// to fit.
int MakeRoomGoalMeter::headlineHeight() const {
    const QFontMetricsF metrics(DesignFonts::font(kPlannedFont));
    return static_cast<int>(std::ceil(std::max(metrics.height(), statusSize(m_meter).height())));
}

// With a headline of 37 and a badge of 28 the height is 37 + 12 + 28 = 77, and 105 with the
// legend's 12 + 16.
QSize MakeRoomGoalMeter::sizeHint() const {
    int height = headlineHeight() + kRowGap + static_cast<int>(m_meter.badgeSize);
    if (m_meter.showsLegend) height += kRowGap + kLegendHeight;
    return {480, height};
}

QSize MakeRoomGoalMeter::minimumSizeHint() const { return {static_cast<int>(m_meter.badgeSize), sizeHint().height()}; }

// The row is as high as the badge, not the thinner bar, so the pointer also counts as in the bar
// slightly above and below it.
QRect MakeRoomGoalMeter::barRow() const {
    return QRect(0, headlineHeight() + kRowGap, width(), static_cast<int>(m_meter.badgeSize));
}

MakeRoomMeterLayout MakeRoomGoalMeter::currentLayout() const { return Meter::layout(m_meter, width(), m_hover); }

QString MakeRoomGoalMeter::accessibleElementValue() const { return toQt(m_meter.accessibilityValue); }

// The cast holds because placeToolTip is the one place that sets m_tip, and it creates a MeterTip.
QString MakeRoomGoalMeter::toolTipText() const { return m_tip && m_tip->isVisible() ? static_cast<MeterTip*>(m_tip.data())->text() : QString(); }

void MakeRoomGoalMeter::hoverChanged() {
    update(barRow());
    placeToolTip();
}

void MakeRoomGoalMeter::placeToolTip() {
    // Only a hovered segment has a tooltip: skip laying out the whole plan.
    const MakeRoomMeterLayout layout = m_hover.candidateID().value() && isVisible() ? currentLayout()
                                                                                    : MakeRoomMeterLayout{};
    if (!layout.tooltip || !isVisible()) {
        if (m_tip) m_tip->hide();
        return;
    }
    // The tooltip overlaps what lies below the meter, so it lives in the parent.
    QWidget* host = parentWidget() ? parentWidget() : this;
    // Created on first use and kept for later hovers; made anew if its parent has deleted it.
    if (!m_tip) m_tip = new MeterTip(host);
    auto* tip = static_cast<MeterTip*>(m_tip.data());
    tip->setText(toQt(layout.tooltip->text));
    const QPoint origin = host == this ? barRow().topLeft() : mapTo(host, barRow().topLeft());
    // Moves the widget back by its shadow margin, so that the capsule lands on the layout's
    // position. With the row at (20, 60) and a tooltip at (100, 34), the widget goes to (116, 92)
    // and the capsule to (120, 94).
    tip->move(origin + QPoint(static_cast<int>(std::lround(layout.tooltip->x)) - 4,
                              static_cast<int>(std::lround(layout.tooltip->y)) - 2));
    if (auto* effect = graphicsEffect()) (void)effect;
    tip->setWindowOpacity(m_meter.opacity);
    tip->show();
    // Siblings added after the tooltip would otherwise cover it.
    tip->raise();
}

// Clears the candidate just once, on the way out of the bar. Clearing it on every move elsewhere
// in the meter would wipe a candidate that another view has set in the shared hover.
void MakeRoomGoalMeter::pointerAt(QPointF position) {
    const bool inBar = barRow().contains(position.toPoint());
    if (inBar) {
        m_pointerInBar = true;
        const double x = position.x();
        m_hover.setCandidateID(Meter::hitTest(currentLayout().placed, x));
    } else if (m_pointerInBar) {
        m_pointerInBar = false;
        m_hover.setCandidateID(std::nullopt);
    }
}

void MakeRoomGoalMeter::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position());
    QWidget::mouseMoveEvent(event);
}

void MakeRoomGoalMeter::leaveEvent(QEvent* event) {
    // A pointer that leaves the widget straight from the bar sends no further move, so the
    // candidate is cleared here.
    if (m_pointerInBar) {
        m_pointerInBar = false;
        m_hover.setCandidateID(std::nullopt);
    }
    QWidget::leaveEvent(event);
}

// Answers Qt's tooltip request for the goal badge alone, using the rectangle paintEvent draws it
// in. Returning true elsewhere too keeps the default handling out of it.
bool MakeRoomGoalMeter::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const MakeRoomMeterLayout layout = currentLayout();
        const QRect row = barRow();
        const QRectF badge(layout.badgeX, row.top(), m_meter.badgeSize, m_meter.badgeSize);
        if (badge.contains(help->pos()))
            QToolTip::showText(help->globalPos(), plainToolTip(toQt(m_meter.badgeTooltip)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// The tooltip is placed in the parent's coordinates, so it doesn't follow when the meter moves.
void MakeRoomGoalMeter::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeToolTip();
}

void MakeRoomGoalMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToolTip();
}

// Hiding the meter doesn't hide a tooltip that is the parent's child.
void MakeRoomGoalMeter::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_tip) m_tip->hide();
}

// Takes one layout for the whole pass, then paints the headline, status, bar, goal badge and
// legend. The badge comes after the bar because it may lie over the track.
void MakeRoomGoalMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_meter.opacity);
    const MakeRoomMeterLayout layout = currentLayout();

    // Headline: the planned amount and the goal, shrinking to 75 % before it is cut.
    const QSizeF status = statusSize(m_meter);
    const int headline = headlineHeight();
    const double room = std::max(0.0, width() - status.width() - 8);
    const QString planned = toQt(m_meter.plannedText);
    const QString goal = toQt(m_meter.goalText);
    double scale = 1;
    // Tries 1, 0.95, 0.9 and so on until both texts fit. If none does, the loop ends at about 0.75
    // and the texts are elided below.
    for (; scale > 0.75; scale -= 0.05) {
        const double w = QFontMetricsF(DesignFonts::font(kPlannedFont, scale)).horizontalAdvance(planned) +
                         QFontMetricsF(DesignFonts::font(kGoalFont, scale)).horizontalAdvance(goal);
        if (w <= room) break;
    }
    const QFont plannedFont = DesignFonts::font(kPlannedFont, scale);
    const QFont goalFont = DesignFonts::font(kGoalFont, scale);
    const QFontMetricsF plannedMetrics(plannedFont);
    // Centres the larger text in the headline: height 40, ascent 29 and descent 7 give a baseline
    // at 31, with 2 free above and below. The goal shares this baseline.
    const double baseline = (headline + plannedMetrics.ascent() - plannedMetrics.descent()) / 2;
    const QString plannedShown = plannedMetrics.elidedText(planned, Qt::ElideRight, room);
    p.setFont(plannedFont);
    p.setPen(color(TXColor::text));
    p.drawText(QPointF(0, baseline), plannedShown);
    const double goalX = plannedMetrics.horizontalAdvance(plannedShown);
    // The goal gets what the amount leaves over, and is dropped when nothing is left.
    if (goalX < room) {
        p.setFont(goalFont);
        p.setPen(color(TXColor::secondary));
        p.drawText(QPointF(goalX, baseline), QFontMetricsF(goalFont).elidedText(goal, Qt::ElideRight, room - goalX));
    }

    // Status badge.
    const QRectF badgeRect(width() - status.width(), (headline - status.height()) / 2, status.width(), status.height());
    DesignPainting::fillRoundedRect(p, badgeRect, badgeRect.height() / 2, color(m_meter.statusFill));
    double textX = badgeRect.left() + 11;
    if (m_meter.statusSymbol) {
        const double side = SymbolIcon::boxSide(12);
        SymbolIcon::paint(p, QRectF(textX, badgeRect.center().y() - side / 2, side, side), *m_meter.statusSymbol, 12,
                          color(m_meter.statusColor));
        textX += side + 5;
    }
    p.setFont(DesignFonts::font(kStatusFont));
    p.setPen(color(m_meter.statusColor));
    p.drawText(QRectF(textX, badgeRect.top(), badgeRect.right() - textX, badgeRect.height()),
               Qt::AlignVCenter | Qt::AlignLeft, toQt(m_meter.statusText));

    // Track, segments, preview and glint, clipped to the capsule.
    const QRect row = barRow();
    // Centres the bar in the row: a badge of 28 and a bar of 12 leave 8 above it.
    const double barTop = row.top() + (m_meter.badgeSize - m_meter.barHeight) / 2;
    const QRectF track(0, barTop, layout.trackWidth, m_meter.barHeight);
    // The clip, and the opacity changed for each segment, last until the matching restore; the
    // badge must not be clipped to the capsule.
    p.save();
    const QPainterPath capsule = DesignPainting::roundedRect(track, m_meter.barHeight / 2);
    p.setClipPath(capsule);
    p.fillPath(capsule, withAlpha(DesignContext::shared().color(SystemColor::label), 0.07));
    const double t = springProgress(m_change, kMeterSpring, kDamping);
    for (std::size_t i = 0; i < layout.placed.size(); ++i) {
        const MakeRoomPlacedSegment& s = layout.placed[i];
        double x = s.x;
        double w = s.width;
        // Moves each segment from its remembered place to its new one. From x 100, width 40 to x
        // 140, width 60, halfway gives x 120, width 50. A segment without a remembered place grows
        // from width 0 at its final x, and one no longer in the layout disappears at once. From t
        // = 1 on, the layout's positions are used as they are.
        if (t < 1) {
            const FromPosition* from = positionBefore(idKey(s.id));
            const double x0 = from ? from->x : s.x;
            const double w0 = from ? from->width : 0;
            x = x0 + (s.x - x0) * t;
            w = std::max(0.0, w0 + (s.width - w0) * t);
        }
        const QColor base = color(s.needsReview ? TXColor::review : TXColor::accent);
        QLinearGradient fill(0, barTop, 0, barTop + m_meter.barHeight);
        fill.setColorAt(0, base.lighter(112));
        fill.setColorAt(1, base);
        // segmentOpacity runs parallel to placed and must be at least as long.
        p.setOpacity(m_meter.opacity * layout.segmentOpacity[i]);
        p.fillPath(DesignPainting::roundedRect(QRectF(x, barTop, w, m_meter.barHeight), 2), fill);
    }
    // Undoes the last segment's opacity before the preview and glint are drawn.
    p.setOpacity(m_meter.opacity);
    if (layout.preview && layout.preview->width > 0) {
        const QColor base = color(layout.preview->needsReview ? TXColor::review : TXColor::accent);
        const QRectF shape(layout.preview->x, barTop, layout.preview->width, m_meter.barHeight);
        p.fillPath(DesignPainting::roundedRect(shape, 2), withAlpha(base, 0.22));
        QPen dashes(withAlpha(base, 0.8), 1);
        dashes.setDashPattern({3, 2});
        p.setPen(dashes);
        p.setBrush(Qt::NoBrush);
        // Drawn half a pen width inside, so that the dashes stay within the preview's area.
        p.drawPath(DesignPainting::roundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 1.5));
    }
    if (isSweeping() && layout.plannedEnd > 0) {
        const double sweep = m_sweep.currentValue().toDouble();
        // Runs from just left of the bar to the end of the planned part: with that end at 300, x
        // goes from -90 to 300, so the glint enters and leaves without a jump.
        const double x = (layout.plannedEnd + kGlintWidth) * sweep - kGlintWidth;
        // Intersecting keeps the capsule's rounded ends; replacing the clip would let the glint
        // paint over them.
        p.setClipRect(QRectF(0, barTop, layout.plannedEnd, m_meter.barHeight), Qt::IntersectClip);
        QLinearGradient glint(x, 0, x + kGlintWidth, 0);
        glint.setColorAt(0, QColor(255, 255, 255, 0));
        glint.setColorAt(0.5, QColor(255, 255, 255, 153));
        glint.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(x, barTop, kGlintWidth, m_meter.barHeight), glint);
    }
    p.restore();

    // Goal badge, bouncing once when the covered state changes.
    double grow = 1;
    // The sine is 0 at both ends and 1 in the middle, so the badge swells to 1.18 and returns to
    // its size without a jump.
    if (m_bounce.state() == QAbstractAnimation::Running)
        grow = 1 + 0.18 * std::sin(M_PI * m_bounce.currentValue().toDouble());
    const double side = m_meter.badgeSize;
    const QRectF badge(layout.badgeX, row.top(), side, side);
    p.save();
    // With the origin at the badge's centre, scaling grows it evenly on all sides instead of away
    // from the corner.
    p.translate(badge.center());
    p.scale(grow, grow);
    const QRectF centred(-side / 2, -side / 2, side, side);
    DesignPainting::paintShadow(p, centred, side / 2, Shadow{Rgba{0, 0, 0, 0.14}, 2, 0, 1}, true);
    DesignPainting::fillRoundedRect(p, centred, side / 2, color(m_meter.badgeFill),
                                    m_meter.badgeBorder ? color(*m_meter.badgeBorder) : QColor(Qt::transparent),
                                    m_meter.badgeBorder ? 1 : 0);
    const double symbolSize = m_meter.covered ? 12 : 11;
    SymbolIcon::paint(p, centred, m_meter.badgeSymbol, symbolSize, color(m_meter.badgeSymbolColor));
    p.restore();

    // Legend.
    if (m_meter.showsLegend) {
        // QRect's bottom is the last row inside, so 1 is added: a row at 49 that is 28 high has
        // bottom 76, and the legend starts at 89.
        const double top = row.bottom() + 1 + kRowGap;
        p.setFont(DesignFonts::font(TXType::metadata));
        const QFontMetricsF metrics(p.font());
        double x = 0;
        for (const auto& [token, title] :
             {std::pair{TXColor::accent, Meter::kSafeLegend}, std::pair{TXColor::review, Meter::kReviewLegend}}) {
            DesignPainting::fillRoundedRect(p, QRectF(x, top + (kLegendHeight - 10) / 2.0, 10, 10), 2, color(token));
            // Skips the swatch of 10 and a gap of 6; the 16 added after the text separates the two
            // entries.
            x += 16;
            p.setPen(color(TXColor::secondary));
            const QString text = QString::fromUtf8(title);
            p.drawText(QRectF(x, top, metrics.horizontalAdvance(text) + 2, kLegendHeight), Qt::AlignVCenter, text);
            x += metrics.horizontalAdvance(text) + 16;
        }
    }
}

}  // namespace dravik::views
