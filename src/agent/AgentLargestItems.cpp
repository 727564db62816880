// "largest_items" from a volume's saved storage map, and "measure_paths",
// which measures named paths and pattern matches on disk now.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/AgentQueries.h"
#include "agent/AgentSavedFiles.h"
#include "agent/AgentSize.h"
#include "agent/AgentToolError.h"
#include "core/FileInspection.h"
#include "core/LinkedFile.h"
#include "core/Saturating.h"
#include "core/ScanCandidate.h"
#include "core/TextRules.h"
#include "devtools/TreeSize.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapNode.h"
#include "platform/FileSystem.h"
#include "platform/Glob.h"
#include "storage/StorageFolderSize.h"

namespace dravik::AgentQueries {
namespace {

constexpr std::size_t kMatchCap = 2000;
constexpr std::uint64_t kGlobEntryBudget = 1'000'000;
// Limits only the list in the reply: of 35 missing paths, the first 20 are named.
constexpr std::size_t kNotFoundShown = 20;

// Map nodes can carry a path that does not start with a slash. Those are no place on disk:
// itemJSON calls them "system_space", and deepestAncestor does not descend into them.
bool isFilePath(const std::string& path) { return !path.empty() && path.front() == '/'; }

// `path` is `folder` or lies below it; a root of "/" holds every absolute path.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    if (folder == "/") return isFilePath(path);
    // The slash check keeps siblings apart: "/Users/me2" starts with "/Users/me", but its
    // character at index 9 is "2", so it is not below it.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The kind follows the map, not the disk: a directory whose node has no children is called "item".
// A path is given only when it can be used on disk.
Json itemJSON(const DiskMapNode& node) {
    Json j = Json::object();
    j["name"] = node.name;
    j["size"] = agentSize(node.size);
    j["bytes"] = node.size;
    if (isFilePath(node.path)) {
        j["path"] = node.path;
        j["kind"] = node.children.empty() ? "item" : "folder";
    } else {
        j["kind"] = "system_space";
    }
    if (node.candidate)
        j["cleanup"] = Json{{"category", std::string(json::rawValue(node.candidate->category))},
                            {"safety", std::string(AgentSavedFiles::safetyName(node.candidate->safety))}};
    return j;
}

// Walks down from the root, each time into the child that holds the path, and returns the last
// node reached. If the map ends at "/Users/me/Library", asking for "/Users/me/Library/Caches/x"
// gives the Library node. Returns null only when the path is outside the root. The pointer is
// valid as long as the tree is.
const DiskMapNode* deepestAncestor(const std::string& path, const DiskMapNode& root) {
    if (!isAtOrBelow(path, root.path)) return nullptr;
    const DiskMapNode* current = &root;
    while (true) {
        const auto next = std::find_if(current->children.begin(), current->children.end(), [&](const DiskMapNode& c) {
            return isFilePath(c.path) && isAtOrBelow(path, c.path);
        });
        if (next == current->children.end()) return current;
        current = &*next;
    }
}

// Holds an item's own size. Nested items each include the shared files, so adding these up can
// exceed the reply's total.
struct MeasuredItem {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t files = 0;
};

std::string stoppedText(double budget, std::size_t left) {
    // A budget that is not finite reads as 0, as it does for the deadline, and 2.4 is shown as 2.
    // The cap on the next line keeps the value within 64 bits, since converting a larger double to
    // an integer is undefined.
    const double seconds = std::isfinite(budget) ? std::max(0.0, std::round(budget)) : 0.0;
    return "Stopped after " + std::to_string(static_cast<std::int64_t>(std::min(seconds, 9.0e18))) + " s; " +
           std::to_string(left) + " paths were not measured. Measure fewer at a time.";
}

}  // namespace

Json largestItems(const AgentDataSource& source, const std::optional<std::string>& path, int limit) {
    // At least 1, so the later conversions to an unsigned size cannot turn a negative limit into a
    // huge one.
    limit = std::max(limit, 1);
    std::vector<StorageVolume> connected;
    for (auto& v : source.volumes())
        if (v.isConnected) connected.push_back(std::move(v));
    std::string shown;
    if (path) {
        shown = AgentSavedFiles::normalisedPath(*path);
    } else {
        const auto startup = std::find_if(connected.begin(), connected.end(), [](const auto& v) { return v.isStartup; });
        // Without a connected startup disk the search falls back to "/", and the lookup below
        // decides whether any volume holds it.
        shown = startup != connected.end() ? AgentSavedFiles::normalisedPath(startup->mountPath) : "/";
    }
    const auto holder = volume(shown, connected);
    if (!holder) throw AgentToolError("No connected disk holds " + repairedUTF8(shown) + ".");
    // Must outlive the node and child pointers used below, which lead into its tree.
    const auto map = savedMap(source, *holder);
    if (!map)
        throw AgentToolError("Dravik has no storage map of " + holder->name +
                             " yet. Open Dravik's Explore page once to map it.");

    Json reply = Json::object();
    reply["volume"] = holder->name;
    reply["map_at"] = AgentSavedFiles::dateTime(map->capturedAt);
    reply["map_finished"] = map->isFinished;
    if (map->accessLevel != DiskMapAccessLevel::full)
        reply["map_access"] = "limited: some protected folders were not readable, so totals are low";

    // An exact match is tried first. Otherwise the nearest mapped ancestor answers, and the
    // reply's path and size are that ancestor's, which is why the note names it.
    const DiskMapNode* node = map->root.node(shown);
    if (node == nullptr) {
        node = deepestAncestor(shown, map->root);
        if (node == nullptr) throw AgentToolError(repairedUTF8(shown) + " is not in Dravik's map of " + holder->name + ".");
        reply["note"] = "The saved map stops at " + node->path + ". Use du or ls for deeper detail.";
    }
    reply["path"] = node->path;
    reply["size"] = agentSize(node->size);
    reply["bytes"] = node->size;

    std::vector<const DiskMapNode*> children;
    children.reserve(node->children.size());
    for (const auto& child : node->children) children.push_back(&child);
    // Sorts pointers so that no subtree is copied; the stable sort keeps the map's order among
    // equal sizes.
    std::stable_sort(children.begin(), children.end(), [](const auto* a, const auto* b) { return a->size > b->size; });
    Json items = Json::array();
    std::int64_t restBytes = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i < static_cast<std::size_t>(limit))
            items.push_back(itemJSON(*children[i]));
        else
            restBytes = saturatingAdd(restBytes, children[i]->size);
    }
    reply["items"] = std::move(items);
    // With 13 children and a limit of 10, this says that 3 smaller items follow and gives their
    // combined size.
    if (children.size() > static_cast<std::size_t>(limit))
        reply["more"] = std::to_string(children.size() - static_cast<std::size_t>(limit)) + " smaller items, " +
                        agentSize(restBytes) + " together";
    // A note set earlier already says that the map stops here, so it is not overwritten.
    if (children.empty() && !reply.contains("note")) reply["note"] = "The map holds no detail below this item.";
    return reply;
}

