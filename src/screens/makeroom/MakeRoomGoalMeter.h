#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/TXColor.h"
#include "platform/Uuid.h"
#include "screens/makeroom/MakeRoomMeterSegment.h"

namespace dravik {

class MakeRoomHover;

// One segment laid out on the meter's track, in points from its leading edge.
struct MakeRoomPlacedSegment {
    Uuid id;
    double x = 0;
    double width = 0;  // drawn
    double span = 0;   // its share of the track, the gap after it included
    bool needsReview = false;
    bool operator==(const MakeRoomPlacedSegment&) const = default;
};

// What the goal meter shows of a plan, independent of its width.
struct MakeRoomMeterPresentation {
    std::vector<MakeRoomMeterSegment> segments;
    std::int64_t plannedBytes = 0;
    std::int64_t targetBytes = 0;
    double barHeight = 12;
    double badgeSize = 28;
    double opacity = 1;  // 0.45 while a typed goal is pending

    bool covered = false;
    std::string plannedText;  // "0 GB" below 1 byte
    std::string goalText;     // "  planned of your 10 GB goal"
    std::string statusText;   // "4 GB to go" or "Goal covered"
    std::optional<std::string> statusSymbol;  // "checkmark" when covered
    TXColor statusColor = TXColor::review;
    TXColor statusFill = TXColor::reviewSoft;
    std::string badgeSymbol;  // "checkmark" or "flag.fill"
    TXColor badgeFill = TXColor::surfaceRaised;
    std::optional<TXColor> badgeBorder;  // TXColor::line when not covered
    TXColor badgeSymbolColor = TXColor::secondary;
    std::string badgeTooltip;
    bool showsLegend = false;  // a Review item is planned
    std::string accessibilityLabel = "Plan progress";
    std::string accessibilityValue;
};

// Where everything of the meter goes in a bar row of width W, with the hover.
struct MakeRoomMeterLayout {
    double trackWidth = 0;
    double scale = 1;
    std::vector<MakeRoomPlacedSegment> placed;
    std::vector<double> segmentOpacity;  // one per placed segment
    double plannedEnd = 0;
    double goalMark = 0;
    double badgeX = 0;
    struct Preview {
        double x = 0;
        double width = 0;
        bool needsReview = false;
    };
    std::optional<Preview> preview;
    struct Tooltip {
        std::string text;
        double x = 0;
        double y = 0;
    };
    std::optional<Tooltip> tooltip;
};

namespace MakeRoomGoalMeter {

inline constexpr double kTooltipMaxWidth = 260;
inline constexpr const char* kSafeLegend = "Safe to remove";
inline constexpr const char* kReviewLegend = "Review first";

// A goal of at least one byte that the plan reaches.
bool isCovered(std::int64_t plannedBytes, std::int64_t targetBytes);

MakeRoomMeterPresentation present(std::vector<MakeRoomMeterSegment> segments, std::int64_t plannedBytes,
                                  std::int64_t targetBytes, bool typedGoalPending);

double trackWidth(double rowWidth, double badgeSize);
double scale(std::int64_t plannedBytes, std::int64_t targetBytes);
std::vector<MakeRoomPlacedSegment> place(const std::vector<MakeRoomMeterSegment>& segments, double width,
                                         double scale);
// The segment under the pointer at `x`; gaps belong to the segment on their left.
std::optional<Uuid> hitTest(const std::vector<MakeRoomPlacedSegment>& placed, double x);

MakeRoomMeterLayout layout(const MakeRoomMeterPresentation& meter, double rowWidth, const MakeRoomHover& hover);

// The glint runs on a change from not covered to covered, never on first
// show (`wasCovered` none) and never under reduce motion.
bool glintStarts(std::optional<bool> wasCovered, bool isCovered, bool reduceMotion);

}  // namespace MakeRoomGoalMeter

}  // namespace dravik
