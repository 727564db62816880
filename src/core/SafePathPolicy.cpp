/*
 * Decides which paths a scan or cleanup may touch. A path is standardized, or has the links in its
 * parent folders resolved, and is then judged by the rule of its category: inside a base folder, a
 * personal item or a developer path. The contains methods for one category also refuse Dravik's
 * own folders and whatever encloses them. The InAnyScope methods accept a path as soon as one
 * category does. A person's exclusions are matched separately by static helpers that know nothing
 * of categories.
 */
#include "core/SafePathPolicy.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/CacheDirectoryTag.h"
#include "core/CargoTargetFolder.h"
#include "core/DeveloperToolLocation.h"
#include "core/PathRules.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TrashLocations.h"

namespace dravik {
namespace {

// Top-level folders outside the home folder that never hold the person's
// own files, compared lower-case: the startup volume's system folders as the
// map was designed around them, then Linux's. On Linux all of /usr (/usr/local
// included) and /opt hold software installed for the whole system, so nothing
// there is personal; the pseudo file systems, mount folders and other roots
// are never personal either.
constexpr std::array<std::string_view, 13> kSystemTopLevelFolders{
    "system", "volumes", "private", "dev", "bin", "sbin", "etc", "tmp", "var", "cores", "network", "net", "home"};
constexpr std::array<std::string_view, 15> kLinuxSystemTopLevelFolders{
    "usr", "opt", "proc", "sys", "run", "boot", "lib", "lib32", "lib64", "libx32", "srv", "snap", "media", "mnt", "root"};
// The folder at the root of a Linux file system where its repair tool puts recovered fragments.
constexpr std::string_view kLostAndFound = "lost+found";

// Relative to the home folder. isDeveloperPath compares a path's parent with these, so only their
// direct children match: ".gradle/caches/8.5" does, ".gradle/caches/8.5/x" does not by this rule.
constexpr std::array<std::string_view, 3> kVersionFolderParents{".rustup/toolchains", ".gradle/wrapper/dists",
                                                                ".gradle/caches"};
// Compared exactly with the first folder below the home folder; see isBuildOutputLocation.
constexpr std::array<std::string_view, 6> kNeverBuildOutput{"Library", "Movies", "Applications",
                                                            "Music",   "Pictures", "Public"};

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Expects a name that is already lower-cased, since the tables are.
bool isSystemTopLevelFolder(std::string_view lowered) {
    auto listed = [&](const auto& table) { return std::find(table.begin(), table.end(), lowered) != table.end(); };
    return lowered == kLostAndFound || listed(kSystemTopLevelFolders) || listed(kLinuxSystemTopLevelFolders);
}

// Either sign is enough: a cache directory tag or the look of a Cargo target folder. Both are
// looked up for the given folder, so callers test the cheap path rules first.
bool holdsBuildMarker(const std::string& folder) {
    return CacheDirectoryTag::tagContents(folder).has_value() || isCargoTargetFolder(folder);
}

}  // namespace

// Dravik's own folders as the environment named them when the policy was
// made. Resolving the links in their paths looks up every component, so it
// waits for the first question: a model makes several policies as it starts
// and asks none of them until a scan or a cleanup.
struct SafePathPolicy::OwnFolders {
    std::vector<std::string> named;  // standardized

