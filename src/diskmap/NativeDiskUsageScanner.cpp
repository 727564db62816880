/*
 * Plans a disk scan: splits the tree below a root into branches, each with a path and a detail
 * depth, and settles what is left out. makePlan lists the root, drops what shouldSkip rejects,
 * cuts the startup volume's users and private folders into finer branches, sorts them by priority
 * and adds the volume's usage nodes. Paths are compared as text, so the constructor standardizes
 * the home and startup root before anything else uses them. A field table at the end carries
 * branches to and from JSON.
 */
#include "diskmap/NativeDiskUsageScanner.h"

#include <algorithm>
#include <cctype>

#include "core/FinderOrder.h"
#include "core/Hashing.h"
#include "core/Saturating.h"
#include "core/PathRules.h"
#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"
#include "diskmap/APFSVolumeUsageReader.h"
#include "diskmap/VolumeMetadataUsageReader.h"
#include "platform/FileSystem.h"
#include "platform/TrashLocations.h"

namespace dravik {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `path` is `folder` or lies below it.
bool isSameOrBelow(std::string_view path, std::string_view folder) {
    // "/" already ends in the slash that the general test looks for after the folder. That test is
    // what keeps "/data2" from counting as below "/data".
    if (folder == "/") return startsWith(path, "/");
    return path == folder || (path.size() > folder.size() && startsWith(path, folder) && path[folder.size()] == '/');
}

// Empty pieces are dropped: "/a//b/" gives "a" and "b", and "/" gives nothing. The views point
// into the path, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string lowercased(std::string_view s) {
    std::string out(s);
    // The bytes go through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Keeps a depth found by subtraction usable: a maxDepth of 2 less 3 still gives 1.
int atLeastOne(int depth) { return depth < 1 ? 1 : depth; }

// Joins group and name the way the priority table writes them, as in "Users/Downloads"; a branch
// without a group is just its name.
std::string branchKey(const NativeDiskUsageScanner::Branch& b) {
    return b.groupName ? *b.groupName + "/" + b.name : b.name;
}

// A folder where another file system starts does not count as one here, so it never becomes a
// branch through this test.
bool isFolderEntry(const NativeDirectoryEntry& e) {
    return e.objectType == DirectoryObjectType::directory && e.mountStatus == 0;
}

// The order is the rank, and rank() takes the first row that matches. "Users/Library/Containers"
// therefore has to stand before "Users/Library", which would match it as well.
const std::vector<std::string>& priorityTable() {
    static const std::vector<std::string> rows{
        "Users/Downloads", "Applications", "Library",         "private",
        "System",          "Users/Documents", "Users/Movies", "Users/Pictures",
        "Users/Desktop",   "Users/Repos",     "Users/Library/Containers",
        "Users/Library/Group Containers",     "Users/Library", "usr"};
    return rows;
}

}  // namespace

// Kept in lower case, because shouldSkip lowercases a name before looking it up; a row with
// capitals would never match.
const std::vector<std::string>& NativeDiskUsageScanner::metadataDirectoryNames() {
    static const std::vector<std::string> names{".documentrevisions-v100", ".fseventsd", ".spotlight-v100",
                                                ".temporaryitems", ".trashes"};
    return names;
}

// Folders of the home's Library that appendUserBranches splits once more, one branch for each
// subfolder. They are matched by exact spelling.
const std::vector<std::string>& NativeDiskUsageScanner::cutLibraryFolders() {
    static const std::vector<std::string> names{"Containers", "Group Containers", "Application Support", "Caches"};
    return names;
}

