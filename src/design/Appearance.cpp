/*
 * Reduces a stored preference, a portal number or a tray icon colour to light or dark. An
 * unmatched description stays empty until a caller needs an answer, because the fallbacks differ:
 * resolvedAppearance turns it into light, trayPanelAppearance into dark.
 */
#include "design/Appearance.h"

namespace dravik {

Appearance resolvedAppearance(const AppearanceDescription& description) {
    // An empty optional never equals dark, so no match falls to light without a separate check.
    return description.bestMatch == Appearance::dark ? Appearance::dark : Appearance::light;
}

AppearanceDescription appearanceFromColorScheme(std::uint32_t colorScheme, bool highContrast) {
    AppearanceDescription description;
    description.highContrast = highContrast;
    if (colorScheme == 1) description.bestMatch = Appearance::dark;
    if (colorScheme == 2) description.bestMatch = Appearance::light;
    return description;
}

Appearance effectiveAppearance(AppearancePreference preference, const AppearanceDescription& system) {
    switch (preference) {
        case AppearancePreference::light: return Appearance::light;
        case AppearancePreference::dark: return Appearance::dark;
        case AppearancePreference::system: break;
    }
    return resolvedAppearance(system);
}

Appearance trayPanelAppearance(const std::optional<Rgba>& trayForeground, const AppearanceDescription& desktop) {
    if (trayForeground) {
        // Pure green gives 0.7152 and so a dark panel, pure red 0.2126 and a light one; alpha
        // plays no part.
        const double luminance = 0.2126 * trayForeground->r + 0.7152 * trayForeground->g + 0.0722 * trayForeground->b;
        return luminance > 0.5 ? Appearance::dark : Appearance::light;
    }
    return desktop.bestMatch.value_or(Appearance::dark);
}

}  // namespace dravik
