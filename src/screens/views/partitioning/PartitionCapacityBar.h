#pragma once

// One whole disk as a capsule 22 points high: its segments side by side in
// disk order, a partition in its format's colour with the part in use
// emphasised, free space muted, and while a conversion makes room the
// planned split with the space it frees. One element for assistive
// technologies: "Partitions" and the segments with their sizes.
//
// Threads: main thread only.

#include <QWidget>

#include <vector>

#include "design/views/DesignAccessibility.h"
#include "screens/partitioning/PartitionCapacityBarLayout.h"

namespace dravik::views {

class PartitionCapacityBar : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit PartitionCapacityBar(QWidget* parent = nullptr);

    void setPresentation(PartitionCapacityBarPresentation presentation);
    const PartitionCapacityBarPresentation& presentation() const { return m_presentation; }
    // The widths of the segments at the bar's width now.
    const std::vector<double>& segmentWidths() const;

    QSize sizeHint() const override { return {580, static_cast<int>(PartitionCapacityBarLayout::kHeight)}; }
    QSize minimumSizeHint() const override { return {60, static_cast<int>(PartitionCapacityBarLayout::kHeight)}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PartitionCapacityBarPresentation m_presentation;
    mutable std::vector<double> m_widths;
    mutable int m_widthsFor = -1;
};

}  // namespace dravik::views
