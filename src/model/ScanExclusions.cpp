#include "model/ScanExclusions.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/PathRules.h"
#include "core/TextRules.h"

namespace dravik::ScanExclusions {

namespace {

struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using PathSet = std::unordered_set<std::string, TransparentHash, std::equal_to<>>;

// The ends of the leading components of a standardised path: "/" alone
// for the root's own component, then the end of each named component, so
// that path.substr(0, end) runs through the prefixes from the shortest.
template <class F>
bool anyPrefixEnd(std::string_view path, F&& test) {
    std::size_t at = 0;
    if (!path.empty() && path.front() == '/') {
        if (test(std::size_t{1})) return true;
        at = 1;
    }
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (test(end)) return true;
        at = end + 1;
    }
    return false;
}

// The excluded folders, standardised, and every folder that holds one.
// Two paths overlap when one's component list begins with the other's:
// the candidate lies in (or is) a folder when one of its prefixes is a
// folder, and holds one when it is itself one of their ancestors.
struct Folders {
    PathSet folders;
    PathSet ancestors;
    std::vector<bool> folderLengths;  // by length: whether some folder has it

    void add(const std::string& folder) {
        const std::string path = PathRules::standardize(folder);
        if (path.size() >= folderLengths.size()) folderLengths.resize(path.size() + 1, false);
        folderLengths[path.size()] = true;
        anyPrefixEnd(path, [&](std::size_t end) {
            if (end < path.size()) ancestors.emplace(path.substr(0, end));
            return false;
        });
        folders.insert(path);
    }

    bool overlap(std::string_view candidate) const {
        std::string storage;
        const std::string_view path = PathRules::standardizedView(candidate, storage);
        if (ancestors.find(path) != ancestors.end()) return true;
        return anyPrefixEnd(path, [&](std::size_t end) {
            return end < folderLengths.size() && folderLengths[end] && folders.find(path.substr(0, end)) != folders.end();
        });
    }
};

}  // namespace

ScanSelectionPolicy::ExclusionTest sinceScanTest(const AppPreferences& preferences) {
    struct Captured {
        std::set<ScanCategory> categories;
        std::set<std::string> extensions;
        Folders folders;
        bool anyFolder = false;
    };
    auto captured = std::make_shared<Captured>();
    captured->categories = preferences.excludedCategories;
    captured->extensions.insert(preferences.excludedFileExtensions.begin(), preferences.excludedFileExtensions.end());
    for (const std::string& folder : preferences.excludedPaths) captured->folders.add(folder);
    captured->anyFolder = !preferences.excludedPaths.empty();

    return [captured](const ScanCandidate& candidate) {
        const Captured& c = *captured;
        if (c.categories.contains(candidate.category)) return true;
        if (c.extensions.empty() && !c.anyFolder) return false;
        if (!c.extensions.empty() &&
            c.extensions.contains(lowercased(PathRules::pathExtension(candidate.path))))
            return true;
        if (!c.anyFolder) return false;
        return c.folders.overlap(candidate.path);
    };
}

}  // namespace dravik::ScanExclusions
