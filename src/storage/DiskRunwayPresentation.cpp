/*
 * Turns a DiskRunway into what the status button, the card and the chart show: finished strings,
 * colours and coordinates, computed afresh on each call. The button and the card share isUrgent
 * for their highlight and draw on DiskRunwayText for their wording, so they agree on how long the
 * space lasts. The chart is worked out in one pass: first the time and byte scales, then the
 * readings, the low line and the projection placed on them, and last the axis labels, which depend
 * on where the newest reading landed.
 */
#include "storage/DiskRunwayPresentation.h"

#include <algorithm>

#include "core/DateStyles.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "storage/DiskRunwayText.h"

namespace dravik {
namespace {

// The same 29 days within which monthGoalBytes offers a goal, so the highlight and the Make room
// action cover the same span; keep the two in step.
constexpr std::int64_t kUrgentDays = 29;
constexpr std::int64_t kLargePace = 100'000'000;
constexpr double kDay = 86'400;
// Seconds past the newest reading at which the drawn projection stops. With 30 days of history
// this leaves the readings 30 of 75 days, two fifths of the width; a low date 300 days off would
// otherwise squeeze them into a sliver.
constexpr double kProjectionCap = 45 * kDay;
// In seconds. A single reading without a projection, or no reading, gives a range of zero length,
// and x() divides by the span.
constexpr double kMinimumSpan = 60;
constexpr double kTopHeadroom = 1.15;

std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

bool hasPace(const DiskRunway& runway) { return runway.paceBytesPerDay.has_value(); }

std::string upperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Half a day rounds up, so 2.5 reads as 3 days; whatever rounds to 1 or less, zero included, reads
// as 1 day.
std::string observedDescription(const DiskRunway& runway) {
    const auto n = saturatingTruncate(DiskRunwayText::roundHalfAway(runway.observedDays));
    return n <= 1 ? "1 day of readings" : std::to_string(n) + " days of readings";
}

// While filling up, the headline is the first half of a sentence that subheadline() finishes: 20
// days gives "About 3 weeks", followed by "until free space drops below ...".
std::string headline(const DiskRunway& runway) {
    if (std::holds_alternative<DiskRunway::Learning>(runway.state)) return "Learning your pace";
    if (const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state))
        return upperFirst(DiskRunwayText::durationLabel(filling->days));
    if (std::holds_alternative<DiskRunway::Low>(runway.state)) return "Running low now";
    return DiskRunwayText::statusTitle(runway);
}

std::string subheadline(const DiskRunway& runway) {
    const std::string line = bytes(runway.lowSpaceLine);
    if (const auto* learning = std::get_if<DiskRunway::Learning>(&runway.state)) {
        const std::string when =
            learning->readyAround ? " around " + DateStyles::monthAndDay(*learning->readyAround) : " in a few days";
        return "Dravik notes this disk\u2019s free space each day it runs. Your first forecast is ready" + when + ".";
    }
    if (const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state))
        return "until free space drops below " + line + ", around " +
               DiskRunwayText::dateLabel(filling->lowAround, filling->days) + ".";
    if (std::holds_alternative<DiskRunway::Low>(runway.state))
        return "Only " + bytes(runway.available) + " free. Below " + line +
               ", updates may not install and apps can slow down.";
    if (std::holds_alternative<DiskRunway::Steady>(runway.state)) {
        // Steady holds two cases, told apart by the sign of the pace: still filling but slowly, or
        // not shrinking. DiskRunwayText makes the same split for the status title.
        if (runway.paceBytesPerDay.value_or(0) > 0)
            return "At this pace, " + bytes(runway.available) + " free lasts well over a year.";
        return "Free space hasn\u2019t been shrinking lately.";
    }
    return "Free space has been rising and falling by too much from day to day to see a steady pace.";
}

std::optional<std::string> explanation(const DiskRunway& runway) {
    if (!runway.paceBytesPerDay) return std::nullopt;
    const std::int64_t pace = *runway.paceBytesPerDay;
    // Outside FillingUp, a pace under kLargePace is left unsaid and only the observed period is
    // named. This also keeps a negative pace, a disk gaining space, from reading as filling up.
    std::string text = std::holds_alternative<DiskRunway::FillingUp>(runway.state) || pace >= kLargePace
                           ? "This disk fills about " + bytes(pace) + " a day when left alone, from " +
                                 observedDescription(runway) + "."
                           : "From " + observedDescription(runway) + ".";
    if (runway.cleanupCount == 1) {
        text += " One cleanup (" + bytes(runway.cleanupBytes) + ") is left out, so it doesn\u2019t hide the pace.";
    } else if (runway.cleanupCount > 1) {
        text += " " + std::to_string(runway.cleanupCount) + " cleanups (" + bytes(runway.cleanupBytes) +
                ") are left out, so they don\u2019t hide the pace.";
    }
    return text;
}

}  // namespace

bool isUrgent(const DiskRunway& runway) {
    if (std::holds_alternative<DiskRunway::Low>(runway.state)) return true;
    const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state);
    return filling && filling->days <= kUrgentDays;
}

DiskRunwayStatusPresentation diskRunwayStatus(const DiskRunway& runway) {
    const bool urgent = isUrgent(runway);
    DiskRunwayStatusPresentation p;
    p.title = DiskRunwayText::statusTitle(runway);
    p.compactTitle = DiskRunwayText::compactStatusTitle(runway);
    p.isUrgent = urgent;
    p.font = TXType::secondary.withWeight(urgent ? FontWeight::semibold : FontWeight::regular).withMonospacedDigits();
    p.color = urgent ? TXColor::review : TXColor::secondary;
    p.toolTip = "Disk Runway: how long your free space lasts at the pace this disk fills";
    p.accessibilityLabel = "Disk Runway: " + p.title;
    p.accessibilityHint = "Shows the forecast and how it is worked out";
    return p;
}

