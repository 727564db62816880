/*
 * Draws a history card as a line chart and keeps the measurements that drawing depends on. Setting
 * a card stores it and measures its tick labels; the plot area is then worked out from that width
 * and the size asked for, and values and dates are mapped linearly into it. Painting goes back to
 * front: grid, labels, line, dots. The label width is valid just for the stored card, so the two
 * must change together.
 */
#include "screens/views/health/HealthHistoryChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"

namespace dravik {
namespace {

// Used for measuring as well as drawing; if the two differed, the room kept for labels would no
// longer match the text.
const FontSpec kHistoryAxisFont{11, FontWeight::regular, true};
constexpr double kHistoryTopInset = 6;
constexpr double kHistoryLabelGap = 6;
constexpr double kHistoryDateGap = 4;
// A point mark's area in square points, as the card asks for.
constexpr double kHistoryPointArea = 18;

QString historyText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

HealthHistoryChart::HealthHistoryChart(const HistoryCard& card, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("healthHistoryChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    DesignContext::repaintOnChange(this);
    setCard(card);
}

// Takes a copy of the card, so painting later doesn't depend on the caller's object.
void HealthHistoryChart::setCard(const HistoryCard& card) {
    m_card = card;
    // Starts again from 0 so that the column can shrink when the new card has shorter labels;
    // without ticks it stays 0.
    m_valueLabelWidth = 0;
    for (const HistoryCard::Tick& tick : m_card.ticks)
        m_valueLabelWidth = std::max(m_valueLabelWidth, DesignText::width(historyText(tick.label), kHistoryAxisFont));
    setAccessibleName(historyText(m_card.accessibilityLabel));
    update();
}

QRectF HealthHistoryChart::plotRect() const { return plotRectFor(size()); }

// Takes the tick labels off the right side and the date row off the bottom. At 400 by 140, with
// labels 30 wide and a font 13 high, the plot is 364 wide (400 - 30 - 6) and 117 high (140 - 6 -
// 17). The clamps keep a tiny size from giving a negative rectangle.
QRectF HealthHistoryChart::plotRectFor(const QSizeF& size) const {
    const double dateRow = QFontMetricsF(DesignFonts::font(kHistoryAxisFont)).height() + kHistoryDateGap;
    const double right = std::max(0.0, size.width() - m_valueLabelWidth - kHistoryLabelGap);
    return QRectF(0, kHistoryTopInset, right, std::max(1.0, size.height() - kHistoryTopInset - dateRow));
}

void HealthHistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, size());
}

void HealthHistoryChart::paint(QPainter& painter, const QSizeF& size) const {
    const DesignContext& context = DesignContext::shared();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF plot = plotRectFor(size);
    const QColor grid = context.color(TXColor::line);
    const QColor labels = context.color(TXColor::secondary);
    const QFontMetricsF metrics(DesignFonts::font(kHistoryAxisFont));

    const double lower = m_card.axis.lower, upper = m_card.axis.upper;
    // An empty or reversed axis would divide by zero or flip the chart, so its span counts as 1.
    const double valueSpan = upper > lower ? upper - lower : 1;
    // Painter coordinates grow downward, hence the subtraction from the bottom. On an axis from 20
    // to 60, the value 30 lies a quarter of the height above it.
    const auto y = [&](double value) { return plot.bottom() - (value - lower) / valueSpan * plot.height(); };
    const double start = m_card.firstDay.timeIntervalSinceReferenceDate();
    const double dateSpan = std::max(1.0, m_card.lastDayEnd - m_card.firstDay);
    const auto x = [&](Date date) {
        return plot.left() + (date.timeIntervalSinceReferenceDate() - start) / dateSpan * plot.width();
    };

    // The value axis: a grid line and a label at every tick.
    painter.setPen(QPen(grid, 1));
    for (const HistoryCard::Tick& tick : m_card.ticks) {
        // The half puts the one-wide line on the centre of a pixel row, so antialiasing doesn't
        // smear it over two: 40.3 becomes 40.5.
        const double at = std::round(y(tick.value)) + 0.5;
        painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
    }
    painter.setPen(labels);
    for (const HistoryCard::Tick& tick : m_card.ticks) {
        // Centres the text on its tick: with ascent 10 and descent 3 the baseline lies 3.5 below
        // it.
        const double baseline = y(tick.value) + (metrics.ascent() - metrics.descent()) / 2;
        DesignText::draw(painter, QPointF(plot.right() + kHistoryLabelGap, baseline), historyText(tick.label),
                         kHistoryAxisFont);
    }

    // The date axis: a grid line at every mark, its label below.
    double lastLabelEnd = -1e9;
    // Marks are expected from left to right, as each label is compared with just the last one
    // drawn.
    for (const HistoryCard::DateMark& mark : m_card.dateMarks) {
        const double at = x(mark.day);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(std::round(at) + 0.5, plot.top()), QPointF(std::round(at) + 0.5, plot.bottom()));
        const QString text = historyText(mark.text);
        const double width = DesignText::width(text, kHistoryAxisFont);
        const double left = mark.anchor == HistoryCard::Anchor::topLeading    ? at
                            : mark.anchor == HistoryCard::Anchor::topTrailing ? at - width
                                                                              : at - width / 2;
        // With the last label ending at 80, one starting at 83 is dropped and one at 84 is drawn.
        // The grid line stays either way, and a dropped label doesn't push back the limit for the
        // next.
        if (left < lastLabelEnd + 4) continue;  // the charts' way with colliding labels
        lastLabelEnd = left + width;
        painter.setPen(labels);
        DesignText::draw(painter, QPointF(left, plot.bottom() + kHistoryDateGap + metrics.ascent()), text,
                         kHistoryAxisFont);
    }

    // The line, and the point marks while there are few points.
    const QColor accent = context.color(TXColor::accent);
    // Mapped once and used for both the line and the dots, so they can't drift apart. A single
    // point gives no line and shows up just as a dot, if dots are on.
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(m_card.points.size()));
    for (const HistoryCard::Point& point : m_card.points) line.append(QPointF(x(point.date), y(point.value)));
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    if (m_card.showsPointMarks) {
        // Radius from area: the root of 18 / pi is about 2.4.
        const double radius = std::sqrt(kHistoryPointArea / std::numbers::pi);
        // The line's pen would add an outline and make each dot larger than its area.
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        for (const QPointF& p : line) painter.drawEllipse(p, radius, radius);
    }
}

}  // namespace dravik
