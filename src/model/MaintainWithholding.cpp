/*
 * Combines the preferences into a single reusable test: the exclusion rules and the application
 * ids are prepared once, and the returned function then asks them in turn for the given path and
 * category.
 */
#include "model/MaintainWithholding.h"

#include <memory>
#include <set>
#include <string>

#include "core/PathRules.h"
#include "core/ScanCategoryJob.h"
#include "core/TextRules.h"
#include "model/ScanExclusions.h"

namespace dravik {

MaintainWithholdingTest maintainWithholding(const AppPreferences& preferences) {
    // Kept items count as excluded folders here: the exclusion test already
    // matches categories, extensions and overlapping paths both ways.
    AppPreferences folders;
    folders.excludedCategories = preferences.excludedCategories;
    folders.excludedFileExtensions = preferences.excludedFileExtensions;
    folders.excludedPaths = preferences.keptCandidatePaths;
    folders.excludedPaths.insert(folders.excludedPaths.end(), preferences.excludedPaths.begin(),
                                 preferences.excludedPaths.end());
    // Held by shared pointers, so copies of the returned function reuse one prepared test and one
    // id set.
    auto excluded = std::make_shared<const ScanSelectionPolicy::ExclusionTest>(ScanExclusions::sinceScanTest(folders));
    auto applications = std::make_shared<std::set<std::string>>();
    for (const std::string& id : preferences.excludedApplicationIDs) applications->insert(lowercased(id));

    return [excluded, applications](std::string_view path, ScanCategory category) {
        ScanCandidate item;
        item.path = PathRules::standardize(path);
        item.category = category;
        if ((*excluded)(item)) return true;
        // Reached when no exclusion matched. The last path component alone is checked against the
        // lowercased ids, and an empty id set answers false without the lookup.
        return !applications->empty() &&
               ScanCategoryJob::applicationID(PathRules::lastComponent(item.path), *applications);
    };
}

}  // namespace dravik