// m_startupRoot is computed from m_system, so m_system has to be declared first in the class:
// members are initialized in the order of their declaration, not of this list.
NativeDiskUsageScanner::NativeDiskUsageScanner(DiskScanSystem system)
    : m_system(std::move(system)), m_startupRoot(PathRules::standardize(m_system.host.startupRoot())) {
    m_system.host.home = PathRules::standardize(m_system.host.home);
    // A home reached through a link is read where it lies: the link would
    // name paths no folder listing reaches, and the folder count twice.
    if (const auto real = resolvingSymlinksInPath(m_system.host.home); real && PathRules::isAbsolute(*real))
        m_system.host.home = PathRules::standardize(*real);
    // The table names the users folder "Users"; the layout may call it otherwise.
    const std::string& users = m_system.layout.usersFolderName;
    for (const auto& row : priorityTable()) {
        // substr(5) keeps the slash: with a users folder called "home", "Users/Downloads" becomes
        // "home/Downloads". Without a users folder name the rows stay as written.
        if (!users.empty() && startsWith(row, "Users/"))
            m_priorityRows.push_back(users + row.substr(5));
        else
            m_priorityRows.push_back(row);
    }
}

// A home that is empty, relative or just "/" gives false; "/" would otherwise take in every
// absolute path.
bool NativeDiskUsageScanner::mapsFilesIn(std::string_view path) const {
    const std::string& home = m_system.host.home;
    return home.size() > 1 && home.front() == '/' && isSameOrBelow(path, home);
}

// Compares text only, so the argument must be standardized in the same way as m_startupRoot.
bool NativeDiskUsageScanner::isStartupRoot(std::string_view standardizedRoot) const {
    return standardizedRoot == m_startupRoot;
}

// The root gets no second slash: "/" and "usr" give "/usr", while "/usr" and "lib" give
// "/usr/lib".
std::string NativeDiskUsageScanner::childPath(std::string_view parent, std::string_view name) {
    std::string path;
    if (parent == "/") {
        path.reserve(name.size() + 1);
        path.push_back('/');
    } else {
        path.reserve(parent.size() + name.size() + 1);
        path.append(parent);
        path.push_back('/');
    }
    path.append(name);
    return path;
}

// A false answer costs only a call to standardize, while a wrong true would bring an
// unstandardized path into text comparisons. The tests therefore lean towards false: "/privateer"
// is sent on too, by its bare prefix.
bool NativeDiskUsageScanner::isAlreadyStandardized(std::string_view path) {
    if (!startsWith(path, "/")) return false;
    if (path == "/") return true;
    if (startsWith(path, "/private") || endsWith(path, "/")) return false;
    if (path.find("//") != std::string_view::npos || path.find("/./") != std::string_view::npos ||
        path.find("/../") != std::string_view::npos)
        return false;
    if (endsWith(path, "/.") || endsWith(path, "/..")) return false;
    return true;
}

// The user's own Trash folder on a volume other than the startup one. Outside the freedesktop
// scheme, uid 501 on "/Volumes/Disk" gives "/Volumes/Disk/.Trashes/501". makePlan still has to
// check that a real folder lies there.
std::optional<std::string> NativeDiskUsageScanner::volumeTrashPath(std::string_view rootPath) const {
    const std::string root = PathRules::standardize(rootPath);
    if (isStartupRoot(root)) return std::nullopt;
    if (m_system.layout.trashScheme == VolumeLayout::TrashScheme::freedesktop)
        return TrashLocations::forVolume(root, m_system.host.uid).base;
    return childPath(root, ".Trashes") + "/" + std::to_string(m_system.host.uid);
}

