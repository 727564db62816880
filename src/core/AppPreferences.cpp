/*
 * Reads and writes the settings record through one table that pairs each JSON key with its member.
 * Both directions use the same table, so they cannot disagree about a key's name.
 */
#include "core/AppPreferences.h"

#include "core/json/FieldTable.h"

namespace dravik {

// Every key reads as the default settings' value when absent: older files
// lack later keys. A page this version does not know reads as the overview.
constexpr auto kAppPreferencesFields = json::fields(
    json::keyOr("completedOnboarding", &AppPreferences::completedOnboarding),
    json::keyOr("lastSection", &AppPreferences::lastSection, AppSection::overview, json::unreadableAsAbsent),
    json::keyOr("appearance", &AppPreferences::appearance),
    json::keyOr("rememberKeepChoices", &AppPreferences::rememberKeepChoices),
    json::keyOr("analyticsEnabled", &AppPreferences::analyticsEnabled),
    json::keyOr("showAdvancedCategories", &AppPreferences::showAdvancedCategories),
    json::keyOr("personalFolderReviewEnabled", &AppPreferences::personalFolderReviewEnabled),
    json::keyOr("trashReviewEnabled", &AppPreferences::trashReviewEnabled),
    json::keyOr("excludedPaths", &AppPreferences::excludedPaths),
    json::keyOr("excludedCategories", &AppPreferences::excludedCategories),
    json::keyOr("excludedFileExtensions", &AppPreferences::excludedFileExtensions),
    json::keyOr("excludedApplicationIDs", &AppPreferences::excludedApplicationIDs),
    json::keyOr("keptCandidatePaths", &AppPreferences::keptCandidatePaths),
    json::optionalKey("lastVolumeID", &AppPreferences::lastVolumeID),
    json::optionalKey("lastTrashChangeAt", &AppPreferences::lastTrashChangeAt),
    json::keyOr("maintainMode", &AppPreferences::maintainMode),
    json::keyOr("driveHealthAlerts", &AppPreferences::driveHealthAlerts),
    json::keyOr("mapsStoryWhenIdle", &AppPreferences::mapsStoryWhenIdle));

// The keys in the table are stored text. Renaming one makes existing files look as if the setting
// were absent, and it falls back to its default.
void to_json(Json& j, const AppPreferences& v) { kAppPreferencesFields.write(j, v); }
// For example, {"appearance": "dark"} gives dark, with rememberKeepChoices still true and
// completedOnboarding still false. The two optional keys, lastVolumeID and lastTrashChangeAt, stay
// empty when absent.
void from_json(const Json& j, AppPreferences& v) { kAppPreferencesFields.read(j, v); }

}  // namespace dravik
