#pragma once

#include <QWidget>

#include "design/views/DesignAccessibility.h"
#include "platform/Date.h"
#include "storage/DiskRunway.h"
#include "storage/DiskRunwayPresentation.h"

namespace dravik {

// A runway's daily readings as a free-space line over a soft area, the
// low-space line and, while filling up, the dashed projection towards it,
// with a legend above and dates below. Painted from the chart geometry;
// hidden from assistive technologies (the card says the same in words).
class DiskRunwayChart : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit DiskRunwayChart(const DiskRunway& runway, QWidget* parent = nullptr);

    void setRunway(const DiskRunway& runway);
    // The moment an empty history starts at; the current time by default.
    void setNow(Date now);
    DiskRunwayChartGeometry geometryForWidth(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Chart; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double legendHeight() const;
    void paintLegend(QPainter& painter, const DiskRunwayChartGeometry& g) const;
    void paintPlot(QPainter& painter, const DiskRunwayChartGeometry& g) const;
    void paintAxis(QPainter& painter, const DiskRunwayChartGeometry& g) const;

    DiskRunway m_runway;
    std::optional<Date> m_now;
};

}  // namespace dravik