    // The list is filled once, even when several threads ask together, and does not change
    // afterwards, so the returned reference stays good as long as this object lives. Names added
    // after the first call would go unnoticed.
    const std::vector<std::string>& withResolved() {
        std::call_once(m_resolvedOnce, [this] {
            for (const std::string& folder : named) {
                // A folder reached through a link is held under both of its names.
                if (auto resolved = resolvingSymlinksInPath(folder); resolved && *resolved != folder)
                    m_withResolved.push_back(std::move(*resolved));
                // Also reached when the links cannot be resolved, so the folder stays protected
                // under the name it was given.
                m_withResolved.push_back(folder);
            }
        });
        return m_withResolved;
    }

private:
    std::once_flag m_resolvedOnce;
    std::vector<std::string> m_withResolved;
};

SafePathPolicy::SafePathPolicy(std::string_view homeURL, FileSystemScanScope scope)
    : m_homeURL(PathRules::standardize(homeURL)), m_scope(std::move(scope)) {
    // Left empty in volume scope, where isPersonalItem then skips its Trash test.
    if (!m_scope.isVolume()) m_homeTrash = PathRules::standardize(TrashLocations::home().base);
    // Held by a shared pointer, so that copies of a policy share one resolved list instead of each
    // resolving the links again.
    m_ownFolders = std::make_shared<OwnFolders>();
    for (const std::string& folder : Paths::ownFolders()) {
        std::string standardized = PathRules::standardize(folder);
        // A relative folder cannot be compared with the absolute paths judged here, so it is
        // dropped.
        if (PathRules::isAbsolute(standardized)) m_ownFolders->named.push_back(std::move(standardized));
    }
}

bool SafePathPolicy::holdsOwnFiles(std::string_view path) const { return isOnOwnFolderLine(PathRules::standardize(path)); }

// Looks in both directions. A path inside an own folder holds Dravik's files, and so does a folder
// above one, because removing it would take the own folder along. With an own folder
// /home/ann/.config/dravik, both /home/ann/.config and /home/ann/.config/dravik/a are on the line,
// while /home/ann/.config/other is not.
bool SafePathPolicy::isOnOwnFolderLine(const std::string& standardized) const {
    const std::vector<std::string>& folders = m_ownFolders->withResolved();
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        return PathRules::isSameOrDescendant(standardized, folder) || isDescendant(folder, standardized);
    });
}

bool SafePathPolicy::isDescendant(std::string_view child, std::string_view parent) {
    return PathRules::isDescendant(child, parent);
}

// The folders whose contents a category may offer. In volume scope only the Trash and large files
// have bases, since the others are tied to places in a home folder.
std::vector<std::string> SafePathPolicy::baseURLs(ScanCategory category) const {
    auto under = [&](std::initializer_list<std::string_view> relatives) {
        std::vector<std::string> urls;
        for (auto relative : relatives) urls.push_back(PathRules::appending(m_homeURL, relative));
        return urls;
    };
    const bool home = !m_scope.isVolume();
    switch (category) {
        case ScanCategory::caches: return home ? under({"Library/Caches"}) : std::vector<std::string>{};
        case ScanCategory::logs: return home ? under({"Library/Logs"}) : std::vector<std::string>{};
        case ScanCategory::installers: return home ? under({"Downloads"}) : std::vector<std::string>{};
        case ScanCategory::trash: {
            // The freedesktop Trash folders stand in for the home and volume Trash.
            if (home) return {PathRules::standardize(TrashLocations::Trash{m_homeTrash}.files())};
            std::vector<std::string> urls;
            for (const auto& trash : TrashLocations::allForVolume(m_homeURL, TrashLocations::currentUserID()))
                urls.push_back(PathRules::standardize(trash.files()));
            return urls;
        }
        case ScanCategory::leftovers:
            return home ? under({"Library/Saved Application State", "Library/Preferences", "Library/Containers"})
                        : std::vector<std::string>{};
        case ScanCategory::largeFiles:
            return home ? under({"Desktop", "Documents", "Downloads"}) : std::vector<std::string>{m_homeURL};
        case ScanCategory::developer: {
            std::vector<std::string> urls;
            if (!home) return urls;
            for (const auto& location : DeveloperToolLocation::all())
                if (location.itemsInside) urls.push_back(PathRules::appending(m_homeURL, location.relativePath));
            return urls;
        }
    }
    return {};
}

std::vector<std::string> SafePathPolicy::developerWholeFolderURLs() const {
    std::vector<std::string> urls;
    if (m_scope.isVolume()) return urls;
    for (const auto& location : DeveloperToolLocation::all())
        if (!location.itemsInside) urls.push_back(PathRules::appending(m_homeURL, location.relativePath));
    return urls;
}

// Strictly inside: for installers, Downloads/a.dmg is accepted but Downloads itself is not, so a
// base folder cannot become a candidate.
bool SafePathPolicy::isInsideBase(const std::string& path, ScanCategory category) const {
    for (const auto& base : baseURLs(category))
        if (isDescendant(path, base)) return true;
    return false;
}

bool SafePathPolicy::contains(std::string_view path, ScanCategory category) const {
    const std::string standardized = PathRules::standardize(path);
    return accepts(standardized, category) && !isOnOwnFolderLine(standardized);
}

// Home-scope large files follow isPersonalItem, which is wider than the three folders scanned for
// them: a file elsewhere in the home folder is accepted too. The home folder itself is refused
// before any category is looked at.
bool SafePathPolicy::accepts(const std::string& standardized, ScanCategory category) const {
    if (!PathRules::isAbsolute(standardized) || standardized == m_homeURL) return false;
    if (category == ScanCategory::largeFiles && !m_scope.isVolume()) return isPersonalItem(standardized);
    if (category == ScanCategory::developer) return isDeveloperPath(standardized, std::nullopt);
    return isInsideBase(standardized, category);
}

