#include "core/AppPreferences.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const AppPreferences& v) {
    json::ObjectWriter(j)
        .put("completedOnboarding", v.completedOnboarding)
        .put("lastSection", v.lastSection)
        .put("appearance", v.appearance)
        .put("rememberKeepChoices", v.rememberKeepChoices)
        .put("analyticsEnabled", v.analyticsEnabled)
        .put("showAdvancedCategories", v.showAdvancedCategories)
        .put("personalFolderReviewEnabled", v.personalFolderReviewEnabled)
        .put("trashReviewEnabled", v.trashReviewEnabled)
        .put("excludedPaths", v.excludedPaths)
        .put("excludedCategories", v.excludedCategories)
        .put("excludedFileExtensions", v.excludedFileExtensions)
        .put("excludedApplicationIDs", v.excludedApplicationIDs)
        .put("keptCandidatePaths", v.keptCandidatePaths)
        .put("lastVolumeID", v.lastVolumeID)
        .put("lastTrashChangeAt", v.lastTrashChangeAt)
        .put("maintainMode", v.maintainMode)
        .put("driveHealthAlerts", v.driveHealthAlerts)
        .put("mapsStoryWhenIdle", v.mapsStoryWhenIdle);
}

void from_json(const Json& j, AppPreferences& v) {
    json::ObjectReader r(j);
    v = AppPreferences();
    r.ifPresent("completedOnboarding", v.completedOnboarding);
    try {
        r.ifPresent("lastSection", v.lastSection);
    } catch (const json::DecodeError&) {
        v.lastSection = AppSection::overview;
    }
    r.ifPresent("appearance", v.appearance);
    r.ifPresent("rememberKeepChoices", v.rememberKeepChoices);
    r.ifPresent("analyticsEnabled", v.analyticsEnabled);
    r.ifPresent("showAdvancedCategories", v.showAdvancedCategories);
    r.ifPresent("personalFolderReviewEnabled", v.personalFolderReviewEnabled);
    r.ifPresent("trashReviewEnabled", v.trashReviewEnabled);
    r.ifPresent("excludedPaths", v.excludedPaths);
    r.ifPresent("excludedCategories", v.excludedCategories);
    r.ifPresent("excludedFileExtensions", v.excludedFileExtensions);
    r.ifPresent("excludedApplicationIDs", v.excludedApplicationIDs);
    r.ifPresent("keptCandidatePaths", v.keptCandidatePaths);
    r.optional("lastVolumeID", v.lastVolumeID);
    r.optional("lastTrashChangeAt", v.lastTrashChangeAt);
    r.ifPresent("maintainMode", v.maintainMode);
    r.ifPresent("driveHealthAlerts", v.driveHealthAlerts);
    r.ifPresent("mapsStoryWhenIdle", v.mapsStoryWhenIdle);
}

}  // namespace dravik
