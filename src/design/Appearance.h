#pragma once

#include <cstdint>
#include <optional>

#include "core/AppPreferences.h"
#include "design/Rgba.h"

namespace dravik {

// The two appearances every palette entry has a value for.
enum class Appearance { light, dark };

// An appearance as the desktop describes it. `bestMatch` is what the
// description resolves to among light and dark, if anything; a
// high-contrast variant keeps the match of its base appearance, because
// the palette has no separate high-contrast values.
struct AppearanceDescription {
    std::optional<Appearance> bestMatch;
    bool highContrast = false;
};

// The appearance the palette draws with: dark only when the best match is
// dark; light for a light match and when nothing matches.
Appearance resolvedAppearance(const AppearanceDescription& description);

// The desktop portal's "color-scheme": 1 prefers dark, 2 prefers light,
// 0 (no preference) and anything else match neither.
AppearanceDescription appearanceFromColorScheme(std::uint32_t colorScheme, bool highContrast = false);

// The stored preference first: `light` and `dark` force that appearance,
// `system` takes what the desktop reports (light when it reports nothing).
Appearance effectiveAppearance(AppearancePreference preference, const AppearanceDescription& system);

// The appearance of the panel the tray icon sits in, which the icon
// follows: a dark panel when the tray host asks for a light icon colour and
// a light one for a dark colour; without that, the desktop's own light or
// dark preference; without that, dark, as GNOME's top bar and most default
// panels are. Dravik's own appearance setting styles its windows, never the
// panel.
Appearance trayPanelAppearance(const std::optional<Rgba>& trayForeground, const AppearanceDescription& desktop);

}  // namespace dravik