// Judges the place the path really leads to, so a linked parent folder cannot carry an item out of
// its base unnoticed. acceptsResolved refuses an empty result, and for that reason it must stay on
// the left of the dereference.
bool SafePathPolicy::containsWithoutSymlinkTraversal(std::string_view path, ScanCategory category) const {
    const auto resolved = resolvingParentSymlinks(path);
    return acceptsResolved(resolved, category) && !isOnOwnFolderLine(*resolved);
}

bool SafePathPolicy::acceptsResolved(const std::optional<std::string>& resolved, ScanCategory category) const {
    if (!resolved || !PathRules::isAbsolute(*resolved)) return false;
    if (category == ScanCategory::largeFiles && !m_scope.isVolume()) return isPersonalItem(*resolved);
    if (category == ScanCategory::developer) return isDeveloperPath(*resolved, std::nullopt);
    return isInsideBase(*resolved, category);
}

// With recoveredFrom set, the path is the place an item belongs to and recoveredFrom is where its
// copy lies now. Only the developer category needs the copy, because it looks for build markers
// inside the folder.
bool SafePathPolicy::containsInAnyScope(std::string_view path, const std::optional<std::string>& recoveredFrom) const {
    const std::string standardized = PathRules::standardize(path);
    for (ScanCategory category : kAllScanCategories) {
        const bool accepted = (category == ScanCategory::developer && recoveredFrom)
                                  ? isDeveloperPath(standardized, recoveredFrom)
                                  : accepts(standardized, category);
        if (accepted) return true;
    }
    return false;
}

bool SafePathPolicy::containsWithoutSymlinkTraversalInAnyScope(std::string_view path,
                                                               const std::optional<std::string>& recoveredFrom) const {
    const auto resolved = resolvingParentSymlinks(path);
    for (ScanCategory category : kAllScanCategories) {
        const bool accepted = (category == ScanCategory::developer && recoveredFrom)
                                  ? resolved && isDeveloperPath(*resolved, recoveredFrom)
                                  : acceptsResolved(resolved, category);
        if (accepted) return true;
    }
    return false;
}

bool SafePathPolicy::isPersonalItem(const std::string& path) const {
    if (!PathRules::isAbsolute(path)) return false;
    // The whole Trash folder (its files and their records) is never a personal item.
    if (!m_homeTrash.empty() && PathRules::isSameOrDescendant(path, m_homeTrash)) return false;
    if (isDescendant(path, m_homeURL)) return true;
    // The home folder and the folders above it are refused, since removing one would take
    // everything in the home folder along.
    if (path == m_homeURL || isDescendant(m_homeURL, path)) return false;
    const auto parts = PathRules::componentViews(path);  // "/" first
    // Outside the home folder, an item must lie inside a top-level folder. "/data/film.mkv" splits
    // into "/", "data" and "film.mkv" and may pass; "/data" has two parts and is refused.
    if (parts.size() < 3) return false;
    // Lower-cased to match the tables, so "/USR/x" is refused like "/usr/x".
    const std::string first = asciiLowercased(parts[1]);
    if (first.front() == '.') return false;
    return !isSystemTopLevelFolder(first);
}

// Tries the fixed places first and build output last, because only the latter has to look for
// markers on disk. A recovered copy is given more room: retired locations count, and markers may
// be found at the copy or at the recorded parent.
bool SafePathPolicy::isDeveloperPath(const std::string& path, const std::optional<std::string>& recoveredCopy) const {
    if (m_scope.isVolume() || !PathRules::isAbsolute(path)) return false;
    if (isInsideBase(path, ScanCategory::developer)) return true;
    for (const auto& whole : developerWholeFolderURLs())
        if (PathRules::isSameOrDescendant(path, whole)) return true;
    if (recoveredCopy) {
        // Folders no longer offered can still be put back, but only at exactly the recorded place,
        // not something inside them.
        for (auto retired : DeveloperToolLocation::retiredWholeFolderPaths())
            if (path == PathRules::appending(m_homeURL, retired)) return true;
    }
    const std::string parent = PathRules::deletingLastComponent(path);
    for (auto versionParent : kVersionFolderParents)
        if (parent == PathRules::appending(m_homeURL, versionParent)) return true;
    if (!isBuildOutputLocation(path)) return false;
    // The recorded place may no longer hold the folder once it has been moved away, so the markers
    // are read from the copy.
    const std::string inspected = recoveredCopy ? PathRules::standardize(*recoveredCopy) : path;
    if (holdsBuildMarker(inspected)) return true;
    if (!recoveredCopy) return false;
    // A copy taken out of a tagged folder: the tag stays at the recorded place.
    return holdsBuildMarker(parent);
}

