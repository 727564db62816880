// The volume and path checks of the cleanup executor.
#include <cerrno>
#include <optional>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

constexpr const char* kPlanMismatch = "The cleanup plan no longer matches this volume. Reconnect it and scan again.";
constexpr const char* kMountedElsewhere =
    "This volume mounted at a different location after the scan. Scan it again before cleaning.";
constexpr const char* kNeedsRecord =
    "This external-volume recovery needs its original cleanup record, so Dravik left it alone.";
constexpr const char* kOtherVolume = "The connected volume is not the one recorded for this cleanup.";
constexpr const char* kCannotVerifyVolume =
    "This recovery record cannot verify the external volume, so Dravik left it alone.";
constexpr const char* kCannotVerifyMount = "This recovery record cannot verify the volume's previous mount location.";
constexpr const char* kNoLongerMounted = "The original volume is no longer mounted at this location.";
constexpr const char* kCrossesLink =
    "The path now crosses a link or another mounted volume, so Dravik left it alone.";
constexpr const char* kCannotVerifyItem = "macOS could not verify this recovery item safely.";
constexpr const char* kContainsVolume = "The recovery item contains another mounted volume, so Dravik left it alone.";
constexpr const char* kAlreadyExists = "An item with the same name already exists at the original location.";

PathEntry entryFrom(const FileStatus& status) { return {status.device, status.inode, status.type}; }

bool isRealFolder(const PathEntry& entry) { return entry.isDirectory() && !entry.isSymbolicLink(); }

}  // namespace

// An external root that gets only the home volume's id has its path appended, so it can't pass for
// the home volume. For a root at /Volumes/Disk the id ends in ":/Volumes/Disk", and therefore
// stops matching once the volume is mounted elsewhere.
std::string FileSystemCleanupExecutor::currentVolumeID() const {
    const std::string root = isExternal() ? m_root : std::string("/");
    std::string id = StorageVolumeIdentity::current(root, m_volumes);
    if (isExternal() && id == StorageVolumeIdentity::kHomeVolume) return id + ":" + root;
    return id;
}

// Plans for the home volume pass unchecked here. For an external one the id is compared first, so
// the mounted-elsewhere reason is given only when the volume itself is the right one.
void FileSystemCleanupExecutor::validateExternalPlan(const CleanupPlan& plan) const {
    if (!isExternal()) return;
    if (!plan.volumeID || *plan.volumeID != currentVolumeID()) throw TessikError::unavailable(kPlanMismatch);
    if (!plan.volumeRootPath || !PathRules::isAbsolute(*plan.volumeRootPath))
        throw TessikError::unavailable(kPlanMismatch);
    if (PathRules::standardize(*plan.volumeRootPath) != m_root) throw TessikError::unavailable(kMountedElsewhere);
    if (!isRealFolder(pathEntry(m_root))) throw TessikError::unsafePath();
}

// Decides whether a record belongs to the connected volume and collects what later path checks
// need. Without a record, or with one that names no volume, only the home volume is accepted, and
// matchedVolumeID then stays empty.
RecoveryVolumeContext FileSystemCleanupExecutor::recoveryContext(const CleanupRecord* record) const {
    if (isExternal() && !record) throw TessikError::unavailable(kNeedsRecord);
    RecoveryVolumeContext context{m_root, std::nullopt, std::nullopt};
    if (record && record->volumeID) {
        if (*record->volumeID != currentVolumeID()) throw TessikError::unavailable(kOtherVolume);
        context.matchedVolumeID = record->volumeID;
    } else if (isExternal()) {
        throw TessikError::unavailable(kCannotVerifyVolume);
    }
    if (isExternal()) {
        // The record can be dereferenced here, since an external volume without one was refused at
        // the top.
        const auto& recorded = record->volumeRootPath;
        // A recorded root of "/" is refused because every absolute path lies under it, so
        // belonging to it would prove nothing.
        if (!recorded || !PathRules::isAbsolute(*recorded) || *recorded == "/")
            throw TessikError::unavailable(kCannotVerifyMount);
        context.recordedRoot = PathRules::standardize(*recorded);
    }
    // Called for its exceptions alone: the root must be a real folder now.
    rootEntry(context.matchedVolumeID);
    return context;
}

// Carries a path from the volume's old mount point to the present one. From /Volumes/A to
// /Volumes/B, the path /Volumes/A/x/y loses the components of /Volumes/A, and x and y are appended
// to the new root, giving /Volumes/B/x/y.
std::string FileSystemCleanupExecutor::rebased(const std::string& url, const std::string& from, const std::string& to) {
    if (!isDescendant(url, from)) throw TessikError::unsafePath();
    const std::string item = PathRules::standardize(url);
    const std::string oldRoot = PathRules::standardize(from);
    const std::string newRoot = PathRules::standardize(to);
    if (oldRoot == newRoot) return item;
    const auto components = PathRules::pathComponents(item);
    const std::size_t skipped = PathRules::pathComponents(oldRoot).size();
    std::string result = newRoot;
    for (std::size_t i = skipped; i < components.size(); ++i) result = PathRules::appending(result, components[i]);
    result = PathRules::standardize(result);
    // Checked again after standardizing, so that the result can't end up outside the new root.
    if (!PathRules::isDescendant(result, newRoot)) throw TessikError::unsafePath();
    return result;
}

// Reads the entry without following a link at its end, so callers see the link itself and can
// refuse it. A failure that left no error code is reported as EIO.
PathEntry FileSystemCleanupExecutor::pathEntry(const std::string& url) {
    const std::string path = PathRules::standardize(url);
    int error = 0;
    auto status = statNoFollow(path, &error);
    if (!status) throw PosixError(error ? error : EIO, path);
    return entryFrom(*status);
}

