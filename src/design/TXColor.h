#pragma once

#include "design/Appearance.h"
#include "design/Rgba.h"

namespace dravik {

// The palette every screen draws with. Views hold a token, never a
// resolved colour, and resolve it for the appearance each time they paint,
// so an appearance change restyles everything at once.
enum class TXColor {
    accent,
    accentDeep,
    accentFill,
    onAccent,
    accentSoft,
    safeSoft,
    review,
    reviewSoft,
    canvas,
    surface,
    surfaceRaised,
    sheetBackground,
    surfaceMuted,
    line,
    text,
    secondary,
    tertiary,
};

// The desktop's semantic colours the palette and the controls build on.
// Linux desktops publish no such set, so each has one fixed light and one
// fixed dark value (the table in TXColor.cpp).
enum class SystemColor {
    windowBackground,
    controlBackground,
    textBackground,
    separator,
    label,
    secondaryLabel,
    tertiaryLabel,
    red,
    quaternaryLabel,
    blue,
    indigo,
    pink,
    orange,
    purple,
    teal,
    cyan,
};

Rgba resolve(TXColor token, Appearance appearance);
Rgba resolve(SystemColor color, Appearance appearance);

}  // namespace dravik
