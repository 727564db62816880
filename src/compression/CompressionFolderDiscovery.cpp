/*
 * Gathers the folders that can be offered for compression, first from fixed places and then by
 * searching the home folder for project dependencies. discover() runs the steps in order and
 * passes their candidates to a single Offers object, which drops excluded and repeated paths, so
 * the earlier step decides a folder's name and kind. Apps face a write test first and dependency
 * folders an activity test; those that fail are counted, not offered. Disk access goes through the
 * store passed in, and a folder that cannot be listed gives no candidates instead of an error.
 */
#include "compression/CompressionFolderDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/BuildFolderProject.h"
#include "core/PathRules.h"
#include "core/TextRules.h"
#include "diskmap/NativeBulkDirectoryReader.h"

namespace dravik {

// The home path is set first because the second application folder is built from it.
CompressionRoots CompressionRoots::standard(std::string_view home) {
    CompressionRoots roots;
    roots.home = PathRules::standardize(home);
    roots.applications = {"/Applications", PathRules::appending(roots.home, "Applications")};
    roots.homebrewCellars = {"/opt/homebrew/Cellar", "/usr/local/Cellar"};
    return roots;
}

namespace CompressionEstimator {
namespace {

constexpr std::string_view kMiddleDot = " \u00B7 ";

// The set holds views into the array's strings, not copies, so the array's strings must outlive
// it; the callers pass constants.
template <std::size_t N>
std::unordered_set<std::string_view> setOf(const std::array<std::string_view, N>& names) {
    return {names.begin(), names.end()};
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The last component for showing: repaired where it is not UTF-8.
std::string shownName(std::string_view path) { return repairedUTF8(PathRules::lastComponent(path)); }

// The folders offered so far, in order, each path once.
class Offers {
public:
    explicit Offers(const std::vector<std::string>& exclusions) : m_excluded(exclusions) {}

    bool excluded(const std::string& path) const { return m_excluded.contains(path); }
    // Lent to the project search, so that it need not prepare the exclusions a second time.
    const SafePathPolicy::PreparedExclusions& exclusions() const { return m_excluded; }

    // The first step that finds a folder keeps it.
    void offer(const std::string& path, std::string name, CompressionLocationKind kind) {
        const std::string standardized = PathRules::standardize(path);
        // Both tests use the standardized path, so two spellings that standardize alike count as
        // one folder. An excluded path is turned away before it is recorded as offered.
        if (excluded(standardized) || !m_offered.insert(standardized).second) return;
        m_folders.push_back({standardized, std::move(name), kind});
    }

    // Moves the list out, so it must be the last use of the object.
    std::vector<CompressionFolder> take() { return std::move(m_folders); }

private:
    SafePathPolicy::PreparedExclusions m_excluded;
    std::unordered_set<std::string> m_offered;
    std::vector<CompressionFolder> m_folders;
};

// An app ends in one place: a counter or the offers. The counters take no notice of exclusions,
// which are tested only in offer(), so an excluded app that cannot be rewritten is still counted.
void judgeApp(const std::string& bundle, const AppAccess& appAccess, const CompressedFileStore& store,
              Offers& offers, CompressionDiscovery& found) {
    const std::string contents = bundle + "/Contents";
    int error = 0;
    // A store receipt settles the matter before the write test is asked. Any failure of this stat
    // is taken to mean that there is no receipt.
    if (store.statNoFollow(contents + "/_MASReceipt", &error)) {
        ++found.managedAppCount;
        return;
    }
    switch (appAccess(contents)) {
        case AppWriteAccess::protected_: ++found.protectedAppCount; return;
        case AppWriteAccess::managed: ++found.managedAppCount; return;
        case AppWriteAccess::writable: break;
    }
    offers.offer(bundle, repairedUTF8(PathRules::deletingPathExtension(PathRules::lastComponent(bundle))),
                 CompressionLocationKind::applications);
}

bool isApp(const std::string& path) { return PathRules::pathExtension(path) == "app"; }

}  // namespace

CompressionDiscovery discover(const CompressionRoots& roots, const std::vector<std::string>& exclusions, Date now,
                              const DiskScanCancellation& cancellation, const AppAccess& appAccess,
                              const CompressedFileStore& store) {
    // An empty function falls back to the write test on the same store. The lambda holds the store
    // by reference, which is enough because it is used only during this call.
    const AppAccess access = appAccess ? appAccess : [&store](const std::string& contents) {
        return appWriteAccess(contents, store);
    };
    CompressionDiscovery found;
    Offers offers(exclusions);
    // The roots can also be filled in by hand, so the home path is standardized here again.
    const std::string home = PathRules::standardize(roots.home);

    // Apps, and apps one folder down (a group folder); never deeper.
    for (const auto& applications : roots.applications) {
        for (const auto& entry : subfolders(applications, store)) {
            // The continue keeps the loop below from looking for further apps inside a bundle.
            if (isApp(entry)) {
                judgeApp(entry, access, store, offers, found);
                continue;
            }
            for (const auto& inner : subfolders(entry, store))
                if (isApp(inner)) judgeApp(inner, access, store, offers, found);
        }
    }

    // One folder per Homebrew formula; their versions are not looked at.
    for (const auto& cellar : roots.homebrewCellars)
        for (const auto& formula : subfolders(cellar, store))
            offers.offer(formula, shownName(formula), CompressionLocationKind::homebrew);

    // A row whose folder does not exist lists as empty and adds nothing. A subfolder "v20.1.0" of
    // ".nvm/versions/node" is offered as "Node · v20.1.0".
    for (const auto& row : installFolders)
        for (const auto& folder : subfolders(PathRules::appending(home, row.path), store))
            offers.offer(folder, std::string(row.label) + std::string(kMiddleDot) + shownName(folder), row.kind);

    for (const auto& row : wholeFolders) {
        const std::string folder = PathRules::appending(home, row.path);
        int error = 0;
        const auto status = store.statNoFollow(folder, &error);
        // The stat does not follow links, so a link to such a folder is not offered.
        if (status && status->type == FileType::directory) offers.offer(folder, std::string(row.name), row.kind);
    }

    // A cancelled search returns what it had found so far, and those folders still go through the
    // tests below.
    for (const auto& dependency : projectDependencies(home, offers.exclusions(), cancellation, store)) {
        // Active projects are counted even when excluded.
        const auto latest = lastActivity(dependency, home, store);
        // Last activity 10 days ago gives 864000 seconds, under the window of 2592000, so the
        // project is active; at exactly 30 days it is offered. A date in the future gives a
        // negative difference and counts as active, while a folder with no date at all is offered.
        if (latest && now - *latest < activeProjectWindow) {
            ++found.activeProjectCount;
            continue;
        }
        const BuildFolderProject project = buildFolderProject(dependency);
        offers.offer(dependency, repairedUTF8(project.project + std::string(kMiddleDot) + project.inside),
                     CompressionLocationKind::projectDependencies);
    }

    found.folders = offers.take();
    return found;
}

// Only EPERM leads to the ownership check; another refusal, such as EACCES, is managed straight
// away. When the owner cannot be read, the answer is managed too.
AppWriteAccess appWriteAccess(const std::string& contents, const CompressedFileStore& store) {
    const int refused = store.writeAccess(contents);
    if (refused == 0) return AppWriteAccess::writable;
    if (refused != EPERM) return AppWriteAccess::managed;
    int error = 0;
    const auto status = store.statNoFollow(contents, &error);
    if (!status) return AppWriteAccess::managed;
    return status->owner == store.currentUserID() ? AppWriteAccess::protected_ : AppWriteAccess::managed;
}

std::vector<std::string> subfolders(const std::string& folder, const CompressedFileStore& store) {
    int error = 0;
    auto names = store.directories().listNames(folder, &error);
    if (!names) return {};
    // Sorting makes the result independent of the order in which the file system lists the names.
    std::sort(names->begin(), names->end());
    std::vector<std::string> out;
    for (const auto& name : *names) {
        if (name.starts_with('.')) continue;
        std::string path = PathRules::appending(folder, name);
        // A link is judged as a link, not as its target, and a name that vanished after the
        // listing fails here; both are dropped.
        const auto status = store.statNoFollow(path, &error);
        if (status && status->type == FileType::directory) out.push_back(std::move(path));
    }
    return out;
}

// A depth-first walk with its own stack instead of recursion. The top level of the home folder is
// read separately because it has its own skip list and ranking; the loop then reads one folder at
// a time, noting dependency folders and queuing the other subfolders.
std::vector<std::string> projectDependencies(const std::string& home,
                                             const SafePathPolicy::PreparedExclusions& excluded,
                                             const DiskScanCancellation& cancellation,
                                             const CompressedFileStore& store) {
    static const auto skipped = setOf(projectSearchSkipped);
    static const auto pruned = setOf(projectSearchPruned);
    static const auto bundles = setOf(bundleExtensions);

    const std::string root = PathRules::standardize(home);
    int error = 0;
    const auto rootStatus = store.statNoFollow(root, &error);
    if (!rootStatus) return {};
    // The home folder's device is the reference: folders on another device are neither entered nor
    // reported.
    const std::uint64_t device = rootStatus->device;
    auto isFolderHere = [&](const NativeDirectoryEntry& entry) {
        return entry.objectType == DirectoryObjectType::directory && entry.mountStatus == 0 &&
               entry.deviceID == device;
    };

    NativeBulkDirectoryReader reader(store.directories());
    using Pending = std::pair<std::string, int>;  // path, depth
    std::vector<Pending> stack;
    reader.enumerateEntries(root, [&](const NativeDirectoryEntry& entry) {
        const std::string& name = entry.fileName();
        // The skip list applies to this level alone, so a "Documents" folder further down is still
        // entered.
        if (isFolderHere(entry) && !name.starts_with('.') && !skipped.contains(name))
            stack.emplace_back(PathRules::appending(root, name), 1);
        return true;
    });
    // Taken from the end: the priority folders first, in list order, then
    // the rest by path.
    auto priority = [](const std::string& path) {
        // The rank is the position in the priority list, and names not listed share the rank one
        // past its end. "Projects" is lower-cased and gets 1, while an unlisted name gets 9.
        const std::string name = lowercased(PathRules::lastComponent(path));
        const auto found = std::find(projectSearchPriority.begin(), projectSearchPriority.end(), name);
        return static_cast<std::size_t>(found - projectSearchPriority.begin());
    };
    std::vector<std::pair<std::size_t, Pending>> ranked;
    // std::move is only a cast here; the path is moved inside emplace_back, after priority() has
    // read it.
    for (auto& pending : stack) ranked.emplace_back(priority(pending.first), std::move(pending));
    // The order is descending because the stack is taken from its end. Ranks 0, 2 and 9 are stored
    // as 9, 2, 0, so rank 0 is read first and the least promising folders are the ones lost when
    // the limit or a cancellation ends the walk.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.first) > std::tie(b.first, b.second.first);
    });
    stack.clear();
    for (auto& [rank, pending] : ranked) stack.push_back(std::move(pending));

