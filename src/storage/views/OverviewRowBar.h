#pragma once

#include <QWidget>

#include <cstdint>

#include "design/views/DesignAccessibility.h"
#include "storage/OverviewRowPresentation.h"

namespace dravik {

// An area's size against the largest area: a 9-point track with a
// gradient fill of the area's colour. One accessibility element.
class OverviewRowBar : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    OverviewRowBar(std::int64_t bytes, std::int64_t relativeMaximum, OverviewStorageColor color,
                   QWidget* parent = nullptr);
    void setContent(std::int64_t bytes, std::int64_t relativeMaximum, OverviewStorageColor color);
    const OverviewRowBarPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Indicator; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewRowBarPresentation m_presentation;
    OverviewStorageColor m_color;
};

}  // namespace dravik
