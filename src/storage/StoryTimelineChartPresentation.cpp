/*
 * Turns checkpoints into chart positions, selection writes and text, without drawing or changing
 * the selection itself. Time maps to x through the span from the first to the last point, and both
 * coordinates() and x() use that mapping, so the compared band lines up with the plotted points.
 * Arrow steps go through selectedIndex() and then select(), which returns a write for the caller
 * to apply with setSelectedID(). The time mapping relies on the points being oldest first.
 */
#include "storage/StoryTimelineChartPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/DateStyles.h"
#include "storage/StoryWording.h"

namespace dravik {
namespace {

using namespace StoryTimelineChartLayout;

// `value` limited to 0…1, a value that is not a number counting as 0.
double unit(double value) {
    // std::clamp hands NaN back unchanged, so it has to be caught first or it would reach the
    // drawn positions.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

StoryTimelineChartPresentation::StoryTimelineChartPresentation(std::vector<StorageStoryCheckpoint> points,
                                                               std::set<std::string> detailedIDs,
                                                               std::optional<DateRange> compared,
                                                               std::optional<std::string> selectedID)
    : m_points(std::move(points)),
      m_detailedIDs(std::move(detailedIDs)),
      m_compared(std::move(compared)),
      m_selectedID(std::move(selectedID)) {}

bool StoryTimelineChartPresentation::isDetailed(std::size_t index) const {
    return index < m_points.size() && m_detailedIDs.contains(m_points[index].id);
}

std::size_t StoryTimelineChartPresentation::selectedIndex() const {
    // Returning early keeps size() - 1 below from wrapping around; hasSelection() then sees 0 < 0
    // and reports false.
    if (m_points.empty()) return 0;
    if (m_selectedID) {
        for (std::size_t i = 0; i < m_points.size(); ++i)
            if (m_points[i].id == *m_selectedID) return i;
    }
    return m_points.size() - 1;
}

StoryTimelineChartPresentation::TimeSpan StoryTimelineChartPresentation::timeSpan() const {
    if (m_points.empty()) return {Date::sinceReferenceDate(0), 1};
    const Date start = m_points.front().capturedAt;
    const double length = m_points.back().capturedAt - start;
    // The floor of one second keeps the division in x() valid when the points share one moment.
    return {start, std::isnan(length) ? 1 : std::max(1.0, length)};
}

std::vector<Point> StoryTimelineChartPresentation::coordinates(double width, double height) const {
    std::vector<Point> out;
    if (m_points.empty()) return out;
    double low0 = static_cast<double>(m_points.front().storage.available);
    double high0 = low0;
    for (const auto& p : m_points) {
        const double v = static_cast<double>(p.storage.available);
        low0 = std::min(low0, v);
        high0 = std::max(high0, v);
    }
    // Widening the span about the midpoint keeps small changes small. With equal values and a
    // height of 168, the plot is 150 high and every y is 9 + 150 - 75 = 84, the middle.
    const double span = std::max(high0 - low0, minimumSpan);
    const double low = (low0 + high0) / 2 - span / 2;
    // In an area smaller than the two insets the size would turn negative and mirror the plot, so
    // it stops at 1.
    const double plotHeight = std::max(height - 2 * inset, 1.0);
    const double plotWidth = std::max(width - 2 * inset, 1.0);
    const Date first = m_points.front().capturedAt;
    // Must give the same length as timeSpan(), or x() would drift from these points. With 1.0 as
    // the first argument, std::max also yields 1.0 for NaN.
    const double length = std::max(1.0, m_points.back().capturedAt - first);
    out.reserve(m_points.size());
    for (const auto& p : m_points) {
        const double x = m_points.size() < 2 ? width / 2 : inset + unit((p.capturedAt - first) / length) * plotWidth;
        const double v = static_cast<double>(p.storage.available);
        out.push_back({x, inset + plotHeight - (v - low) / span * plotHeight});
    }
    return out;
}

double StoryTimelineChartPresentation::x(Date date, double width) const {
    if (m_points.size() < 2) return width / 2;
    const TimeSpan span = timeSpan();
    // Moments before the first or after the last point are pinned to the plot's edges.
    return inset + unit((date - span.start) / span.length) * std::max(width - 2 * inset, 1.0);
}

std::optional<std::pair<double, double>> StoryTimelineChartPresentation::comparedBand(double width) const {
    if (!m_compared) return std::nullopt;
    const double lower = x(m_compared->first, width);
    // A period that collapses to one x, as with a single point, still gets a visible band.
    return std::pair{lower, std::max(2.0, x(m_compared->second, width) - lower)};
}

std::size_t StoryTimelineChartPresentation::nearestIndex(double x, const std::vector<Point>& coordinates) {
    if (coordinates.size() < 2) return 0;
    std::size_t best = 0;
    double bestDistance = std::abs(coordinates[0].x - x);
    for (std::size_t i = 1; i < coordinates.size(); ++i) {
        const double d = std::abs(coordinates[i].x - x);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<StorySelectionWrite> StoryTimelineChartPresentation::select(std::ptrdiff_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_points.size()) return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    // The newest point is written as absent rather than by id, so the selection moves on to later
    // checkpoints instead of staying on this one.
    StorySelectionWrite write{i + 1 == m_points.size() ? std::nullopt : std::optional(m_points[i].id)};
    // Compares ids, not indices: if the newest point's own id is stored, selecting that point
    // still returns a write, which clears the id.
    if (write.selectedID == m_selectedID) return std::nullopt;
    return write;
}

std::optional<StorySelectionWrite> StoryTimelineChartPresentation::step(std::ptrdiff_t delta) const {
    if (m_points.empty()) return std::nullopt;
    const auto last = static_cast<std::ptrdiff_t>(m_points.size()) - 1;
    // With five points and none selected, a delta of -1 goes from index 4 to 3 and writes that id;
    // +1 is clamped back to 4 and writes nothing.
    return select(std::clamp(static_cast<std::ptrdiff_t>(selectedIndex()) + delta, std::ptrdiff_t{0}, last));
}

bool StoryTimelineChartPresentation::showsDots(double width) const {
    // The size test comes first, so the division never sees zero gaps. Fourteen points have 13
    // gaps and need a width of 182.
    return m_points.size() < 2 || width / static_cast<double>(m_points.size() - 1) >= dotSpacing;
}

bool StoryTimelineChartPresentation::showsHover(std::optional<std::size_t> hoverIndex) const {
    return hoverIndex && *hoverIndex < m_points.size() && *hoverIndex != selectedIndex();
}

StoryTimelineChartPresentation::Tooltip StoryTimelineChartPresentation::tooltip(std::size_t index) const {
    // at() throws for an index outside the points, so check it first, for example with
    // showsHover().
    const auto& p = m_points.at(index);
    return {DateStyles::abbreviatedDateAndShortTime(p.capturedAt),
            StoryWording::byteText(p.storage.available) + " available"};
}

Point StoryTimelineChartPresentation::tooltipCentre(Point hovered, double width) {
    // std::clamp needs its upper bound no lower than its lower one. Below a width of 148 the inner
    // max makes both 74, and the centre stays there.
    return {std::clamp(hovered.x, tooltipEdge, std::max(tooltipEdge, width - tooltipEdge)),
            std::max(hovered.y - tooltipLift, tooltipTop)};
}

std::string StoryTimelineChartPresentation::accessibilitySummary() const {
    if (m_points.empty()) return "No checkpoints";
    const std::size_t i = selectedIndex();
    const auto& p = m_points[i];
    return DateStyles::abbreviatedDateAndShortTime(p.capturedAt) + ", " +
           StoryWording::byteText(p.storage.available) + " available, point " + std::to_string(i + 1) + " of " +
           std::to_string(m_points.size());
}

std::vector<Point> StoryTimelineChartPresentation::drawnPolyline(const std::vector<Point>& coordinates) {
    std::vector<Point> out;
    // Only the first allocation is capped; the vector still grows past 4096 if needed.
    out.reserve(std::min<std::size_t>(coordinates.size(), 4096));
    std::size_t start = 0;
    while (start < coordinates.size()) {
        const double column = std::floor(coordinates[start].x);
        std::size_t end = start + 1;
        std::size_t lowest = start;
        std::size_t highest = start;
        while (end < coordinates.size() && std::floor(coordinates[end].x) == column) {
            // Lowest means the smallest y, which is the higher place on screen.
            if (coordinates[end].y < coordinates[lowest].y) lowest = end;
            if (coordinates[end].y > coordinates[highest].y) highest = end;
            ++end;
        }
        // First, the two extremes in the order they occur, last; each once.
        std::size_t kept[4] = {start, std::min(lowest, highest), std::max(lowest, highest), end - 1};
        // No index equals size(), so the first kept point is always added. The kept indices never
        // decrease, so comparing with the previous one removes all repeats: y values 5, 9, 2, 7, 7
        // keep indices 0, 1, 2 and 4, and a lone point is added once.
        std::size_t previous = coordinates.size();
        for (std::size_t k : kept) {
            if (k != previous) out.push_back(coordinates[k]);
            previous = k;
        }
        start = end;
    }
    return out;
}

}  // namespace dravik
