/*
 * Turns the rings of a layout into one flat list of sectors ready to fill. The plan walks ring by
 * ring: a wide segment is added at once, while neighbouring narrow ones are gathered into a run
 * that becomes a single paler sector when something interrupts it. The painter holds the settings
 * shared by the whole pass and appends to the plan's own vector, so the output order is the order
 * of the calls.
 */
#include "diskmap/SunburstSectorsPlan.h"

#include <cmath>

#include "core/ScanCandidate.h"
#include "diskmap/DiskMapPalette.h"

namespace dravik::SunburstSectorsPlan {
namespace {

struct Painter {
    int ringCount;
    SunburstFractions fractions;
    bool dark;
    std::vector<SunburstPlannedSector>& out;

    // The metrics are taken from the full span, then the gap comes off both ends: a span of 0.10
    // with a gap of 0.01 leaves 0.08.
    void add(int depth, double start, double end, Rgba color, double opacity, bool selected, bool run) {
        const SunburstSectorMetrics m = SunburstGeometry::sectorMetrics(depth, end - start, ringCount, fractions, dark);
        SunburstPlannedSector s;
        s.depth = depth;
        s.innerRadius = m.startRadius;
        s.outerRadius = m.endRadius;
        s.startRadians = start + m.angularGap;
        s.endRadians = end - m.angularGap;
        s.color = color;
        s.opacity = opacity;
        const Rgba base = color.opacity(opacity);
        s.gradientStart = dark ? base : base.opacity(0.94);
        s.gradientEnd = base.opacity(dark ? 0.92 : 0.72);
        if (selected) {
            s.stroke = Rgba::white(0.9);
            s.strokeWidth = 2.5;
        } else {
            s.stroke = dark ? Rgba::black(0.24) : Rgba::white(0.2);
            s.strokeWidth = dark ? 0.4 : 0.7;
        }
        s.isRun = run;
        s.isSelected = selected;
        out.push_back(s);
    }

    // The slivers gathered so far on one ring: the first and the last are
    // all a run needs, so gathering allocates nothing.
    struct Run {
        const SunburstSegment* first = nullptr;
        const SunburstSegment* last = nullptr;
    };

    // The run is cleared before the width test, so it starts afresh whether or not a sector comes
    // out. On ring 0, two touching slivers of 0.004 span 0.008 and are drawn; on ring 1 the same
    // run is below 0.03 and dropped.
    void flush(Run& run) {
        if (!run.first) return;
        const SunburstSegment& first = *run.first;
        const double start = first.startRadians;
        const double end = run.last->endRadians;
        run = {};
        if (isNarrow(end - start, first.depth)) return;
        add(first.depth, start, end, DiskMapPalette::color(first, dark), dark ? 0.42 : 0.38, false, true);
    }
};

bool isSelected(const SunburstSegment& s, const std::optional<Uuid>& selected) {
    return selected && s.node && s.node->candidate && s.node->candidate->id == *selected;
}

}  // namespace

bool isNarrow(double span, int depth) { return span < (depth == 0 ? kNarrowAtTop : kNarrowDeeper); }

std::vector<SunburstPlannedSector> plan(const SunburstLayoutSnapshot& layout, const std::optional<Uuid>& selected,
                                        SunburstFractions fractions, bool dark) {
    std::vector<SunburstPlannedSector> out;
    Painter painter{layout.ringCount(), fractions, dark, out};
    Painter::Run run;
    for (const auto& row : layout.segmentsByDepth()) {
        for (const SunburstSegment& s : row) {
            // A damaged map can carry angles no sector can be drawn from.
            if (!std::isfinite(s.startRadians) || !std::isfinite(s.endRadians)) {
                // NaN compares false with everything, so isNarrow() would pass it as wide.
                painter.flush(run);
                continue;
            }
            if (isNarrow(s.endRadians - s.startRadians, s.depth)) {
                // The tolerance absorbs rounding between neighbouring angles. A run must stay in
                // one branch because it is coloured by its first segment alone.
                if (run.last && (std::abs(run.last->endRadians - s.startRadians) > kContinuity ||
                                 run.last->branchIndex != s.branchIndex))
                    painter.flush(run);
                if (!run.first) run.first = &s;
                run.last = &s;
                continue;
            }
            painter.flush(run);
            painter.add(s.depth, s.startRadians, s.endRadians, DiskMapPalette::color(s, dark), 1, isSelected(s, selected),
                        false);
        }
        // A run takes its depth from its first segment, so it must not reach into the next ring.
        painter.flush(run);
    }
    return out;
}

}  // namespace dravik::SunburstSectorsPlan