    std::vector<std::string> results;
    std::vector<Pending> children;
    std::int64_t taken = 0;
    while (!stack.empty()) {
        auto [path, depth] = std::move(stack.back());
        stack.pop_back();
        // The limit counts folders taken from the stack, excluded ones included, because the count
        // rises before the exclusion test. Stopping here keeps the results found so far.
        if (cancellation.isCancelled() || taken >= projectSearchFolderLimit) break;
        ++taken;
        if (excluded.contains(path)) continue;
        children.clear();
        reader.enumerateEntries(path, [&](const NativeDirectoryEntry& entry) {
            if (!isFolderHere(entry)) return true;
            const std::string& name = entry.fileName();
            std::string child = PathRules::appending(path, name);
            // The folder is noted but not queued, so node_modules folders nested in it are not
            // reported separately. Exclusions are not tested at this point; offer() does that
            // later.
            if (name == "node_modules") {
                results.push_back(std::move(child));
                return true;
            }
            // This must come before the test for hidden names, which would drop ".venv". Without a
            // pyvenv.cfg the folder is no environment: ".venv" is then dropped as hidden, and
            // "venv" is entered like an ordinary folder.
            if (contains(virtualEnvironmentNames, name) && store.statNoFollow(child + "/pyvenv.cfg", &error)) {
                results.push_back(std::move(child));
                return true;
            }
            if (name.starts_with('.') || pruned.contains(name)) return true;
            // Only the part after the last dot counts: "Tool.XCODEPROJ" is left out, but "lib.v2"
            // is entered.
            const auto dot = name.rfind('.');
            if (dot != std::string::npos && bundles.contains(lowercased(std::string_view(name).substr(dot + 1))))
                return true;
            // The depth limits what is queued, not what is noted: a folder at depth 6 is still
            // read, so a node_modules directly inside it is found.
            if (depth < projectSearchDeepest) children.emplace_back(std::move(child), depth + 1);
            return true;
        });
        // Descending again, so that the first child by path is taken next and its whole subtree is
        // walked before its siblings.
        std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& child : children) stack.push_back(std::move(child));
    }
    return results;
}

