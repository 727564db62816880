#pragma once

#include <optional>

#include "design/Appearance.h"
#include "design/Rgba.h"
#include "design/Shadow.h"
#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

enum class TessikButtonKind { primary, secondary, destructive };
// The role a page gives a button; only `destructive` changes a look.
enum class ButtonRole { none, cancel, destructive };
enum class ControlSize { mini, small, regular, large, extraLarge };

// Everything a button paints, for one state.
struct ButtonLook {
    FontSpec font;
    double horizontalPadding = 0;
    double minimumHeight = 0;
    double cornerRadius = 0;
    double iconSpacing = 6;
    Rgba textColor;
    Rgba fill;
    Rgba border;
    // Drawn inside the shape's edge.
    double borderWidth = 0;
    std::optional<Shadow> shadow;
    double opacity = 1;
    // About the centre.
    double scale = 1;
    bool operator==(const ButtonLook&) const = default;
};

struct ButtonState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
};

// Pressed wins over hovered; a disabled button is never hovered or pressed.
ButtonLook buttonLook(TessikButtonKind kind, ButtonRole role, ControlSize size, ButtonState state,
                      Appearance appearance, bool increasedContrast);

// Text links: no background, border, padding or animation.
struct LinkLook {
    TXColor color = TXColor::accentDeep;
    double opacity = 1;
    bool operator==(const LinkLook&) const = default;
};

LinkLook linkLook(bool enabled, bool pressed);
// A plain button whose label is ordinary text (the page header's link).
LinkLook plainLook(bool enabled, bool pressed);

}  // namespace dravik
