#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileSystemScanScope.h"
#include "core/ScanCategory.h"

namespace dravik {

// The one authority on where each scan category may look and which
// locations a cleanup may touch. An immutable value: the scanner, the
// cleanup executor and the planner each hold their own copy for the
// selected volume and use it from any thread without locks.
//
// Paths are compared lexically after standardizing, component by component
// and case-sensitively; "inside" means strictly inside. Relative paths are
// never resolved against the working folder: they are never contained.
class SafePathPolicy {
public:
    // `homeURL`: the person's home folder with scope `home`, the volume's
    // mount folder with scope `volume`; standardized here. With scope `home`
    // the person's Trash folder is taken from the environment now.
    SafePathPolicy(std::string_view homeURL, FileSystemScanScope scope);

    const std::string& homeURL() const { return m_homeURL; }
    const FileSystemScanScope& scope() const { return m_scope; }

    // The base folders of a category, in a fixed order.
    std::vector<std::string> baseURLs(ScanCategory category) const;
    // The developer folders offered whole (scope `home` only).
    std::vector<std::string> developerWholeFolderURLs() const;

    bool contains(std::string_view path, ScanCategory category) const;
    // The same, judged on the path with the links in its parent folders
    // resolved (the item itself is never resolved). A parent path that
    // exists but cannot be resolved is not contained.
    bool containsWithoutSymlinkTraversal(std::string_view path, ScanCategory category) const;
    // Whether any category accepts the path; `recoveredFrom` is the item's
    // copy in the Trash, when there is one.
    bool containsInAnyScope(std::string_view path, const std::optional<std::string>& recoveredFrom) const;
    bool containsWithoutSymlinkTraversalInAnyScope(std::string_view path,
                                                   const std::optional<std::string>& recoveredFrom) const;
    // Below a project folder in the home folder, where build output may live.
    bool isBuildOutputLocation(std::string_view path) const;

    // Whether the path is, lies inside or contains one of the excluded
    // paths. Empty and relative exclusions are ignored. Standardizes every
    // exclusion on every call: for tests of single candidates.
    static bool intersectsExclusion(std::string_view path, const std::vector<std::string>& exclusions);

    // The person's exclusions standardized once, for walks that test many paths.
    struct PreparedExclusions {
        explicit PreparedExclusions(const std::vector<std::string>& exclusions);
        // Whether the path is an excluded folder or lies inside one (a folder
        // that merely contains an excluded one is not matched).
        bool contains(std::string_view path) const;

        std::vector<std::vector<std::string>> components;  // one per usable exclusion, "/" first
    };

private:
    friend struct SafePathPolicyInternals;  // tests reach the shared rules directly

    bool isPersonalItem(const std::string& path) const;
    bool isDeveloperPath(const std::string& path, const std::optional<std::string>& recoveredCopy) const;
    bool isInsideBase(const std::string& path, ScanCategory category) const;
    static bool isDescendant(std::string_view child, std::string_view parent);
    static std::optional<std::string> resolvingParentSymlinks(std::string_view path);

    std::string m_homeURL;
    FileSystemScanScope m_scope;
    std::string m_homeTrash;  // scope `home`: the person's whole Trash folder (files and info)
};

}  // namespace dravik
