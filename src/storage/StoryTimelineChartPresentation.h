#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "design/Geometry.h"
#include "platform/Date.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

// What a selection writes into the page's selected point; nil (absent)
// stands for the newest point, that is now.
struct StorySelectionWrite {
    std::optional<std::string> selectedID;
    bool operator==(const StorySelectionWrite&) const = default;
};

namespace StoryTimelineChartLayout {
inline constexpr double height = 168;
inline constexpr double inset = 9;
// The least free-space span the plot shows, so a flat series sits in the middle.
inline constexpr double minimumSpan = 134'217'728;
// Dots are drawn only when neighbours are at least this far apart.
inline constexpr double dotSpacing = 14;
inline constexpr double detailedDot = 9;
inline constexpr double plainDot = 5;
inline constexpr double selectionRing = 15;
inline constexpr double lineWidth = 2.5;
inline constexpr double tooltipEdge = 74;
inline constexpr double tooltipLift = 30;
inline constexpr double tooltipTop = 20;
inline constexpr double gridOpacities[3] = {0.45, 0.28, 0.18};
inline constexpr int stepDurationMs = 150;
}  // namespace StoryTimelineChartLayout

// The Story timeline chart's logic, apart from drawing: where each point
// sits, which one is selected, hovered or nearest, what a click, a drag or
// an arrow key writes, and what the tooltip and assistive technologies
// read. A plain value; the widget holds one and the page owns the
// selection. Points are oldest first.
class StoryTimelineChartPresentation {
public:
    // The compared period, oldest moment first.
    using DateRange = std::pair<Date, Date>;
    struct TimeSpan {
        Date start;
        double length = 1;  // seconds, at least 1
        bool operator==(const TimeSpan&) const = default;
    };
    struct Tooltip {
        std::string moment;     // abbreviated date and short time
        std::string available;  // "<bytes> available"
        bool operator==(const Tooltip&) const = default;
    };

    StoryTimelineChartPresentation() = default;
    StoryTimelineChartPresentation(std::vector<StorageStoryCheckpoint> points, std::set<std::string> detailedIDs,
                                   std::optional<DateRange> compared, std::optional<std::string> selectedID);

    const std::vector<StorageStoryCheckpoint>& points() const { return m_points; }
    const std::set<std::string>& detailedIDs() const { return m_detailedIDs; }
    const std::optional<DateRange>& compared() const { return m_compared; }
    const std::optional<std::string>& selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<std::string> id) { m_selectedID = std::move(id); }
    bool isDetailed(std::size_t index) const;

    // The first point with the selected id; the last point when none has it
    // or nothing is selected; 0 without points.
    std::size_t selectedIndex() const;
    bool hasSelection() const { return selectedIndex() < m_points.size(); }
    TimeSpan timeSpan() const;

    // Each point's place in a drawing area of `width` × `height` points, with
    // 9-point insets: more free space is higher.
    std::vector<Point> coordinates(double width, double height) const;
    // The x of a moment (for the compared band).
    double x(Date date, double width) const;
    // The compared band's left edge and width (at least 2), when there is a period.
    std::optional<std::pair<double, double>> comparedBand(double width) const;
    // The index whose x is closest to `x`, the earlier on a tie; 0 with
    // fewer than two points.
    static std::size_t nearestIndex(double x, const std::vector<Point>& coordinates);

    // What selecting the point at `index` writes: nothing for an index
    // outside the points or when the selection would not change.
    std::optional<StorySelectionWrite> select(std::ptrdiff_t index) const;
    // Selects the point `delta` away from the selected one, within the points.
    std::optional<StorySelectionWrite> step(std::ptrdiff_t delta) const;

    // Dots show with fewer than two points, or when neighbours are at least
    // 14 points apart on average.
    bool showsDots(double width) const;
    // The hovered point's rule and tooltip show for a valid index other than
    // the selected one.
    bool showsHover(std::optional<std::size_t> hoverIndex) const;
    Tooltip tooltip(std::size_t index) const;
    // The tooltip's centre for a hovered point at `hovered`.
    static Point tooltipCentre(Point hovered, double width);

    // "No checkpoints", or "<moment>, <free> available, point <n> of <count>".
    std::string accessibilitySummary() const;

    // The polyline through `coordinates` that draws the same as all of them:
    // within each pixel column only the first, lowest, highest and last
    // points of a run are kept, so 10,000 points cost a few per column.
    static std::vector<Point> drawnPolyline(const std::vector<Point>& coordinates);

private:
    std::vector<StorageStoryCheckpoint> m_points;
    std::set<std::string> m_detailedIDs;
    std::optional<DateRange> m_compared;
    std::optional<std::string> m_selectedID;
};

}  // namespace dravik
