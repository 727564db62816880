#pragma once

#include <string_view>
#include <variant>

#include "design/Rgba.h"
#include "design/TXColor.h"
#include "diskmap/OverviewStorageKind.h"

namespace dravik {

// A storage area's colour: a fixed sRGB colour, the same in both
// appearances, or a token of the palette resolved for the appearance.
using OverviewStorageColor = std::variant<Rgba, TXColor>;

// How the Overview names and draws a storage area.
std::string_view title(OverviewStorageKind kind);
// The name of the area's symbol in the application's symbol table.
std::string_view systemImage(OverviewStorageKind kind);
OverviewStorageColor color(OverviewStorageKind kind);
Rgba resolve(const OverviewStorageColor& color, Appearance appearance);

}  // namespace dravik