// Three tests follow one another: outside the root, Trash and metadata folders, then the layout's
// own lists. The last concerns the startup volume only, so on other volumes a path that gets
// through the first two is scanned.
bool NativeDiskUsageScanner::shouldSkip(std::string_view path, std::string_view rootPath) const {
    // Copied only when they need standardizing: asked once per folder of a scan.
    std::string pStandardized, rStandardized;
    std::string_view p = path, r = rootPath;
    if (!isAlreadyStandardized(path)) p = pStandardized = PathRules::standardize(path);
    if (!isAlreadyStandardized(rootPath)) r = rStandardized = PathRules::standardize(rootPath);
    const bool startup = isStartupRoot(r);

    // Outside the root. (The startup root holds everything, unless it is
    // re-rooted: then what lies outside the prefix is outside the volume.)
    if (!isSameOrBelow(p, r)) return true;

    // What is looked for below begins with a dot and so needs "/." in the path; paths without it
    // are spared the split.
    if (p.find("/.") != std::string::npos) {
        const auto all = components(p);
        // The root's own components are left out of the test, so a volume mounted below a hidden
        // folder is not skipped because of where it is mounted.
        const std::size_t skipped = r == "/" ? 0 : components(r).size();
        std::vector<std::string_view> rest(all.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, all.size())),
                                           all.end());
        const std::string uid = std::to_string(m_system.host.uid);
        // Where the metadata check begins. It steps over the user's own Trash, because ".trashes"
        // is among the metadata names and would shut that Trash out.
        std::size_t first = 0;
        if (m_system.layout.trashScheme == VolumeLayout::TrashScheme::freedesktop) {
            // The user's own Trash folder of the volume is measured; other
            // users' Trash folders and the shared ".Trash" itself are not.
            if (!rest.empty() && rest[0] == ".Trash-" + uid) {
                first = 1;
            } else if (!rest.empty() && startsWith(rest[0], ".Trash-")) {
                return true;
            } else if (!rest.empty() && rest[0] == ".Trash") {
                if (rest.size() < 2 || rest[1] != uid) return true;
                first = 2;
            }
        } else if (!startup && rest.size() >= 2 && rest[0] == ".Trashes" && rest[1] == uid) {
            // Both components are needed: ".Trashes" alone, or another uid's folder in it, still
            // meets the metadata check and is skipped.
            first = 2;
        }
        const auto& metadata = metadataDirectoryNames();
        for (std::size_t i = first; i < rest.size(); ++i) {
            if (rest[i].empty() || rest[i].front() != '.') continue;
            if (std::find(metadata.begin(), metadata.end(), lowercased(rest[i])) != metadata.end()) return true;
        }
    }

    if (!startup) return false;
    // The layout's folders are logical paths, so the path is translated before it is compared with
    // them. One without a logical form is skipped.
    const auto logical = m_system.host.logicalPath(p);
    if (!logical) return true;
    const VolumeLayout& layout = m_system.layout;
    // The order decides: a skipped folder wins over a measured one, and a measured one must be let
    // through before the volumes folder, which may contain it, is rejected as a whole.
    for (const auto& folder : layout.skippedFolders)
        if (isSameOrBelow(*logical, folder)) return true;
    for (const auto& folder : layout.measuredVolumeFolders)
        if (isSameOrBelow(*logical, folder)) return false;
    return !layout.volumesFolder.empty() && isSameOrBelow(*logical, layout.volumesFolder);
}

// A row matches its own key and the keys below it, so "Applications/Tools" ranks as
// "Applications". A key that no row matches gets the table's size, one past the last index, and
// sorts behind all listed ones.
std::size_t NativeDiskUsageScanner::rank(const std::string& key) const {
    for (std::size_t i = 0; i < m_priorityRows.size(); ++i) {
        const std::string& row = m_priorityRows[i];
        if (key == row || (key.size() > row.size() && startsWith(key, row) && key[row.size()] == '/')) return i;
    }
    return m_priorityRows.size();
}

// Rank decides first, then the localized comparison of the keys. Two equal keys come out as not
// less in either direction, and the stable sort in makePlan then leaves them in the order they
// were added.
bool NativeDiskUsageScanner::branchPriority(const Branch& a, const Branch& b) const {
    const std::string keyA = branchKey(a);
    const std::string keyB = branchKey(b);
    const std::size_t rankA = rank(keyA);
    const std::size_t rankB = rank(keyB);
    if (rankA != rankB) return rankA < rankB;
    return localizedStandardCompare(keyA, keyB) < 0;
}