// Without a volume id only the folder is checked. The entry is read afresh on each call, so its
// device number is the one of the present mount.
PathEntry FileSystemCleanupExecutor::rootEntry(const std::optional<std::string>& volumeID) const {
    if (volumeID && *volumeID != currentVolumeID()) throw TessikError::unavailable(kNoLongerMounted);
    PathEntry root = pathEntry(m_root);
    if (!isRealFolder(root)) throw TessikError::unsafePath();
    return root;
}

// Checks each component between the base and the item, not just the last. For root /Users/me and
// item /Users/me/a/b it looks at /Users/me/a, then at /Users/me/a/b, and returns the entry of the
// latter. A link or another device at either step refuses the item, and a missing component throws
// from pathEntry.
PathEntry FileSystemCleanupExecutor::validatedEntry(const std::string& url, const RecoveryVolumeContext& context,
                                                    std::uint64_t rootDeviceID) const {
    const std::string item = PathRules::standardize(url);
    std::string base = PathRules::standardize(context.currentRoot);
    // The root itself is never an item, on any volume.
    if (item == base) throw TessikError::unsafePath();
    // An item outside the root is possible only on the home volume; its path is then walked from
    // "/", with every component still required to be on the root's device.
    if (!isDescendant(item, base)) {
        if (isExternal()) throw TessikError::unsafePath();
        base = "/";
    }
    const auto components = PathRules::pathComponents(item);
    const std::size_t first = PathRules::pathComponents(base).size();
    // Guarantees that the loop runs at least once, so the entry returned is one that was read from
    // disk.
    if (components.size() <= first) throw TessikError::unsafePath();
    std::string step = base;
    PathEntry entry;
    for (std::size_t i = first; i < components.size(); ++i) {
        step = PathRules::appending(step, components[i]);
        entry = pathEntry(step);
        if (entry.isSymbolicLink() || entry.deviceID != rootDeviceID) throw TessikError::unavailable(kCrossesLink);
    }
    entry.deviceID = rootDeviceID;
    return entry;
}

// Returns normally only when the walk met no other device and no read error. A top that is a plain
// file needs no walk.
void FileSystemCleanupExecutor::treeStaysOnDevice(const std::string& url, std::uint64_t deviceID,
                                                  std::stop_token stop) {
    const std::string root = PathRules::standardize(url);
    const PathEntry top = pathEntry(root);
    if (top.isSymbolicLink() || top.deviceID != deviceID) throw TessikError::unsafePath();
    if (!top.isDirectory()) return;

    // Only the first read error is kept, along with whether it concerned the top folder; later
    // ones are dropped.
    std::optional<PosixError> kept;
    bool rootUnreadable = false;
    DirectoryEnumerator walk(root, {}, [&](const std::string& failed, int error) {
        if (!kept) {
            kept.emplace(error, failed);
            rootUnreadable = failed == root;
        }
        return false;
    });
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        throwIfStopped(stop);
        if (!entry->status) throw PosixError(entry->error, walk.path());
        // Links are passed over before the device check, so a link pointing to another volume
        // doesn't refuse the tree.
        if (entry->status->type == FileType::symbolicLink) continue;
        if (entry->status->device != deviceID) throw TessikError::unavailable(kContainsVolume);
    }
    // Must be tested before the kept error, which is set in this case as well and would otherwise
    // hide this reason.
    if (rootUnreadable) throw TessikError::unavailable(kCannotVerifyItem);
    if (kept) throw *kept;
}

bool FileSystemCleanupExecutor::isDescendant(const std::string& url, const std::string& ancestor) {
    return PathRules::isDescendant(PathRules::standardize(url), PathRules::standardize(ancestor));
}

std::optional<double> FileSystemCleanupExecutor::arrivalTime(const std::string& url) {
    return trashArrivalTime(PathRules::standardize(url));
}

// Reports a parent folder that can't be opened through its error code instead of throwing, so the
// caller has to look at the result.
int FileSystemCleanupExecutor::renameExclusively(const std::string& from, const std::string& to) {
    // Relative to the two folders, so that the fallback for file systems
    // without an exclusive rename looks into the very folder it renames into.
    const std::string source = PathRules::standardize(from);
    const std::string destination = PathRules::standardize(to);
    int error = 0;
    auto fromFolder = DirectoryHandle::open(PathRules::deletingLastComponent(source), &error);
    if (!fromFolder) return error;
    auto toFolder = DirectoryHandle::open(PathRules::deletingLastComponent(destination), &error);
    if (!toFolder) return error;
    return renameExclusiveAt(*fromFolder, PathRules::lastComponent(source), *toFolder,
                             PathRules::lastComponent(destination));
}

// Only ENOENT counts as missing. Any other error, such as a denied permission, throws, because it
// leaves open whether something is there. A link counts as existing even when its target is gone.
bool FileSystemCleanupExecutor::pathExists(const std::string& url) {
    const std::string path = PathRules::standardize(url);
    int error = 0;
    if (statNoFollow(path, &error)) return true;
    if (error == ENOENT) return false;
    throw PosixError(error ? error : EIO, path);
}

// A path that can't be examined throws pathExists's error and so never passes as free.
void FileSystemCleanupExecutor::requireMissing(const std::string& url) {
    if (pathExists(url)) throw TessikError::unavailable(kAlreadyExists);
}

}  // namespace dravik
