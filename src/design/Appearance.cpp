#include "design/Appearance.h"

namespace dravik {

Appearance resolvedAppearance(const AppearanceDescription& description) {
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

}  // namespace dravik