// Leads a startup branch to the same folder on the data volume when the layout lists it: "/Users"
// becomes the volumes folder, the data volume's name and "/Users" joined. Whenever a condition
// fails the branch's own path comes back, so the caller needs no special case.
std::string NativeDiskUsageScanner::branchReadPath(const std::string& branchPath, std::string_view rootPath) const {
    const VolumeLayout& layout = m_system.layout;
    if (layout.dataVolumeFolders.empty() || layout.volumesFolder.empty() || layout.dataVolumeName.empty())
        return branchPath;
    if (!isStartupRoot(PathRules::standardize(rootPath))) return branchPath;
    const auto logical = m_system.host.logicalPath(branchPath);
    if (!logical || std::find(layout.dataVolumeFolders.begin(), layout.dataVolumeFolders.end(), *logical) ==
                        layout.dataVolumeFolders.end())
        return branchPath;
    const std::string data =
        m_system.host.physicalPath(layout.volumesFolder + "/" + layout.dataVolumeName + *logical);
    // A real folder only: through a link the branch would be read twice.
    const auto status = m_system.directories->statPath(data, nullptr);
    return status && status->type == FileType::directory ? data : branchPath;
}

// False as well for a path whose status cannot be read and for a folder where a volume is mounted.
bool NativeDiskUsageScanner::isPlainFolder(const std::string& path) {
    // Looked at without following links: a top folder that is a link (as
    // "/bin" is on merged-/usr systems) would be read through the link and
    // counted twice.
    const auto status = statNoFollow(path);
    return status && status->type == FileType::directory && !status->isMountRoot;
}

