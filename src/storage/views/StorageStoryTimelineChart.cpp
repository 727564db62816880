/*
 * Draws the timeline and turns pointer, keyboard and accessibility input into selection changes.
 * Input asks the presentation for a selection write, apply() puts it into the chart's own copy and
 * moves the ring, and only then is the page's handler told. Changes from the page take the same
 * apply() path without calling the handler, so they are not echoed back. Point places and paths
 * come from a cache that is built on demand and dropped when the points or the size change.
 */
#include "storage/views/StorageStoryTimelineChart.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "design/Shadow.h"
#include "design/TXType.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace StoryTimelineChartLayout;

constexpr FontSpec kTooltipMoment = TXType::metadata.withWeight(FontWeight::semibold).withMonospacedDigits();
constexpr FontSpec kTooltipDetail = TXType::metadata.withMonospacedDigits();
constexpr double kTooltipHorizontal = 9;
constexpr double kTooltipVertical = 5;
constexpr double kTooltipSpacing = 1;
constexpr double kTooltipRadius = 7;

// Scales the colour's own alpha, so a colour at 0.5 faded by 0.24 ends at 0.12.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QPointF at(const Point& p) { return {p.x, p.y}; }

// The pen straddles the circle's edge, so the ring reaches half its width beyond `diameter`: a
// diameter of 10 with a ring of 2 covers 12.
void ringedCircle(QPainter& painter, const Point& centre, double diameter, const QColor& fill, const QColor& ring,
                  double ringWidth) {
    painter.setPen(QPen(ring, ringWidth));
    painter.setBrush(fill);
    painter.drawEllipse(at(centre), diameter / 2, diameter / 2);
}

// The chart to assistive technologies: one adjustable element whose value
// is the summary; increment and decrement step by one point.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(StorageStoryTimelineChart* chart) : QAccessibleWidget(chart, QAccessible::Slider) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::fromStdString(chart()->presentation().accessibilitySummary());
        if (t == QAccessible::Name) return QStringLiteral("Storage timeline");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) chart()->step(1);
        if (name == decreaseAction()) chart()->step(-1);
    }

private:
    // The cast holds because chartFactory() makes this interface for a StorageStoryTimelineChart
    // and nothing else.
    StorageStoryTimelineChart* chart() const { return static_cast<StorageStoryTimelineChart*>(widget()); }
};

// Qt offers objects of other classes here too; null leaves them to the other factories.
QAccessibleInterface* chartFactory(const QString&, QObject* object) {
    if (auto* chart = qobject_cast<StorageStoryTimelineChart*>(object)) return new ChartAccessible(chart);
    return nullptr;
}