DiskRunwayCardPresentation diskRunwayCard(const DiskRunway& runway) {
    DiskRunwayCardPresentation p;
    p.observedDescription = observedDescription(runway);
    // Either limit is enough: ten days covered by only two counted steps still make an early
    // estimate. Without a pace there is no estimate to qualify, so no badge.
    if (hasPace(runway) && (runway.observedDays < 7 || runway.observedStretches <= 2)) {
        p.badge = DiskRunwayCardPresentation::Badge{
            "Early estimate", "Based on only " + p.observedDescription + ". It settles as Dravik sees more days."};
    }
    p.headline = headline(runway);
    p.headlineColor = isUrgent(runway) ? TXColor::review : TXColor::text;
    p.subheadline = subheadline(runway);
    p.showsChart = runway.history.size() >= 2;
    p.explanation = explanation(runway);
    if (const auto goal = runway.monthGoalBytes()) {
        const bool low = std::holds_alternative<DiskRunway::Low>(runway.state);
        p.action = DiskRunwayCardPresentation::Action{
            "arrow.right", low ? "Make room for " + bytes(*goal) : "Make room for a month \u00b7 " + bytes(*goal),
            low ? "Plan a cleanup that gets this disk back above " + bytes(runway.lowSpaceLine) + " free"
                : "Plan a cleanup that gives this disk about a month of room",
            *goal};
    }
    return p;
}

double DiskRunwayChartGeometry::x(Date date) const { return (date - start) / span * width; }

// The scale runs from 0 at the plot's bottom to `top` at y = 0, and a negative count sits on the
// bottom. The highest value lands at 1 - 1/1.15 of the height, about 14.6 points down in a plot of
// 112.
double DiskRunwayChartGeometry::y(std::int64_t count) const {
    return (1 - static_cast<double>(std::max<std::int64_t>(count, 0)) / top) * plotHeight;
}

DiskRunwayChartGeometry diskRunwayChartGeometry(const DiskRunway& runway, double width, double height, Date now) {
    using Label = DiskRunwayChartGeometry::AxisLabel;
    constexpr double labelWidth = DiskRunwayChartLayout::labelWidth;
    const auto& history = runway.history;

    DiskRunwayChartGeometry g;
    g.width = width;
    g.plotHeight = height - DiskRunwayChartLayout::axisHeight;
    g.lowLegend = "Low at " + bytes(runway.lowSpaceLine);

    const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state);
    // The projection needs a reading to start from, and ends at the low date or at the cap,
    // whichever comes first.
    if (filling && !history.empty())
        g.projectionEnd = std::min(filling->lowAround, history.back().capturedAt + kProjectionCap);

    g.start = history.empty() ? now : history.front().capturedAt;
    const Date end = g.projectionEnd ? *g.projectionEnd : history.empty() ? g.start : history.back().capturedAt;
    g.span = std::max(end - g.start, kMinimumSpan);

    // Starting from the low line keeps it inside the plot even when every reading lies below it.
    std::int64_t highest = runway.lowSpaceLine;
    for (const auto& reading : history) highest = std::max(highest, reading.available);
    g.top = highest > 0 ? kTopHeadroom * static_cast<double>(highest) : kTopHeadroom;

    // x() and y() read width, plotHeight, start, span and top, so all five must be set before this
    // point.
    for (const auto& reading : history) g.points.push_back({g.x(reading.capturedAt), g.y(reading.available)});
    g.lineY = g.y(runway.lowSpaceLine);
    if (!g.points.empty()) g.newest = g.points.back();

    if (g.projectionEnd && runway.paceBytesPerDay && !history.empty()) {
        const CapacitySample& newest = history.back();
        // Both factors come from stored values; the product may be far out
        // of range, so it saturates instead of overflowing.
        const double days = (*g.projectionEnd - newest.capturedAt) / kDay;
        // With 300 GB free, 2 GB a day and a line at 20 GB, the low date is 140 days off; the cap
        // cuts that to 45 days, the fall is 90 GB and the projection ends at 210 GB, still above
        // the line.
        const std::int64_t fall = saturatingTruncate(days * static_cast<double>(*runway.paceBytesPerDay));
        const std::int64_t projected = saturatingSubtract(newest.available, fall);
        g.projection = DiskRunwayChartGeometry::Projection{*g.newest, {g.x(*g.projectionEnd), g.y(projected)}};
    }

    // Written out: std::clamp is undefined when width − 32 < 32.
    const double half = labelWidth / 2;
    // Today's label is centred under the newest reading but kept whole inside the plot: at a width
    // of 304, nowX stays within 32 to 272. Without readings it takes the left limit.
    g.nowX = std::min(std::max(g.newest ? g.newest->x : 0.0, half), width - half);
    // The first date gives way when Today's centre is within one label width of the left edge: at
    // nowX 50 only Today is shown, at 100 both are.
    if (g.nowX - labelWidth > 0 && !history.empty())
        g.axis.push_back(Label{DateStyles::monthAndDay(history.front().capturedAt), 0, Label::Alignment::leading});
    g.axis.push_back(Label{"Today", g.nowX - half, Label::Alignment::centre});
    if (g.projectionEnd && width > g.nowX + labelWidth)
        g.axis.push_back(Label{DateStyles::monthAndDay(*g.projectionEnd), width - labelWidth,
                               Label::Alignment::trailing, TXColor::review});
    return g;
}

}  // namespace dravik
