#pragma once

#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "design/Geometry.h"
#include "design/views/AnimatedValue.h"
#include "storage/StoryTimelineChartPresentation.h"

namespace dravik {

// The free space of the Story's visible points as a small area chart, drawn
// in layers: grid, compared band, gradient area, line, dots, the selected
// point's rule and ring, and the hovered point's rule and tooltip. The
// pointer's x hovers the nearest point; a click or drag selects the nearest
// at every move; Left and Right step (eased over 0.15 s unless motion is
// reduced). One accessible element, "Storage timeline", adjustable by one
// point. The selection belongs to the page: the chart writes it through
// `onSelect` and keeps a copy until the page sets it again. Main thread.
class StorageStoryTimelineChart : public QWidget {
    Q_OBJECT
public:
    // Receives what the chart writes into the page's selection (absent: now).
    using SelectionHandler = std::function<void(const std::optional<std::string>&)>;

    explicit StorageStoryTimelineChart(StoryTimelineChartPresentation presentation, SelectionHandler onSelect = {},
                                       QWidget* parent = nullptr);

    // New points, bands or selection from the page; the hover stays when its
    // point still exists.
    void setPresentation(StoryTimelineChartPresentation presentation, bool animated = false);
    // The page's selection changed elsewhere; `animated` eases the ring there.
    void setSelectedID(const std::optional<std::string>& id, bool animated = false);
    const StoryTimelineChartPresentation& presentation() const { return m_presentation; }
    std::optional<std::size_t> hoverIndex() const { return m_hoverIndex; }
    // The points' places at the current size.
    const std::vector<Point>& coordinates() const;
    // Steps the selection by `delta` points, eased; what the arrow keys and
    // the accessible increment and decrement do.
    void step(int delta);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cache {
        bool valid = false;
        QSize size;
        std::vector<Point> coordinates;
        QPainterPath line;
        QPainterPath area;
    };
    const Cache& cache() const;
    void apply(const std::optional<StorySelectionWrite>& write, bool animated);
    void moveMarker(bool animated);
    void setHover(std::optional<std::size_t> index);
    void paintTooltip(QPainter& painter, std::size_t index, Point hovered) const;

    StoryTimelineChartPresentation m_presentation;
    SelectionHandler m_onSelect;
    std::optional<std::size_t> m_hoverIndex;
    mutable Cache m_cache;
    // The selection ring's place while it eases from one point to the next.
    AnimatedValue m_markerX;
    AnimatedValue m_markerY;
};

}  // namespace dravik
