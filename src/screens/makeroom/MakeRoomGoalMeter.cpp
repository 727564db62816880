/*
 * Turns a plan's segments and byte totals into what the goal meter draws, in two steps. `present`
 * settles texts, colours and the covered state without knowing a width; `layout` then takes that
 * result with a row width and the hover and works out positions. Segments, goal mark and preview
 * share one scale and one track width, so they line up. `hitTest` reads the placed list that
 * `layout` returns.
 */
#include "screens/makeroom/MakeRoomGoalMeter.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "screens/makeroom/MakeRoomHover.h"

namespace dravik::MakeRoomGoalMeter {

namespace {
// Segments wider than this are followed by a gap showing the track.
constexpr double kGapThreshold = 5;
constexpr double kGap = 1.5;
constexpr double kDimmed = 0.4;
}  // namespace

// Without the floor of one byte, an empty plan would count as covering a goal of 0.
bool isCovered(std::int64_t plannedBytes, std::int64_t targetBytes) {
    return targetBytes >= 1 && plannedBytes >= targetBytes;
}

MakeRoomMeterPresentation present(std::vector<MakeRoomMeterSegment> segments, std::int64_t plannedBytes,
                                  std::int64_t targetBytes, bool typedGoalPending) {
    SharedFormatters& f = SharedFormatters::shared();
    MakeRoomMeterPresentation m;
    // Has to run before the next line moves `segments` away.
    m.showsLegend = std::any_of(segments.begin(), segments.end(), [](const auto& s) { return s.needsReview; });
    m.segments = std::move(segments);
    m.plannedBytes = plannedBytes;
    m.targetBytes = targetBytes;
    m.opacity = typedGoalPending ? 0.45 : 1;
    m.covered = isCovered(plannedBytes, targetBytes);

    const std::string planned = f.bytes(plannedBytes);
    const std::string target = f.bytes(targetBytes);
    // A plan beyond its goal would leave a negative rest; the floor makes it 0.
    const std::string remaining = f.bytes(std::max<std::int64_t>(0, saturatingSubtract(targetBytes, plannedBytes)));
    m.plannedText = plannedBytes < 1 ? "0 GB" : planned;
    m.goalText = "  planned of your " + target + " goal";
    if (m.covered) {
        m.statusText = "Goal covered";
        m.statusSymbol = "checkmark";
        m.statusColor = TXColor::accentDeep;
        m.statusFill = TXColor::accentSoft;
        m.badgeSymbol = "checkmark";
        m.badgeFill = TXColor::accentFill;
        m.badgeSymbolColor = TXColor::onAccent;
        m.badgeTooltip = "Goal covered";
    } else {
        m.statusText = remaining + " to go";
        m.badgeSymbol = "flag.fill";
        m.badgeBorder = TXColor::line;
        m.badgeTooltip = "Your goal: " + target;
    }
    m.accessibilityValue = planned + " planned of your " + target + " goal. " +
                           (m.covered ? std::string("Goal covered.") : remaining + " to go.");
    return m;
}

// The track gives up half a badge so that a badge centred on its end still fits the row: a row of
// 300 with a badge of 28 has a track of 286, and the badge spans 272 to 300.
double trackWidth(double rowWidth, double badgeSize) { return std::max(0.0, rowWidth - badgeSize / 2); }

// The full track stands for the goal until the plan outgrows it, then for the plan: 20 GB planned
// of 10 GB puts the goal mark halfway. The minimum of 1 prevents a division by zero.
double scale(std::int64_t plannedBytes, std::int64_t targetBytes) {
    return std::max(1.0, static_cast<double>(std::max(plannedBytes, targetBytes)));
}

std::vector<MakeRoomPlacedSegment> place(const std::vector<MakeRoomMeterSegment>& segments, double width,
                                         double scale) {
    std::vector<MakeRoomPlacedSegment> placed;
    placed.reserve(segments.size());
    double position = 0;
    for (const MakeRoomMeterSegment& s : segments) {
        const double span = static_cast<double>(s.bytes) / scale * width;
        // A span of 5 is drawn whole, one of 6 is drawn 4.5 wide.
        const double drawn = std::max(0.0, span > kGapThreshold ? span - kGap : span);
        placed.push_back({s.id, position, drawn, span, s.needsReview});
        // Advancing by the span, not the drawn width, keeps gaps from shifting later segments off
        // their byte share.
        position += span;
    }
    return placed;
}

std::optional<Uuid> hitTest(const std::vector<MakeRoomPlacedSegment>& placed, double x) {
    // Spans are half-open, so a shared edge belongs to the segment on its right.
    for (const MakeRoomPlacedSegment& p : placed)
        if (p.x <= x && x < p.x + p.span) return p.id;
    return std::nullopt;
}

MakeRoomMeterLayout layout(const MakeRoomMeterPresentation& meter, double rowWidth, const MakeRoomHover& hover) {
    MakeRoomMeterLayout out;
    out.trackWidth = trackWidth(rowWidth, meter.badgeSize);
    out.scale = scale(meter.plannedBytes, meter.targetBytes);
    out.placed = place(meter.segments, out.trackWidth, out.scale);
    out.plannedEnd = out.placed.empty() ? 0 : out.placed.back().x + out.placed.back().span;
    out.goalMark = static_cast<double>(meter.targetBytes) / out.scale * out.trackWidth;
    out.badgeX = std::max(0.0, out.goalMark - meter.badgeSize / 2);

    const std::optional<Uuid>& hovered = hover.candidateID().value();
    const MakeRoomPlacedSegment* hit = nullptr;
    if (hovered)
        for (const MakeRoomPlacedSegment& p : out.placed)
            if (p.id == *hovered) {
                hit = &p;
                break;
            }
    out.segmentOpacity.reserve(out.placed.size());
    // Compares addresses within `out.placed`, which must not change while `hit` is in use. A hover
    // that names no placed segment dims nothing.
    for (const MakeRoomPlacedSegment& p : out.placed) out.segmentOpacity.push_back(hit && &p != hit ? kDimmed : 1);

    if (const std::optional<MakeRoomMeterSegment>& preview = hover.preview().value()) {
        const bool placedAlready = std::any_of(out.placed.begin(), out.placed.end(),
                                               [&](const MakeRoomPlacedSegment& p) { return p.id == preview->id; });
        if (!placedAlready) {
            // The preview is cut to the room left after the plan. On a track of 286 with 8 of 10
            // GB planned, a 5 GB item would need 143 but gets 57.2.
            const double width = std::min(static_cast<double>(preview->bytes) / out.scale * out.trackWidth,
                                          std::max(0.0, out.trackWidth - out.plannedEnd));
            out.preview = MakeRoomMeterLayout::Preview{out.plannedEnd, std::max(0.0, width), preview->needsReview};
        }
    }
    if (hit) {
        auto segment = std::find_if(meter.segments.begin(), meter.segments.end(),
                                    [&](const MakeRoomMeterSegment& s) { return s.id == hit->id; });
        if (segment != meter.segments.end()) {
            // Starts 70 left of the segment's middle, then stays between 0 and 200 short of the
            // row's end: in a row of 300, a segment at 250 drawn 30 wide gives 195, held to 100.
            const double x = std::min(std::max(0.0, rowWidth - 200), std::max(0.0, hit->x + hit->width / 2 - 70));
            out.tooltip = MakeRoomMeterLayout::Tooltip{
                segment->name + " · " + SharedFormatters::shared().bytes(segment->bytes), x, meter.badgeSize + 4};
        }
    }
    return out;
}

// An empty `wasCovered` doesn't equal false, so the first show starts nothing.
bool glintStarts(std::optional<bool> wasCovered, bool isCovered, bool reduceMotion) {
    return !reduceMotion && wasCovered == false && isCovered;
}

}  // namespace dravik::MakeRoomGoalMeter