// The steps depend on their order: the skip filter runs before missing top folders are added, the
// cut needs the users and private folders still whole, the depth adjustment works on the cut
// branches, and sorting comes last. A top folder lies one level below the root, so it gets
// maxDepth less 1, but at least 1.
NativeDiskUsageScanner::ScanPlan NativeDiskUsageScanner::makePlan(const std::string& rootPath, int maxDepth) const {
    ScanPlan plan;
    plan.rootPath = PathRules::standardize(rootPath);
    plan.maxDepth = maxDepth;
    const std::string& root = plan.rootPath;
    const bool startup = isStartupRoot(root);
    const int rootDepth = atLeastOne(maxDepth - 1);

    NativeBulkDirectoryReader reader(*m_system.directories);
    const auto rootStatus = statNoFollow(root);
    if (rootStatus) plan.rootDeviceID = rootStatus->device;
    // Only the root's folders and its files' sizes are kept: a root of a
    // million files costs no list of a million entries. A listing that
    // fails half-way counts as empty.
    std::vector<Branch> branches;
    std::int64_t rootFileSize = 0;
    const bool listed = reader.enumerateEntries(root, [&](const NativeDirectoryEntry& e) {
        // Entries on another device belong to another volume, so neither their folders nor their
        // bytes enter the plan. Without a root status there is nothing to compare with, and all
        // are considered.
        if (plan.rootDeviceID && e.deviceID != *plan.rootDeviceID) return true;
        // The branch shows the repaired name, but its path is built from the bytes on disk, so a
        // folder whose name is not valid UTF-8 can still be opened.
        if (isFolderEntry(e))
            branches.push_back(Branch{e.name, childPath(root, e.fileName()), std::nullopt, std::nullopt, rootDepth});
        else if (e.objectType == DirectoryObjectType::regular && e.allocatedSize > 0)
            rootFileSize = saturatingAdd(rootFileSize, e.allocatedSize);
        return true;
    });
    if (!listed) {
        branches.clear();
        rootFileSize = 0;
    }
    std::erase_if(branches, [&](const Branch& b) { return shouldSkip(b.path, root); });

    auto hasBranchAt = [&](const std::string& path) {
        return std::any_of(branches.begin(), branches.end(), [&](const Branch& b) { return b.path == path; });
    };
    if (startup) {
        // Folders the listing already gave are not added twice. As the others are looked up one by
        // one, a root whose listing failed still gets these branches.
        for (const auto& name : m_system.layout.guaranteedTopFolders) {
            const std::string path = childPath(root, name);
            if (!hasBranchAt(path) && isPlainFolder(path))
                branches.push_back(Branch{name, path, std::nullopt, std::nullopt, rootDepth});
        }
    } else if (auto trash = volumeTrashPath(root); trash && isPlainFolder(*trash)) {
        // A Trash folder directly under the root (".Trash-<uid>") is also
        // in the listing; it is planned once, as the Trash.
        std::erase_if(branches, [&](const Branch& b) { return b.path == *trash; });
        branches.push_back(Branch{"Trash", *trash, std::nullopt, std::nullopt, rootDepth});
    }

    if (startup) {
        std::vector<Branch> cut;
        const VolumeLayout& layout = m_system.layout;
        // Branches are replaced by their pieces or kept as they are. appendUserBranches puts the
        // users folder back whole when it cannot cut it.
        for (const auto& b : branches) {
            if (!layout.usersFolderName.empty() && b.name == layout.usersFolderName && b.path == childPath(root, b.name))
                appendUserBranches(b, reader, maxDepth, plan.rootDeviceID, cut, plan);
            else if (!layout.privateFolderName.empty() && b.name == layout.privateFolderName &&
                     b.path == childPath(root, b.name))
                appendPrivateBranches(b, maxDepth, cut);
            else
                cut.push_back(b);
        }
        branches = std::move(cut);
    }

    // A home outside the users folder ("/root", "/data/people/me") lies
    // inside another branch: that branch keeps as many levels below the
    // home as it would below its own root.
    const std::string& home = m_system.host.home;
    if (startup && home.size() > 1) {
        const std::size_t homeDepth = components(home).size();
        const std::string& users = m_system.layout.usersFolderName;
        for (auto& b : branches) {
            if (b.path == home || !isSameOrBelow(home, b.path)) continue;
            if (!users.empty() && b.path == childPath(root, users)) continue;  // an unreadable home: left whole
            // For the home "/data/people/me" in the branch "/data" this is 3 - 1 = 2, so a depth
            // of 5 becomes 7, with 64 as the ceiling. The home lies below the branch here, so the
            // subtraction cannot wrap.
            const std::size_t below = homeDepth - components(b.path).size();
            b.detailDepth = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(b.detailDepth) + below, 64));
        }
    }

    plan.rootFileSize = rootFileSize;

    std::stable_sort(branches.begin(), branches.end(),
                     [this](const Branch& a, const Branch& b) { return branchPriority(a, b); });
    plan.branches = std::move(branches);

    if (startup)
        plan.systemUsageNodes = APFSVolumeUsageReader(m_system).siblingVolumeNodes();
    else
        plan.systemUsageNodes = VolumeMetadataUsageReader(m_system).nodes(root, plan.rootDeviceID);

    // Speaks of the root alone. A missing status or a broken listing still leaves a plan to work
    // with; a folder that could not be read while cutting the users folder does not show up here.
    plan.planningWasComplete = rootStatus.has_value() && listed;
    return plan;
}

