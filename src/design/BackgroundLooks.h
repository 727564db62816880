#pragma once

#include <optional>
#include <vector>

#include "design/Appearance.h"
#include "design/Rgba.h"
#include "design/Shadow.h"

namespace dravik {

// Linux offers no blur behind or inside a window, so every backdrop starts
// from our own opaque canvas and every material is the `surface` colour at a
// fixed opacity over it.
enum class Material { ultraThin, thin, regular, thick, ultraThick };

struct GradientStop {
    double position = 0;
    Rgba color;
    bool operator==(const GradientStop&) const = default;
};

// The window backdrop. The wash runs from the top-leading corner to the
// bottom-trailing one.
struct AtmosphericCanvasLook {
    Rgba base;
    std::vector<GradientStop> wash;
    bool operator==(const AtmosphericCanvasLook&) const = default;
};

struct GlassPanelLook {
    Rgba fill;
    Rgba border;
    // Drawn inside the edge.
    double borderWidth = 0.7;
    bool operator==(const GlassPanelLook&) const = default;
};

struct FrostedBarLook {
    Rgba fill;
    std::optional<Shadow> shadow;
    bool operator==(const FrostedBarLook&) const = default;
};

Rgba materialFill(Material material, Appearance appearance);

// The same on every page: the section a caller passes does not change it.
AtmosphericCanvasLook atmosphericCanvasLook(Appearance appearance, bool reduceTransparency);
// `tint` overrides the fill's opacity in both appearances.
GlassPanelLook glassPanelLook(Appearance appearance, bool reduceTransparency,
                              std::optional<double> tint = std::nullopt);
FrostedBarLook frostedBarLook(Appearance appearance, bool reduceTransparency);
Rgba accessibleMaterialFill(Material material, Appearance appearance, bool reduceTransparency);

}  // namespace dravik
