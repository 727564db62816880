#pragma once

#include <QWidget>

#include <optional>

#include "design/views/DesignAccessibility.h"
#include "screens/cleanup/CleanupDiskMeter.h"

class QPainter;

namespace dravik {

// The disk bar of the review sheet: the disk's used space, this cleanup's
// share (selected, striped while it lies in the Trash, faded once freed)
// over the free-space track, and the disk's name and legend below. One
// accessibility element. Main thread only.
class CleanupDiskMeterView : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit CleanupDiskMeterView(QWidget* parent = nullptr);
    void setMeter(CleanupDiskMeter meter);
    const std::optional<CleanupDiskMeter>& meter() const { return m_meter; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

    // Bytes lying in the Trash: 45° stripes, 6 points apart, over a faint fill.
    static void paintTrashStripes(QPainter& painter, const QRectF& rect);

    static constexpr int kBarHeight = 12;
    static constexpr int kSpacing = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CleanupDiskMeter> m_meter;
};

}  // namespace dravik