// Replaces the users folder by finer branches: the other folders in it whole, the home's visible
// folders by their subfolders, and some Library folders one level further down. The home and the
// users folder are both read before the first branch is added, so a failure there puts the parent
// in whole, with no pieces beside it. Files lying loose in the home and in the folders cut below
// it belong to no branch, so their sizes go into the plan.
void NativeDiskUsageScanner::appendUserBranches(const Branch& parent, NativeBulkDirectoryReader& reader, int maxDepth,
                                                std::optional<std::uint64_t> rootDeviceID, std::vector<Branch>& to,
                                                ScanPlan& plan) const {
    const std::string& home = m_system.host.home;
    // The cut is made of the home's pieces and the other entries of the
    // users folder; a home elsewhere would leave its own folder in the
    // users folder counted as another user's and the home twice.
    const auto slash = home.find_last_of('/');
    // The parent of "/Users/me" is "/Users". With the slash at 0, as in "/root", the parent is "/"
    // and not an empty text.
    if (slash == std::string::npos || home.substr(0, slash == 0 ? 1 : slash) != parent.path) {
        to.push_back(parent);
        return;
    }
    const auto homeEntries = reader.readAllEntries(home);
    if (!homeEntries) {
        to.push_back(parent);
        return;
    }
    const std::string homeName = home.substr(slash + 1);
    const auto parentEntries = reader.readAllEntries(parent.path);
    if (!parentEntries) {
        to.push_back(parent);
        return;
    }

    const std::string group = parent.name;
    // What is left of the depth after the levels the cut uses up: a maxDepth of 6 leaves 4 for a
    // folder kept whole and 3 for a cut piece.
    const int wholeDepth = atLeastOne(maxDepth - 2);
    const int cutDepth = atLeastOne(maxDepth - 3);
    const std::string startupRoot = m_startupRoot;
    auto add = [&](std::string name, std::string path, int depth) {
        to.push_back(Branch{std::move(name), std::move(path), group, parent.path, depth});
    };
    auto recordFiles = [&](const std::string& folder, const std::vector<NativeDirectoryEntry>& list) {
        if (!startsWith(folder, parent.path + "/")) return;
        std::int64_t sum = 0;
        LargestFileLeaves files(mapsFilesIn(folder) ? kMapChildrenPerLevel : 0);
        for (const auto& e : list) {
            if (e.objectType != DirectoryObjectType::regular) continue;
            if (rootDeviceID && e.deviceID != *rootDeviceID) continue;
            // Shared bytes are split: a file of 8192 bytes with 2 hard links and no clones adds
            // 4096 at each of its paths.
            sum = saturatingAdd(sum, e.attributedSize());
            files.offer(e.name, e.attributedSize());
        }
        // A folder without file bytes gets no entry, so readers of these maps have to take a
        // missing key as zero.
        if (sum < 1) return;
        plan.userFolderFileSizes[folder] = sum;
        if (!files.leaves().empty()) plan.userFolderFiles[folder] = files.leaves();
    };
    // Each subfolder of a readable folder becomes a branch "<prefix>/<name>".
    auto cutInto = [&](const std::string& folder, const std::string& prefix,
                       const std::vector<NativeDirectoryEntry>& list) {
        recordFiles(folder, list);
        for (const auto& s : list) {
            if (!isFolderEntry(s)) continue;
            std::string q = childPath(folder, s.fileName());
            // Tested here because the skip filter in makePlan ran before the cut and saw only the
            // top folders. The path is moved away only after the test.
            if (!shouldSkip(q, startupRoot)) add(prefix + "/" + s.name, std::move(q), cutDepth);
        }
    };

    for (const auto& e : *parentEntries) {
        // The home's pieces are added below, so a branch for the home itself would count them
        // twice. The comparison uses disk bytes, since homeName is cut from a path.
        if (!isFolderEntry(e) || e.fileName() == homeName) continue;
        add(e.name, childPath(parent.path, e.fileName()), wholeDepth);
    }

    recordFiles(home, *homeEntries);
    for (const auto& e : *homeEntries) {
        if (!isFolderEntry(e)) continue;
        const std::string c = childPath(home, e.fileName());
        if (e.name == "Library") {
            // When the Library cannot be read, control drops to the end of the outer loop and it
            // becomes one branch.
            if (const auto library = reader.readAllEntries(c)) {
                recordFiles(c, *library);
                for (const auto& l : *library) {
                    if (!isFolderEntry(l)) continue;
                    const std::string p = childPath(c, l.fileName());
                    const auto& cutFolders = cutLibraryFolders();
                    if (std::find(cutFolders.begin(), cutFolders.end(), l.name) != cutFolders.end()) {
                        // If this listing fails, the folder falls through to the add below and
                        // stays one branch.
                        if (const auto pieces = reader.readAllEntries(p)) {
                            cutInto(p, "Library/" + l.name, *pieces);
                            // The pieces now stand for the folder; going on would add it whole as
                            // well and count it twice.
                            continue;
                        }
                    }
                    if (!shouldSkip(p, startupRoot)) add("Library/" + l.name, p, cutDepth);
                }
                continue;
            }
        } else if (!startsWith(e.name, ".") && !shouldSkip(c, startupRoot)) {
            // Once cut, the folder is done; if it cannot be read it falls through to the single
            // branch below.
            if (const auto pieces = reader.readAllEntries(c)) {
                cutInto(c, e.name, *pieces);
                continue;
            }
        }
        // A hidden folder, or one that cannot be read: one branch.
        if (!shouldSkip(c, startupRoot)) add(e.name, c, wholeDepth);
    }
}

