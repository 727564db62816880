#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/Geometry.h"
#include "design/TXColor.h"
#include "design/TXType.h"
#include "platform/Date.h"
#include "storage/DiskRunway.h"

namespace dravik {

// What the Disk Runway status button and its card show of a runway: plain
// values the widgets lay out. Byte counts go through the shared formatter.

// Low now, or running low within 29 days.
bool isUrgent(const DiskRunway& runway);

struct DiskRunwayStatusPresentation {
    std::string title;         // shown when it fits
    std::string compactTitle;  // otherwise
    bool isUrgent = false;
    FontSpec font;
    TXColor color = TXColor::secondary;
    std::string toolTip;
    std::string accessibilityLabel;
    std::string accessibilityHint;
};
DiskRunwayStatusPresentation diskRunwayStatus(const DiskRunway& runway);

struct DiskRunwayCardPresentation {
    struct Badge {
        std::string text;
        std::string help;
    };
    struct Action {
        std::string symbol;
        std::string title;
        std::string help;
        std::int64_t goal = 0;
    };

    std::optional<Badge> badge;
    std::string headline;
    TXColor headlineColor = TXColor::text;
    std::string subheadline;
    bool showsChart = false;
    std::optional<std::string> explanation;
    std::string observedDescription;
    std::optional<Action> action;
};
DiskRunwayCardPresentation diskRunwayCard(const DiskRunway& runway);

namespace DiskRunwayCardLayout {
inline constexpr std::string_view caption = "DISK RUNWAY";
inline constexpr FontSpec captionFont{11, FontWeight::semibold, false, 0.6};
inline constexpr FontSpec badgeFont{11, FontWeight::semibold};
inline constexpr FontSpec headlineFont{26, FontWeight::semibold, true};
inline constexpr double width = 340;
inline constexpr double padding = 18;
inline constexpr double spacing = 14;
inline constexpr double badgeHorizontalPadding = 8;
inline constexpr double badgeVerticalPadding = 3;
}  // namespace DiskRunwayCardLayout

// The chart of a runway's daily readings laid out in a plot of `width` ×
// `height` points (the axis below takes 20 of them). Dates are seconds on
// the plot's time scale; y grows downwards.
struct DiskRunwayChartGeometry {
    struct AxisLabel {
        enum class Alignment { leading, centre, trailing };
        std::string text;
        double x = 0;  // left edge of the label's 64-point box
        Alignment alignment = Alignment::centre;
        TXColor color = TXColor::secondary;
        bool operator==(const AxisLabel&) const = default;
    };
    struct Projection {
        Point from;
        Point to;
    };

    double width = 0;
    double plotHeight = 0;  // h = height − 20
    Date start;
    double span = 60;
    double top = 1.15;
    std::optional<Date> projectionEnd;
    std::vector<Point> points;
    double lineY = 0;
    std::optional<Projection> projection;
    std::optional<Point> newest;
    std::string lowLegend;  // "Low at <bytes>"
    double nowX = 0;
    std::vector<AxisLabel> axis;

    double x(Date date) const;
    double y(std::int64_t bytes) const;
};

// `now` stands in for the start of an empty history.
DiskRunwayChartGeometry diskRunwayChartGeometry(const DiskRunway& runway, double width, double height, Date now);

namespace DiskRunwayChartLayout {
inline constexpr double plotHeight = 112;
inline constexpr double axisHeight = 20;
inline constexpr double axisGap = 6;
inline constexpr double legendSpacing = 8;
inline constexpr double labelWidth = 64;
inline constexpr FontSpec font{11, FontWeight::regular};
inline constexpr FontSpec axisFont{11, FontWeight::regular, true};
}  // namespace DiskRunwayChartLayout

}  // namespace dravik