void installChartAccessibility() {
    // A static local is initialised once, so the factory is registered once however many charts
    // are made.
    static const bool installed = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// The marker's x and y share one duration and one curve, so the ring eases along a straight line
// between two points.
StorageStoryTimelineChart::StorageStoryTimelineChart(StoryTimelineChartPresentation presentation,
                                                     SelectionHandler onSelect, QWidget* parent)
    : QWidget(parent),
      m_presentation(std::move(presentation)),
      m_onSelect(std::move(onSelect)),
      m_markerX(this, stepDurationMs, DesignAnimation::easeOut()),
      m_markerY(this, stepDurationMs, DesignAnimation::easeOut()) {
    installChartAccessibility();
    setObjectName(QStringLiteral("storyTimelineChart"));
    setAccessibleName(QStringLiteral("Storage timeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(StoryTimelineChartLayout::height));
    // Without tracking, Qt sends moves only while a button is held, and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    DesignContext::repaintOnChange(this);
}

// Takes the short path when points, detailed points and compared period are unchanged, which keeps
// the cache, the hover and a running ease. Otherwise everything is replaced and the ring is placed
// without easing, whatever `animated` says.
void StorageStoryTimelineChart::setPresentation(StoryTimelineChartPresentation presentation, bool animated) {
    const bool samePoints = presentation.points() == m_presentation.points();
    if (samePoints && presentation.detailedIDs() == m_presentation.detailedIDs() &&
        presentation.compared() == m_presentation.compared()) {
        // Only the selection may differ: a step the chart eases already
        // keeps running when the page confirms it.
        setSelectedID(presentation.selectedID(), animated);
        return;
    }
    // The hover is an index into the old points, so its id is read before they are replaced and
    // looked up afterwards. If the first two points drop out, a hover at 3 moves to 1; if its own
    // point is gone, the hover ends.
    const std::optional<std::string> hovered =
        m_hoverIndex && *m_hoverIndex < m_presentation.points().size()
            ? std::optional(m_presentation.points()[*m_hoverIndex].id)
            : std::nullopt;
    m_presentation = std::move(presentation);
    // cache() compares only the size, so new points at the same size need this reset.
    m_cache = {};
    m_hoverIndex.reset();
    if (hovered) {
        for (std::size_t i = 0; i < m_presentation.points().size() && !m_hoverIndex; ++i)
            if (m_presentation.points()[i].id == *hovered) m_hoverIndex = i;
    }
    moveMarker(false);
    update();
    QAccessibleValueChangeEvent event(this, QString::fromStdString(m_presentation.accessibilitySummary()));
    QAccessible::updateAccessibility(&event);
}

// Returning early on an equal id is what leaves a running ease alone. The handler is not called,
// as the change came from the page.
void StorageStoryTimelineChart::setSelectedID(const std::optional<std::string>& id, bool animated) {
    if (id == m_presentation.selectedID()) return;
    apply(StorySelectionWrite{id}, animated);
}

const std::vector<Point>& StorageStoryTimelineChart::coordinates() const { return cache().coordinates; }

// Rebuilds when the cache was reset or the widget's size differs. Without points the result is
// still valid, with empty paths. The returned reference shows the current cache, so don't hold it,
// or one from coordinates(), across a change of points or size.
const StorageStoryTimelineChart::Cache& StorageStoryTimelineChart::cache() const {
    if (m_cache.valid && m_cache.size == size()) return m_cache;
    m_cache = {};
    m_cache.valid = true;
    m_cache.size = size();
    m_cache.coordinates = m_presentation.coordinates(width(), height());
    if (m_cache.coordinates.empty()) return m_cache;
    // One path each, through at most a few points per pixel column.
    const std::vector<Point> drawn = StoryTimelineChartPresentation::drawnPolyline(m_cache.coordinates);
    QPolygonF polyline;
    polyline.reserve(static_cast<qsizetype>(drawn.size()));
    for (const Point& p : drawn) polyline << at(p);
    m_cache.line.addPolygon(polyline);
    QPolygonF area;
    area.reserve(polyline.size() + 2);
    // Closes the line down to the bottom edge, hence the two extra points reserved. For a line
    // (0,30), (100,10) in a height of 60 the outline is (0,60), (0,30), (100,10), (100,60).
    area << QPointF(drawn.front().x, height()) << polyline << QPointF(drawn.back().x, height());
    m_cache.area.addPolygon(area);
    m_cache.area.closeSubpath();
    return m_cache;
}

// An absent write means there is nothing to change. Calling the handler is left to the input
// methods, so that page changes can come through here as well.
void StorageStoryTimelineChart::apply(const std::optional<StorySelectionWrite>& write, bool animated) {
    if (!write) return;
    const bool hadSelection = m_presentation.hasSelection();
    // Read before the selection changes. During an ease this is where the ring is drawn, so a
    // second key press goes on from there: on its way from 100 to 200 and now at 160, the ring
    // leaves from 160.
    const Point from = m_markerX.isRunning() ? Point{m_markerX.value(), m_markerY.value()}
                       : hadSelection        ? coordinates()[m_presentation.selectedIndex()]
                                             : Point{};
    m_presentation.setSelectedID(write->selectedID);
    // Puts the marker at its start before moveMarker() sets the target. Without an earlier
    // selection there is no start, so the ring appears in place.
    if (animated && hadSelection) {
        m_markerX.jumpTo(from.x);
        m_markerY.jumpTo(from.y);
    }
    moveMarker(animated && hadSelection);
    update();
    QAccessibleValueChangeEvent event(this, QString::fromStdString(m_presentation.accessibilitySummary()));
    QAccessible::updateAccessibility(&event);
}

// Expects m_presentation to hold the new selection already, since the target is read from it.
void StorageStoryTimelineChart::moveMarker(bool animated) {
    if (!m_presentation.hasSelection()) return;
    const Point to = coordinates()[m_presentation.selectedIndex()];
    if (animated) {
        m_markerX.setTarget(to.x);
        m_markerY.setTarget(to.y);
    } else {
        m_markerX.jumpTo(to.x);
        m_markerY.jumpTo(to.y);
    }
}

void StorageStoryTimelineChart::step(int delta) {
    const auto write = m_presentation.step(delta);
    // Applied before the handler runs: when the page answers with the same id, setSelectedID()
    // finds it equal and the ease keeps running.
    apply(write, true);
    if (write && m_onSelect) m_onSelect(write->selectedID);
}

void StorageStoryTimelineChart::setHover(std::optional<std::size_t> index) {
    // Moves that stay nearest to the same point cause no repaint.
    if (index == m_hoverIndex) return;
    m_hoverIndex = index;
    update();
}

QSize StorageStoryTimelineChart::sizeHint() const { return {480, static_cast<int>(StoryTimelineChartLayout::height)}; }
QSize StorageStoryTimelineChart::minimumSizeHint() const { return {0, static_cast<int>(StoryTimelineChartLayout::height)}; }

void StorageStoryTimelineChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const auto index = StoryTimelineChartPresentation::nearestIndex(event->position().x(), coordinates());
    const auto write = m_presentation.select(static_cast<std::ptrdiff_t>(index));
    // Not eased, so that the ring keeps up with the pointer during a drag.
    apply(write, false);
    if (write && m_onSelect) m_onSelect(write->selectedID);
    event->accept();
}

void StorageStoryTimelineChart::mouseMoveEvent(QMouseEvent* event) {
    // Keeps nearestIndex() from being asked about an empty list.
    if (m_presentation.points().empty()) return;
    const auto index = StoryTimelineChartPresentation::nearestIndex(event->position().x(), coordinates());
    setHover(index);
    if (event->buttons() & Qt::LeftButton) {
        const auto write = m_presentation.select(static_cast<std::ptrdiff_t>(index));
        apply(write, false);
        if (write && m_onSelect) m_onSelect(write->selectedID);
    }
    event->accept();
}

void StorageStoryTimelineChart::leaveEvent(QEvent* event) {
    setHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void StorageStoryTimelineChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        step(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    // The base class ignores the key, which lets the parent widget have it.
    QWidget::keyPressEvent(event);
}

void StorageStoryTimelineChart::resizeEvent(QResizeEvent* event) {
    // The marker's values are places at the old size, so a running ease is given up and the ring
    // put at the selected point's new place.
    m_cache = {};
    moveMarker(false);
    QWidget::resizeEvent(event);
}

void StorageStoryTimelineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    const double w = width();
    const double h = height();
    const QColor accent = context.color(TXColor::accent);
    const QColor accentDeep = context.color(TXColor::accentDeep);
    const QColor raised = context.color(TXColor::surfaceRaised);
    const QColor text = context.color(TXColor::text);

    // 1. Grid: dividers at the top, the middle and the bottom.
    const QColor line = context.color(TXColor::line);
    // Half-pixel offsets centre a pen of width 1 on one pixel row: a height of 120 gives 0.5, 59.5
    // and 119.5. On whole numbers antialiasing would spread each line over two rows.
    const double rows[3] = {0.5, std::round(h / 2) - 0.5, h - 0.5};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(faded(line, gridOpacities[i]), 1));
        painter.drawLine(QPointF(0, rows[i]), QPointF(w, rows[i]));
    }

    // 2. The compared period.
    if (const auto band = m_presentation.comparedBand(w))
        painter.fillRect(QRectF(band->first, 0, band->second, h), faded(accent, 0.09));

    const Cache& c = cache();
    // Without points only the grid and the band are drawn; the layers below index into the
    // coordinates.
    if (c.coordinates.empty()) return;

    // 3. Area and 4. line.
    QLinearGradient gradient(0, 0, 0, h);
    // The gradient spans the widget's height and not the area's, so higher points reach into the
    // stronger colour.
    gradient.setColorAt(0, faded(accent, 0.24));
    gradient.setColorAt(1, faded(accent, 0.02));
    painter.fillPath(c.area, gradient);
    painter.setPen(QPen(accentDeep, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(c.line);

    // 5. Dots, unless they would crowd.
    if (m_presentation.showsDots(w)) {
        const QColor plain = faded(accentDeep, 0.6);
        for (std::size_t i = 0; i < c.coordinates.size(); ++i) {
            if (m_presentation.isDetailed(i))
                ringedCircle(painter, c.coordinates[i], detailedDot, accentDeep, raised, 2);
            else
                ringedCircle(painter, c.coordinates[i], plainDot, plain, raised, 1);
        }
    }

    // 6. The selected point.
    if (m_presentation.hasSelection()) {
        // The marker counts only while it runs. At rest the place comes from the coordinates, so
        // it is right even if the marker was never set.
        const Point selected = m_markerX.isRunning() ? Point{m_markerX.value(), m_markerY.value()}
                                                     : c.coordinates[m_presentation.selectedIndex()];
        painter.fillRect(QRectF(selected.x - 0.5, 0, 1, h), faded(text, 0.22));
        // The opaque order matters here: painted after the line and the dots, the ring's fill
        // covers the point's own dot.
        ringedCircle(painter, selected, selectionRing, raised, accentDeep, 3.5);
    }

    // 7. The hovered point.
    if (m_presentation.showsHover(m_hoverIndex)) {
        // Relies on showsHover() being false when there is no hovered index.
        const Point hovered = c.coordinates[*m_hoverIndex];
        painter.fillRect(QRectF(hovered.x - 0.5, 0, 1, h), faded(text, 0.12));
        paintTooltip(painter, *m_hoverIndex, hovered);
    }
}

void StorageStoryTimelineChart::paintTooltip(QPainter& painter, std::size_t index, Point hovered) const {
    const DesignContext& context = DesignContext::shared();
    const auto tip = m_presentation.tooltip(index);
    const QString moment = StoragePainting::text(tip.moment);
    const QString detail = StoragePainting::text(tip.available);
    const double momentHeight = StoragePainting::lineHeight(kTooltipMoment);
    const double detailHeight = StoragePainting::lineHeight(kTooltipDetail);
    const double textWidth = std::max(DesignText::width(moment, kTooltipMoment), DesignText::width(detail, kTooltipDetail));
    const double boxWidth = std::ceil(textWidth) + 2 * kTooltipHorizontal;
    const double boxHeight = std::ceil(momentHeight + kTooltipSpacing + detailHeight) + 2 * kTooltipVertical;
    const Point centre = StoryTimelineChartPresentation::tooltipCentre(hovered, width());
    const QRectF box(centre.x - boxWidth / 2, centre.y - boxHeight / 2, boxWidth, boxHeight);

    DesignPainting::paintShadow(painter, box, kTooltipRadius, Shadow{Rgba::black(0.12), 6, 0, 2}, true);
    const QPainterPath shape = DesignPainting::roundedRect(box, kTooltipRadius);
    painter.fillPath(shape, context.color(TXColor::surfaceRaised));
    painter.setPen(QPen(faded(context.color(TXColor::line), 0.5), 0.7));
    // The circles painted earlier leave their brush on the painter; without this the outline would
    // be filled with it, over the raised surface.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // Taking the padding off again leaves at least the wider text's width, so neither line should
    // need cutting.
    const QRectF inner = box.adjusted(kTooltipHorizontal, kTooltipVertical, -kTooltipHorizontal, -kTooltipVertical);
    StoragePainting::drawLine(painter, QRectF(inner.left(), inner.top(), inner.width(), momentHeight), moment,
                              kTooltipMoment, context.color(TXColor::text), StoragePainting::Align::centre);
    StoragePainting::drawLine(painter,
                              QRectF(inner.left(), inner.top() + momentHeight + kTooltipSpacing, inner.width(),
                                     detailHeight),
                              detail, kTooltipDetail, context.color(TXColor::secondary),
                              StoragePainting::Align::centre);
}

}  // namespace dravik
