#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "design/Rgba.h"
#include "diskmap/SunburstGeometry.h"
#include "diskmap/SunburstLayoutSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

// One sector the rings painter fills: a segment on its own or a merged run
// of slivers. Radii are fractions of half the side; angles already trimmed
// by the gaps. The fill is a gradient along the diagonal of the whole
// canvas, from its top-left to its bottom-right corner.
struct SunburstPlannedSector {
    int depth = 0;
    double innerRadius = 0;
    double outerRadius = 0;
    double startRadians = 0;
    double endRadians = 0;
    Rgba color;            // the palette colour, before the run's opacity
    double opacity = 1;    // 1 on its own; 0.42 (dark) or 0.38 (light) for a run
    Rgba gradientStart;
    Rgba gradientEnd;
    Rgba stroke;
    double strokeWidth = 0;
    bool isRun = false;
    bool isSelected = false;
    bool operator==(const SunburstPlannedSector&) const = default;
};

// What the rings are painted from; equal inputs paint equal pixels, so an
// equal key never renders again. The segments themselves are not compared:
// the signature stands for them.
struct SunburstRedrawKey {
    std::int64_t signature = 0;
    std::optional<Uuid> selectedCandidateID;
    double innerFraction = 0;
    double outerFraction = 0;
    bool darkAppearance = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double devicePixelRatio = 1;
    bool operator==(const SunburstRedrawKey&) const = default;
};

namespace SunburstSectorsPlan {

inline constexpr double kNarrowAtTop = 0.006;
inline constexpr double kNarrowDeeper = 0.03;
inline constexpr double kContinuity = 1e-9;

bool isNarrow(double span, int depth);

// Every sector of the rings, innermost ring first, each ring in the
// layout's order. Slivers of one branch that touch become one paler sector;
// runs still too narrow, and sectors with angles that are not finite, are
// left out.
std::vector<SunburstPlannedSector> plan(const SunburstLayoutSnapshot& layout,
                                        const std::optional<Uuid>& selectedCandidateID, SunburstFractions fractions,
                                        bool dark);

}  // namespace SunburstSectorsPlan
}  // namespace dravik