// A test of the path alone; whether the folder really is build output is for holdsBuildMarker to
// say.
bool SafePathPolicy::isBuildOutputLocation(std::string_view path) const {
    if (m_scope.isVolume()) return false;
    const std::string standardized = PathRules::standardize(path);
    if (!isDescendant(standardized, m_homeURL)) return false;
    const auto all = PathRules::componentViews(standardized);
    const std::size_t homeDepth = PathRules::componentViews(m_homeURL).size();
    // Build output must lie at least two levels below the home folder. "/home/ann" has 3
    // components, so "/home/ann/build" with 4 is refused and "/home/ann/code/build" with 5 goes
    // on.
    if (all.size() < homeDepth + 2) return false;
    const std::string_view first = all[homeDepth];
    if (std::find(kNeverBuildOutput.begin(), kNeverBuildOutput.end(), first) != kNeverBuildOutput.end()) return false;
    // One hidden folder anywhere below the home folder rules the path out, as in
    // "code/.venv/build".
    for (std::size_t i = homeDepth; i < all.size(); ++i)
        if (all[i].front() == '.') return false;
    return true;
}

// Resolves the folders above the item but keeps its last component. An item that is itself a link
// is thus judged by where the link lies, not by its target. If Downloads is a link to /mnt/big,
// Downloads/a becomes /mnt/big/a.
std::optional<std::string> SafePathPolicy::resolvingParentSymlinks(std::string_view path) {
    const std::string standardized = PathRules::standardize(path);
    // A relative path is returned as it is, and the absolute-path test in the callers refuses it.
    // The root has no parent to resolve.
    if (!PathRules::isAbsolute(standardized) || standardized == "/") return standardized;
    auto parent = resolvingSymlinksInPath(PathRules::deletingLastComponent(standardized));
    if (!parent) return std::nullopt;
    return PathRules::appending(*parent, PathRules::lastComponent(standardized));
}

// True when the path is an exclusion, lies inside one or contains one. The last case keeps a
// folder from being offered whole while something in it is excluded: excluding Downloads/x/keep
// also holds back Downloads/x.
bool SafePathPolicy::intersectsExclusion(std::string_view path, const std::vector<std::string>& exclusions) {
    const std::string standardized = PathRules::standardize(path);
    if (!PathRules::isAbsolute(standardized)) return false;
    for (const auto& exclusion : exclusions) {
        if (!PathRules::isAbsolute(exclusion)) continue;  // empty or relative: never resolved against the working folder
        const std::string excluded = PathRules::standardize(exclusion);
        if (standardized == excluded || isDescendant(standardized, excluded) || isDescendant(excluded, standardized))
            return true;
    }
    return false;
}

SafePathPolicy::PreparedExclusions::PreparedExclusions(const std::vector<std::string>& exclusions) {
    for (const auto& exclusion : exclusions)
        if (PathRules::isAbsolute(exclusion))
            components.push_back(PathRules::pathComponents(PathRules::standardize(exclusion)));
}

// Unlike intersectsExclusion, this looks one way only: a folder that merely contains an exclusion
// gives false. A walk can then enter that folder and leave out just the excluded part.
bool SafePathPolicy::PreparedExclusions::contains(std::string_view path) const {
    if (components.empty()) return false;
    const std::string standardized = PathRules::standardize(path);
    if (!PathRules::isAbsolute(standardized)) return false;
    // The parts are views into standardized, which therefore has to stay alive through the loop.
    const auto parts = PathRules::componentViews(standardized);
    for (const auto& excluded : components) {
        // Keeps std::equal from reading past the end of the shorter path. Whole components are
        // compared, so an exclusion "/a/b" covers "/a/b/c" but not "/a/bc".
        if (excluded.size() > parts.size()) continue;
        if (std::equal(excluded.begin(), excluded.end(), parts.begin())) return true;
    }
    return false;
}

}  // namespace dravik
