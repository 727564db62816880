#pragma once

#include <QWidget>

#include "design/views/DesignAccessibility.h"
#include "screens/health/HealthHistory.h"

class QPainter;

namespace dravik {

// The History card's chart: one line through the points (a dot on each
// while there are few), grid lines and labels at the value ticks on the
// trailing side, and at the date marks below, each date label anchored as
// the card says. Painted from the card alone; a date label that would
// overlap the one before it is left out. One accessibility element whose
// label names the metric and the period.
//
// Threads: main thread only.
class HealthHistoryChart : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;

    explicit HealthHistoryChart(const HistoryCard& card, QWidget* parent = nullptr);

    void setCard(const HistoryCard& card);
    const HistoryCard& card() const { return m_card; }
    // Where the points are drawn at this widget's size.
    QRectF plotRect() const;

    // Paints at `size` into `painter` (the widget's own painting, also for
    // painting offscreen).
    void paint(QPainter& painter, const QSizeF& size) const;

    QSize sizeHint() const override { return {400, kHeight}; }
    QSize minimumSizeHint() const override { return {120, kHeight}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Chart; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plotRectFor(const QSizeF& size) const;

    HistoryCard m_card;
    double m_valueLabelWidth = 0;  // of the widest tick label
};

}  // namespace dravik