// Collects every path whose date could show work on the project, then takes the newest date among
// those that exist. Missing candidates are simply passed over.
std::optional<Date> lastActivity(const std::string& dependency, const std::string& home,
                                 const CompressedFileStore& store) {
    const std::string folder = PathRules::standardize(dependency);
    const std::string project = PathRules::deletingLastComponent(folder);
    std::vector<std::string> candidates{folder};
    for (const auto marker : dependencyMarkers) candidates.push_back(PathRules::appending(folder, marker));
    for (const auto marker : projectMarkers) candidates.push_back(PathRules::appending(project, marker));

    // The nearest repository, looked for in the project folder and up to
    // four of its parents, never in the home folder or outside it.
    const std::string homePath = PathRules::standardize(home);
    // The trailing slash keeps "/home/ab" from passing as inside "/home/a". A home of "/" stays as
    // it is, since "//" would match no path.
    const std::string inside = homePath == "/" ? homePath : homePath + "/";
    std::string tried = project;
    // The home path itself lacks the trailing slash and so fails the prefix test; the size test
    // does the same job when home is "/".
    for (int i = 0; i < 5 && tried.starts_with(inside) && tried.size() > inside.size(); ++i) {
        const std::string git = PathRules::appending(tried, ".git");
        int error = 0;
        // Any type is accepted, because ".git" is a plain file in worktrees and submodules. The
        // two paths below it then fail their stat and do no harm.
        if (store.statNoFollow(git, &error)) {
            candidates.insert(candidates.end(), {git, git + "/index", git + "/HEAD"});
            break;
        }
        tried = PathRules::deletingLastComponent(tried);
    }

    std::optional<std::int64_t> latest;
    for (const auto& candidate : candidates) {
        int error = 0;
        // The first date found is compared with itself and becomes the start value, so no made-up
        // minimum is needed.
        if (const auto status = store.statNoFollow(candidate, &error))
            latest = std::max(latest.value_or(status->modifiedTime.seconds), status->modifiedTime.seconds);
    }
    if (!latest) return std::nullopt;
    return Date::since1970(static_cast<double>(*latest));
}

}  // namespace CompressionEstimator
}  // namespace dravik
