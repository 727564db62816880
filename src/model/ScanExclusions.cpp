#include "model/ScanExclusions.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/PathRules.h"
#include "core/TextRules.h"
#include "model/VolumePaths.h"

namespace dravik::ScanExclusions {

ScanSelectionPolicy::ExclusionTest sinceScanTest(const AppPreferences& preferences) {
    struct Captured {
        std::set<ScanCategory> categories;
        std::set<std::string> extensions;
        std::vector<std::vector<std::string>> folders;
    };
    auto captured = std::make_shared<Captured>();
    captured->categories = preferences.excludedCategories;
    captured->extensions.insert(preferences.excludedFileExtensions.begin(), preferences.excludedFileExtensions.end());
    for (const std::string& folder : preferences.excludedPaths)
        captured->folders.push_back(VolumePaths::standardizedComponents(folder));

    return [captured](const ScanCandidate& candidate) {
        const Captured& c = *captured;
        if (c.categories.contains(candidate.category)) return true;
        if (c.extensions.empty() && c.folders.empty()) return false;
        if (!c.extensions.empty() &&
            c.extensions.contains(lowercased(PathRules::pathExtension(candidate.path))))
            return true;
        if (c.folders.empty()) return false;
        const auto components = VolumePaths::standardizedComponents(candidate.path);
        for (const auto& folder : c.folders)
            if (VolumePaths::componentsOverlap(components, folder)) return true;
        return false;
    };
}

}  // namespace dravik::ScanExclusions
