#pragma once

#include <memory>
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
//
// Dravik's own folders (its receipts, journal, mailbox, saved maps, settings
// and cache), what lies in them and every folder above them are contained
// in no category, on any volume: a cleanup of one would take the receipts
// that make every cleanup undoable. Restore and permanent removal of what a
// receipt recorded (the InAnyScope tests) put nothing of Dravik's at risk
// and do not apply that rule.
class SafePathPolicy {
public:
    // Why Dravik's own folders and those above them stay out of cleanups.
    static constexpr std::string_view kOwnFilesReason =
        "Dravik keeps its receipts, settings and saved maps here; without them no cleanup could be undone.";

    // `homeURL`: the person's home folder with scope `home`, the volume's
    // mount folder with scope `volume`; standardized here. With scope `home`
    // the person's Trash folder is taken from the environment now, as are
    // Dravik's own folders with either scope (the links in their paths are
    // resolved when a question first needs them, once for every copy).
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
    // Whether the path is one of Dravik's own folders, lies inside one or
    // holds one (lexically, and with the links in those folders' paths
    // resolved): such a place is never cleaned, for kOwnFilesReason.
    bool holdsOwnFiles(std::string_view path) const;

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
    // contains() and containsWithoutSymlinkTraversal() on a standardized or
    // resolved path, without the rule of Dravik's own folders.
    bool accepts(const std::string& standardized, ScanCategory category) const;
    bool acceptsResolved(const std::optional<std::string>& resolved, ScanCategory category) const;
    // holdsOwnFiles() of a standardized or resolved path.
    bool isOnOwnFolderLine(const std::string& standardized) const;
    static bool isDescendant(std::string_view child, std::string_view parent);
    static std::optional<std::string> resolvingParentSymlinks(std::string_view path);

    std::string m_homeURL;
    FileSystemScanScope m_scope;
    std::string m_homeTrash;  // scope `home`: the person's whole Trash folder (files and info)
    struct OwnFolders;
    std::shared_ptr<OwnFolders> m_ownFolders;  // named by the environment when made, shared by every copy
};

}  // namespace dravik