// Only the parts the layout names become branches, and only where they are real folders; the
// parent itself is not kept. They carry it as their group, so in a folder called "private" the
// part "var" has the key "private/var".
void NativeDiskUsageScanner::appendPrivateBranches(const Branch& parent, int maxDepth, std::vector<Branch>& to) const {
    for (const auto& part : m_system.layout.privateParts) {
        const std::string path = childPath(parent.path, part);
        if (isPlainFolder(path))
            to.push_back(Branch{part, path, parent.name, parent.path, atLeastOne(maxDepth - 2)});
    }
}

// One table serves both the document and the streaming functions below, so the two forms share
// their keys. The group fields are optional keys, as a branch outside the users and private
// folders has no group.
constexpr auto kNativeDiskUsageScannerBranchFields = json::fields(
    json::key("name", &NativeDiskUsageScanner::Branch::name),
    json::key("path", &NativeDiskUsageScanner::Branch::path),
    json::optionalKey("groupName", &NativeDiskUsageScanner::Branch::groupName),
    json::optionalKey("groupPath", &NativeDiskUsageScanner::Branch::groupPath),
    json::key("detailDepth", &NativeDiskUsageScanner::Branch::detailDepth));

void to_json(Json& j, const NativeDiskUsageScanner::Branch& v) { kNativeDiskUsageScannerBranchFields.write(j, v); }
void from_json(const Json& j, NativeDiskUsageScanner::Branch& v) { kNativeDiskUsageScannerBranchFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const NativeDiskUsageScanner::Branch& v) {
    kNativeDiskUsageScannerBranchFields.writeStream(out, v);
}
void decodeStream(json::StreamReader& in, NativeDiskUsageScanner::Branch& v) {
    kNativeDiskUsageScannerBranchFields.readStream(in, v);
}

}  // namespace dravik

// Equal branches must hash alike, so only fields that equality compares may be mixed in here. The
// fields are combined in a fixed order, each into the seed left by those before it.
std::size_t std::hash<dravik::NativeDiskUsageScanner::Branch>::operator()(
    const dravik::NativeDiskUsageScanner::Branch& b) const noexcept {
    std::size_t seed = std::hash<std::string>()(b.name);
    dravik::hashCombine(seed, std::hash<std::string>()(b.path));
    // An absent group counts as a value of its own, apart from any text.
    dravik::hashCombine(seed, b.groupName ? std::hash<std::string>()(*b.groupName) : 0x5bd1e995u);
    dravik::hashCombine(seed, b.groupPath ? std::hash<std::string>()(*b.groupPath) : 0x5bd1e995u);
    dravik::hashCombine(seed, std::hash<int>()(b.detailDepth));
    return seed;
}
