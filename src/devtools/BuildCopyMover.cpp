/*
 * Moves entries between a target folder and a carrier folder by renames that refuse an existing
 * destination. A carrier is made first, then filled by staging, and later merged back, which
 * removes it once it is empty. The note inside informs a person and also marks the folder as a
 * carrier when leftovers are looked for. An entry that cannot be moved stays where it is and the
 * rest carry on, so callers learn the outcome from the counts.
 */
#include "devtools/BuildCopyMover.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>

#include "core/Saturating.h"
#include "core/TessikError.h"
#include "core/TextRules.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryHandle.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

constexpr std::uint32_t kFolderMode = 0755;
constexpr std::uint32_t kNoteMode = 0644;
// One of these names directly inside a folder is enough for `profiles` to take it as a profile.
constexpr std::array<std::string_view, 4> kProfileMarkers = {"deps", "build", "incremental", ".fingerprint"};
constexpr std::string_view kCarrierFailure = "Dravik couldn't make a folder to carry the old copies.";

// Moves the entry at `path` below `from` to the same path below `into`.
bool moveEntry(const DirectoryHandle& from, const DirectoryHandle& into, const std::string& path) {
    // Checked before any folder is opened or made, so a refused path leaves no trace in the
    // destination.
    if (!isPlainRelativePath(path)) return false;
    auto slash = path.rfind('/');
    // "debug/deps/a.o" splits into "debug/deps" and "a.o"; a path without a slash has an empty
    // parent, meaning the open folder itself. Both views point into `path`.
    std::string_view parent = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
    std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    auto source = openDirectoryBeneath(from, parent);
    if (!source) return false;
    // A parent that cannot be made makes the rename below fail on its own.
    auto destination = makeDirectoriesBeneath(into, parent, kFolderMode);
    if (!destination) return false;
    return renameExclusiveAt(*source, name, *destination, name) == 0;
}

// Tries to rename each entry whole, so a folder that moves in one step counts as one. If debug is
// taken on the other side and holds b, while the source's debug holds a and b, then a moves, b
// stays, and the source's debug survives around b: one moved, one stayed.
void mergeFolders(const DirectoryHandle& source, const DirectoryHandle& destination, BuildCopyMover::Merged& merged) {
    for (const auto& name : entryNames(source)) {
        if (renameExclusiveAt(source, name, destination, name) == 0) {
            merged.moved = saturatingAdd(merged.moved, 1);
            continue;
        }
        // Reached after any failed rename, not just a taken name. A file against a folder, or a
        // folder that cannot be opened, falls through and counts as one that stayed.
        if (isDirectoryAt(source, name) && isDirectoryAt(destination, name)) {
            auto from = DirectoryHandle::openAt(source, name);
            auto into = DirectoryHandle::openAt(destination, name);
            if (from && into) {
                mergeFolders(*from, *into, merged);
                from.reset();
                removeDirectoryAt(source, name);  // fails when something stayed inside: fine
                continue;
            }
        }
        merged.stayed = saturatingAdd(merged.stayed, 1);
    }
}

bool holdsProfileMarker(const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [](const std::string& n) {
        return std::find(kProfileMarkers.begin(), kProfileMarkers.end(), n) != kProfileMarkers.end();
    });
}

}  // namespace

std::string BuildCopyMover::makeCarrier(const std::string& parent, const std::string& project) {
    auto dir = DirectoryHandle::open(parent);
    if (!dir) throw TessikError::unavailable(std::string(kCarrierFailure));
    for (int attempt = 1; attempt <= maxCarrierTries; ++attempt) {
        std::string name = project + std::string(carrierSuffix);
        // The first try has no number, so the names run "app old build copies", "app old build
        // copies 2" and so on. `isCarrierName` must accept exactly this pattern.
        if (attempt > 1) name += " " + std::to_string(attempt);
        int error = makeDirectoryAt(*dir, name, kFolderMode);
        // Only a taken name is worth another number; a different error ends the loop and is
        // reported as unavailable.
        if (error == EEXIST) continue;
        if (error != 0) break;
        auto carrier = DirectoryHandle::openAt(*dir, name, &error);
        // `error` holds the open failure, or else the result of writing the note, so the single
        // check below covers both steps.
        if (carrier) error = writeFileAt(*carrier, listName, carrierNote, kNoteMode);
        if (error != 0) throw std::system_error(error, std::generic_category(), dir->childPath(name));
        return dir->childPath(name);
    }
    throw TessikError::unavailable(std::string(kCarrierFailure));
}

