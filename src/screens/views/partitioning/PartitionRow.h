#pragma once

// One line of the disk panel's list, painted as one button: clicking
// anywhere in it selects its segment. Its relative bar (RelativeBar) is
// part of the drawing and hidden from assistive technologies, which read
// the row as "<name>, <size>, <usage>" with the selected state.
//
// Threads: main thread only.

#include <QAbstractButton>

#include "design/views/DesignAccessibility.h"
#include "screens/partitioning/PartitionRowPresentation.h"

class QPainter;

namespace dravik::views {

// The small bar beside a row's size: a track and a fill of at most 74 %.
namespace RelativeBar {
inline constexpr double kHeight = 9;
void paint(QPainter& painter, const QRectF& track, double fraction, const QColor& color);
}  // namespace RelativeBar

class PartitionRow : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit PartitionRow(QWidget* parent = nullptr);

    void setPresentation(PartitionRowPresentation presentation);
    const PartitionRowPresentation& presentation() const { return m_row; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    PartitionRowPresentation m_row;
};

}  // namespace dravik::views
