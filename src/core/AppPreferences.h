#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/AppSection.h"
#include "core/MaintainModePreferences.h"
#include "core/ScanCategory.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"

namespace dravik {

enum class AppearancePreference { system, light, dark };

// The person's settings as one record. A key missing from the stored JSON
// leaves the field at its default.
struct AppPreferences {
    bool completedOnboarding = false;
    AppSection lastSection = AppSection::overview;
    AppearancePreference appearance = AppearancePreference::system;
    bool rememberKeepChoices = true;
    bool analyticsEnabled = false;
    bool showAdvancedCategories = false;
    bool personalFolderReviewEnabled = false;
    bool trashReviewEnabled = false;
    std::vector<std::string> excludedPaths;
    std::set<ScanCategory> excludedCategories;
    std::vector<std::string> excludedFileExtensions;
    std::vector<std::string> excludedApplicationIDs;
    std::vector<std::string> keptCandidatePaths;
    std::optional<std::string> lastVolumeID;
    std::optional<Date> lastTrashChangeAt;
    MaintainModePreferences maintainMode;
    bool driveHealthAlerts = true;
    bool mapsStoryWhenIdle = true;

    bool operator==(const AppPreferences&) const = default;
};

void to_json(Json& j, const AppPreferences& v);
// Forgiving only for `lastSection` (an unknown page reads as overview);
// any other bad value fails the whole record.
void from_json(const Json& j, AppPreferences& v);

namespace json {
template <>
struct EnumTraits<AppearancePreference> {
    static constexpr std::array cases{
        std::pair{AppearancePreference::system, std::string_view("system")},
        std::pair{AppearancePreference::light, std::string_view("light")},
        std::pair{AppearancePreference::dark, std::string_view("dark")},
    };
};
}  // namespace json

}  // namespace dravik
