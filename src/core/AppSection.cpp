/*
 * Gives each section its shown title, which differs from the stored text for two pages.
 */
#include "core/AppSection.h"

namespace dravik {

std::string_view displayTitle(AppSection section) {
    switch (section) {
        case AppSection::clean: return "Cleanup";
        case AppSection::driveHealth: return "Health & Diagnostics";
        default: return json::rawValue(section);
    }
}

}  // namespace dravik