BuildCopyMover::Staged BuildCopyMover::stage(const std::vector<BuildCopy>& copies, const std::string& target,
                                             const std::string& carrier) {
    Staged staged;
    std::vector<std::string> movedPaths;
    auto from = DirectoryHandle::open(target);
    auto into = DirectoryHandle::open(carrier);
    if (from && into) {
        // The keys are views into `copies`, which outlives the map. Being ordered, it stages by
        // profile name and keeps the given order within a profile: release, debug, release becomes
        // debug, release, release.
        std::map<std::string_view, std::vector<const BuildCopy*>> byProfile;
        for (const auto& copy : copies) byProfile[copy.profile].push_back(&copy);
        for (const auto& [profile, group] : byProfile) {
            for (const BuildCopy* copy : group) {
                bool any = false;
                for (const auto& entry : copy->entries) {
                    if (!moveEntry(*from, *into, entry.path)) continue;
                    any = true;
                    staged.bytes = saturatingAdd(staged.bytes, entry.bytes);
                    staged.entriesMoved = saturatingAdd(staged.entriesMoved, 1);
                    movedPaths.push_back(entry.path);
                }
                // The copy is recorded whole even if some entries stayed, while the totals count
                // only what moved. With three entries of 100 bytes and one refused, `bytes` is
                // 200, `entriesMoved` is 2 and the copy appears once with all three entries.
                if (any) staged.copies.push_back(*copy);
            }
        }
    }
    try {
        // Replaces the first note even when nothing moved, as long as the carrier could be opened.
        if (into) AtomicFile::write(into->childPath(listName), stagedNote(target, std::move(movedPaths)), kNoteMode);
    } catch (const std::system_error&) {
        // The note only helps a person who finds the carrier; the move stands without it.
    }
    return staged;
}

// Takes the paths by value because it sorts them. An empty list still gives the heading, followed
// by a blank list.
std::string BuildCopyMover::stagedNote(const std::string& target, std::vector<std::string> movedPaths) {
    std::sort(movedPaths.begin(), movedPaths.end());
    std::string text = "Dravik moved these old build copies out of " + target + ".\n" +
                       "Restoring the cleanup puts each one back.\n\n";
    for (std::size_t i = 0; i < movedPaths.size(); ++i) {
        if (i > 0) text += '\n';
        text += movedPaths[i];
    }
    text += '\n';
    return text;
}

BuildCopyMover::Merged BuildCopyMover::mergeBack(const std::string& carrier, const std::string& target) {
    Merged merged;
    {
        auto source = DirectoryHandle::open(carrier);
        // The note goes first, since otherwise it would be merged into the target like any other
        // entry. The enclosing block closes both handles before the carrier is removed by its
        // path.
        if (source) removeFileAt(*source, listName);
        auto destination = DirectoryHandle::open(target);
        if (source && destination) mergeFolders(*source, *destination, merged);
    }
    removeEmptyDirectory(carrier);  // fails when something stayed: the carrier then survives
    return merged;
}

void BuildCopyMover::merge(const std::string& source, const std::string& destination, Merged& merged) {
    auto from = DirectoryHandle::open(source);
    auto into = DirectoryHandle::open(destination);
    if (from && into) mergeFolders(*from, *into, merged);
}

void BuildCopyMover::returnLeftovers(const std::string& folder) {
    auto dir = DirectoryHandle::open(folder);
    if (!dir) return;
    for (const auto& name : entryNames(*dir)) {
        // Only our own carriers: a note planted in a profile must not flatten it.
        if (!isCarrierName(name) || !isDirectoryAt(*dir, name)) continue;
        auto carrier = DirectoryHandle::openAt(*dir, name);
        if (!carrier || !carrier->statAt(listName)) continue;
        // The counts are dropped here; a carrier that could not be emptied stays and is found
        // again by the next call.
        mergeBack(dir->childPath(name), folder);
    }
}

// Looks at most two levels deep: "debug" holding "deps" gives "debug", and "arm/debug" holding
// "deps" gives "arm/debug". Folders that cannot be opened are skipped.
std::vector<std::string> BuildCopyMover::profiles(const std::string& carrier) {
    std::vector<std::string> profiles;
    auto root = DirectoryHandle::open(carrier);
    if (!root) return profiles;
    for (const auto& d : entryNames(*root)) {
        if (!isDirectoryAt(*root, d)) continue;
        auto dir = DirectoryHandle::openAt(*root, d);
        if (!dir) continue;
        auto inner = entryNames(*dir);
        // A folder that is itself a profile is not searched further, so its own subfolders are not
        // listed as profiles.
        if (holdsProfileMarker(inner)) {
            profiles.push_back(d);
            continue;
        }
        for (const auto& s : inner) {
            if (!isDirectoryAt(*dir, s)) continue;
            if (auto sub = DirectoryHandle::openAt(*dir, s); sub && holdsProfileMarker(entryNames(*sub)))
                profiles.push_back(d + "/" + s);
        }
    }
    return profiles;
}

bool BuildCopyMover::isCarrierName(std::string_view name) {
    if (name.ends_with(carrierSuffix)) return true;
    auto space = name.rfind(' ');
    if (space == std::string_view::npos) return false;
    std::string_view number = name.substr(space + 1);
    if (number.empty() || number.front() < '1' || number.front() > '9') return false;  // no sign, no leading zero
    auto value = wholeNumber(number);
    // The text before the space must itself end in the suffix: "app old build copies 7" passes,
    // while "app 7" and "app old build copies 51" do not. 1 is refused because the first carrier
    // has no number.
    return value && *value >= 2 && *value <= maxCarrierTries && name.substr(0, space).ends_with(carrierSuffix);
}

}  // namespace dravik