Json measurePaths(const std::vector<std::string>& paths, const std::optional<std::string>& pattern, int limit,
                  double timeBudgetSeconds) {
    return measurePaths(paths, pattern, limit, timeBudgetSeconds, Clock::system());
}

// The one clock sets the deadline, limits the pattern's expansion and times the measuring, so a
// caller supplying its own controls every time check made here. Named paths are measured first, in
// the order given, followed by the pattern's matches.
Json measurePaths(const std::vector<std::string>& paths, const std::optional<std::string>& pattern, int limit,
                  double timeBudgetSeconds, const Clock& clock) {
    limit = std::max(limit, 1);
    // The budget covers the pattern's expansion too, so no pattern holds the
    // server past it.
    const Date deadline = clock.now() + (std::isfinite(timeBudgetSeconds) ? timeBudgetSeconds : 0.0);

    std::vector<std::string> all;
    all.reserve(paths.size());
    for (const auto& p : paths) all.push_back(AgentSavedFiles::normalisedPath(p));
    bool expansionCut = false;
    if (pattern) {
        // A relative pattern would depend on the server's working folder, so only a leading slash
        // or tilde is accepted.
        if (pattern->empty() || (pattern->front() != '/' && pattern->front() != '~'))
            throw AgentToolError("pattern must be an absolute path pattern, e.g. /Users/me/Repos/*/target.");
        auto found = Glob::expand(*pattern, Glob::Limits{kMatchCap, kGlobEntryBudget, deadline}, clock);
        // Marks an expansion that ended before seeing everything. An empty result is then not
        // proof that nothing matches, so it is reported as "stopped" instead of as an error.
        expansionCut = found.stop == Glob::Stop::entryBudget || found.stop == Glob::Stop::deadline;
        if (found.matches.empty() && !expansionCut) throw AgentToolError("Nothing matches " + repairedUTF8(*pattern) + ".");
        std::vector<std::string> matches;
        matches.reserve(found.matches.size());
        for (const auto& m : found.matches) matches.push_back(AgentSavedFiles::normalisedPath(m));
        // Sorted so that the measuring order, and with it what is left when time runs out, does
        // not depend on the order of the expansion.
        std::sort(matches.begin(), matches.end());
        all.insert(all.end(), matches.begin(), matches.end());
    }
    {
        std::set<std::string> seen;
        // insert reports false for a path already in the set, so repeats go and one copy stays.
        // This covers a path that was both named and matched by the pattern.
        std::erase_if(all, [&](const std::string& p) { return !seen.insert(p).second; });
    }
    if (all.empty() && !expansionCut) throw AgentToolError("Give paths or a pattern.");

    // Both records are shared by all the walks below. Creating them anew for each path would count
    // nested paths and hard links again in the total.
    TreeSize::Sightings seen;
    LinkedFiles linked;
    std::vector<MeasuredItem> measured;
    std::vector<std::string> notFound;
    std::int64_t total = 0;
    std::int64_t files = 0;
    std::optional<std::size_t> stoppedAt;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (clock.now() > deadline) {
            // The index doubles as the number of paths dealt with: stopping at index 7 of 10
            // leaves 3 unmeasured.
            stoppedAt = i;
            break;
        }
        const std::string& path = all[i];
        // A NUL would cut the path short at the system call and name another entry.
        if (path.find('\0') != std::string::npos || !statNoFollow(path)) {
            notFound.push_back(path);
            continue;
        }
        // Numbered from 1 by measured items, so a path that was not found uses up no number.
        const auto walk = static_cast<std::uint32_t>(measured.size() + 1);
        const auto counted = TreeSize::measureBoth(path, walk, seen, linked, deadline, clock);
        measured.push_back(MeasuredItem{path, counted.ownBytes, counted.files});
        // The item keeps ownBytes, while the total takes only newBytes. Measuring a folder of 10
        // GB and then a 4 GB folder inside it lists 10 and 4, yet the total stays 10.
        total = saturatingAdd(total, counted.newBytes);
        files = saturatingAdd(files, counted.newFiles);
    }

    std::int64_t kept = 0;
    // A file with more links than names seen here survives removal through its other name. In a
    // total of 10 GB, a 1 GB file with two links and one name seen leaves 9 GB to be freed.
    for (const auto& [identity, file] : linked)
        if (file.namesSeen < file.links) kept = saturatingAdd(kept, file.bytes);
    const std::int64_t frees = std::max<std::int64_t>(0, saturatingSubtract(total, kept));

    std::stable_sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    Json items = Json::array();
    for (std::size_t i = 0; i < measured.size() && i < static_cast<std::size_t>(limit); ++i)
        items.push_back(Json{{"path", repairedUTF8(measured[i].path)},
                             {"size", agentSize(measured[i].bytes)},
                             {"bytes", measured[i].bytes},
                             {"files", measured[i].files}});

    Json reply = Json::object();
    // Counts the items measured, including those past the limit; paths not found or not reached
    // are not in it.
    reply["count"] = measured.size();
    reply["total"] = agentSize(total);
    reply["total_bytes"] = total;
    reply["frees_if_removed"] = agentSize(frees);
    reply["frees_if_removed_bytes"] = frees;
    reply["files"] = files;
    reply["items"] = std::move(items);
    reply["note"] =
        "Each item's size is its own, each file once. The total counts every file once across all items, even when "
        "hard links or nested paths share it. frees_if_removed leaves out files that also have a name outside what "
        "was measured, since that name keeps their data.";
    if (measured.size() > static_cast<std::size_t>(limit))
        reply["more"] = std::to_string(measured.size() - static_cast<std::size_t>(limit)) + " smaller items not listed";
    if (!notFound.empty()) {
        Json missing = Json::array();
        for (std::size_t i = 0; i < notFound.size() && i < kNotFoundShown; ++i)
            missing.push_back(repairedUTF8(notFound[i]));
        reply["not_found"] = std::move(missing);
    }
    // There is one "stopped" key, and running out of time while measuring takes precedence over a
    // cut expansion. The second branch can dereference the pattern, because expansionCut is set
    // only when there is one.
    if (stoppedAt) {
        reply["stopped"] = stoppedText(timeBudgetSeconds, all.size() - *stoppedAt);
    } else if (expansionCut) {
        reply["stopped"] = "Stopped expanding " + repairedUTF8(*pattern) +
                           " before its end; it reaches too many folders. Measure a narrower pattern.";
    }
    return reply;
}

// Finds the exact path and returns null if the tree does not hold it, unlike deepestAncestor,
// which settles for a parent. Each level looks for an exact child and otherwise goes down into the
// first one whose path is a parent of the target. The pointer leads into the caller's tree.
const StorageFolderSize* folder(const std::string& path, const StorageFolderSize& tree) {
    if (tree.path == path) return &tree;
    const StorageFolderSize* current = &tree;
    while (true) {
        const StorageFolderSize* next = nullptr;
        for (const auto& child : current->children) {
            if (child.path == path) return &child;
            if (next == nullptr && path.size() > child.path.size() && path.starts_with(child.path) &&
                path[child.path.size()] == '/')
                next = &child;
        }
        if (next == nullptr) return nullptr;
        current = next;
    }
}

}  // namespace dravik::AgentQueries
