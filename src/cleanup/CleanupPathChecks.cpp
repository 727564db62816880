/*
 * Decides from fresh looks at the disk whether a path is still what a plan or record says: on the
 * right volume, reached without links, the same file and the same size. Plans go through
 * validateExternalPlan. Recovery starts with recoveryContext, whose result tells rootEntry,
 * validatedEntry and recoveryPaths which volume was matched and where it was mounted. A refusal is
 * mostly thrown, with a text that can become the item's reason. No result is remembered between
 * calls, so a caller that needs certainty right before a step must ask again.
 */
#include "cleanup/CleanupPathChecks.h"

#include <cerrno>
#include <optional>

#include "cleanup/CleanupMessages.h"
#include "cleanup/ErrorDescription.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/TrashService.h"
#include "platform/WorkerPool.h"

namespace dravik {
namespace {

using namespace CleanupMessages;

PathEntry entryFrom(const FileStatus& status) { return {status.device, status.inode, status.type}; }

// Measures the copy; its identity must be `expected` (else `otherCopy`) and
// its size the recorded one, if need be with package contents skipped (else
// `changed`).
FileMetrics measuredCopyAlone(const std::string& recovery, const FileSystemIdentity& expected,
                              std::int64_t recordedSize, CleanupPathChecks::CopyRefusals refusals,
                              const std::stop_token& stop) {
    using FileInspection::PackageContents;
    // Either figure may match: with 8192 recorded, a copy of 4096 allocated bytes still passes if
    // its everyNameSize is 8192.
    auto sizeMatches = [recordedSize](const FileMetrics& m) {
        return m.allocatedSize == recordedSize || (m.everyNameSize && *m.everyNameSize == recordedSize);
    };
    const FileMetrics first = FileInspection::metrics(recovery, PackageContents::measured, std::nullopt, stop);
    // Identity comes before size, so a different object is reported as another copy even when its
    // size differs too.
    if (first.identity != expected) throw TessikError::unavailable(refusals.otherCopy);
    if (sizeMatches(first)) return first;
    // The move may have been measured with package contents skipped.
    std::optional<FileMetrics> second;
    try {
        second = FileInspection::metrics(recovery, PackageContents::skipped, std::nullopt, stop);
    } catch (const CancellationError&) {
        // Passed on before the wider catch, which would otherwise turn a stop into a "changed"
        // refusal.
        throw;
    } catch (const std::exception&) {
        // A second look that fails proves nothing: the copy counts as changed.
    }
    // The identity is tested again because the path may have come to name something else between
    // the two walks.
    if (!second || second->identity != expected || !sizeMatches(*second))
        throw TessikError::unavailable(refusals.changed);
    // The second walk only proves the recorded size; the figures handed back are those measured
    // with package contents.
    return first;
}

}  // namespace

// m_root is read from m_policy, so the class must declare m_policy first: members are built in
// declaration order, not in the order of this list.
CleanupPathChecks::CleanupPathChecks(std::string_view homeURL, FileSystemScanScope scope,
                                     const VolumeInfoProvider& volumes)
    : m_policy(homeURL, std::move(scope)), m_root(m_policy.homeURL()), m_volumes(volumes) {}

std::string CleanupPathChecks::currentVolumeID() const {
    const std::string root = isExternal() ? m_root : std::string("/");
    std::string id = StorageVolumeIdentity::current(root, m_volumes);
    // An external root that only gets the home volume's id has its path added, as in id +
    // ":/mnt/disk". It then matches neither the home volume nor another such root.
    if (isExternal() && id == StorageVolumeIdentity::kHomeVolume) return id + ":" + root;
    return id;
}

// Does nothing for the home volume. Otherwise the volume id is compared first, then the mount
// path, then the root itself, so each mismatch gets the fitting reason.
void CleanupPathChecks::validateExternalPlan(const CleanupPlan& plan) const {
    if (!isExternal()) return;
    if (!plan.volumeID || *plan.volumeID != currentVolumeID()) throw TessikError::unavailable(kPlanMismatch);
    if (!plan.volumeRootPath || !PathRules::isAbsolute(*plan.volumeRootPath))
        throw TessikError::unavailable(kPlanMismatch);
    // The right volume under another path is refused here, whereas recovery translates the
    // recorded paths to the new place.
    if (PathRules::standardize(*plan.volumeRootPath) != m_root) throw TessikError::unavailable(kMountedElsewhere);
    // An lstat entry that is a folder is a real folder, never a link to one.
    if (!pathEntry(m_root).isDirectory()) throw TessikError::unsafePath();
}

// The record may be null only for the home volume. A volume id in the record must match on either
// kind, while a missing one is accepted for home and refused for an external volume.
RecoveryVolumeContext CleanupPathChecks::recoveryContext(const CleanupRecord* record) const {
    if (isExternal() && !record) throw TessikError::unavailable(kNeedsRecord);
    RecoveryVolumeContext context{m_root, std::nullopt, std::nullopt};
    if (record && record->volumeID) {
        if (*record->volumeID != currentVolumeID()) throw TessikError::unavailable(kOtherVolume);
        context.matchedVolumeID = record->volumeID;
    } else if (isExternal()) {
        throw TessikError::unavailable(kCannotVerifyVolume);
    }
    if (isExternal()) {
        const auto& recorded = record->volumeRootPath;
        // A recorded root of "/" is refused because every absolute path lies under it, so the
        // later containment test would prove nothing.
        if (!recorded || !PathRules::isAbsolute(*recorded) || *recorded == "/")
            throw TessikError::unavailable(kCannotVerifyMount);
        context.recordedRoot = PathRules::standardize(*recorded);
    }
    // Called for what it throws: the volume must still be mounted and its root must be a real
    // folder.
    rootEntry(context.matchedVolumeID);
    return context;
}

std::optional<RecoveryVolumeContext> CleanupPathChecks::recoveryContextOrFailures(
    const CleanupRecord& record, std::vector<CleanupFailure>& failures) const {
    try {
        return recoveryContext(&record);
    } catch (const std::exception& error) {
        const std::string reason = localizedDescription(error);
        // When the context fails, no item can be recovered, so each gets a failure under its own
        // id, which ties the failure to its recovery row.
        for (const auto& item : record.recoveryItems) failures.push_back({item.id, item.displayName, reason});
        return std::nullopt;
    }
}

// Without an id only the folder test applies. A root that is a link fails it, because pathEntry
// does not follow links.
PathEntry CleanupPathChecks::rootEntry(const std::optional<std::string>& volumeID) const {
    if (volumeID && *volumeID != currentVolumeID()) throw TessikError::unavailable(kNoLongerMounted);
    PathEntry root = pathEntry(m_root);
    if (!root.isDirectory()) throw TessikError::unsafePath();
    return root;
}

// Walks down from the root and looks at every step. For root /home/u and item /home/u/a/b it
// checks /home/u/a, then /home/u/a/b. Returns the entry of the last step.
PathEntry CleanupPathChecks::validatedEntry(const std::string& url, const RecoveryVolumeContext& context,
                                            std::uint64_t rootDeviceID) const {
    const std::string item = PathRules::standardize(url);
    std::string base = PathRules::standardize(context.currentRoot);
    // The root itself is never an item, on any volume.
    if (item == base) throw TessikError::unsafePath();
    // On the home volume an item may lie outside the home folder; the walk then starts at "/", and
    // each step must still be on the root's device.
    if (!isDescendant(item, base)) {
        if (isExternal()) throw TessikError::unsafePath();
        base = "/";
    }
    const auto components = PathRules::pathComponents(item);
    const std::size_t first = PathRules::pathComponents(base).size();
    if (components.size() <= first) throw TessikError::unsafePath();
    std::string step = base;
    PathEntry entry;
    for (std::size_t i = first; i < components.size(); ++i) {
        step = PathRules::appending(step, components[i]);
        entry = pathEntry(step);
        // Applies to the last step as well, so an item that is itself a link is refused.
        if (entry.isSymbolicLink() || entry.deviceID != rootDeviceID) throw TessikError::unavailable(kCrossesLink);
    }
    entry.deviceID = rootDeviceID;
    return entry;
}

CleanupPathChecks::RecoveryPaths CleanupPathChecks::recoveryPaths(const RecoveryItem& item,
                                                                  const RecoveryVolumeContext& context,
                                                                  LinksToOriginal links) const {
    if (!PathRules::isAbsolute(item.originalPath) || !PathRules::isAbsolute(item.recoveryPath))
        throw TessikError::unsafePath();
    RecoveryPaths paths{PathRules::standardize(item.originalPath), PathRules::standardize(item.recoveryPath), {}};
    if (context.recordedRoot) {
        // The volume may be mounted somewhere else today.
        if (!isDescendant(paths.original, *context.recordedRoot) || !isDescendant(paths.recovery, *context.recordedRoot))
            throw TessikError::unavailable(kOutsideRecordedRoot);
        // With a recorded root of /mnt/a and the volume now at /mnt/b, /mnt/a/x becomes /mnt/b/x.
        // Both paths were shown to lie under the old root first.
        paths.original = rebased(paths.original, *context.recordedRoot, context.currentRoot);
        paths.recovery = rebased(paths.recovery, *context.recordedRoot, context.currentRoot);
    }
    // A volume may hold the person's Trash in either of its two forms; the
    // copy must lie in one of them.
    for (const auto& trash : m_policy.baseURLs(ScanCategory::trash)) {
        if (PathRules::isDescendant(paths.recovery, trash)) {
            paths.trashRoot = trash;
            break;
        }
    }
    // An empty trashRoot means no Trash folder matched. Links on the way to the original are
    // tested only when the caller asks for them to be refused.
    if (paths.trashRoot.empty() || !m_policy.containsWithoutSymlinkTraversal(paths.recovery, ScanCategory::trash) ||
        !m_policy.containsInAnyScope(paths.original, paths.recovery) ||
        (links == LinksToOriginal::refused &&
         !m_policy.containsWithoutSymlinkTraversalInAnyScope(paths.original, paths.recovery)))
        throw TessikError::unsafePath();
    return paths;
}

// The file number must match in every case. With device 5 recorded and copy and root both on 7
// now, the answer is true for a matched volume and false without one.
bool CleanupPathChecks::isRecordedCopy(const PathEntry& copy, const FileSystemIdentity& recorded,
                                       const RecoveryVolumeContext& context, const PathEntry& root) {
    if (copy.fileID != recorded.fileID) return false;
    // Device numbers change when a volume is mounted again.
    return copy.deviceID == recorded.deviceID || (context.matchedVolumeID && copy.deviceID == root.deviceID);
}

FileMetrics CleanupPathChecks::measuredCopy(const std::string& recovery, const FileSystemIdentity& expected,
                                            std::int64_t recordedSize, CopyRefusals refusals,
                                            std::uint64_t rootDeviceID, const std::stop_token& stop) {
    // The look for other volumes inside is a second walk over the same
    // tree; it runs on the pool meanwhile, and its answer counts only once
    // the measurement has passed, as if it had come after it.
    WorkerPool& pool = WorkerPool::shared();
    // Captures copies, since the job runs beside this call and should not depend on its arguments.
    auto onOneDevice = pool.submit([recovery, rootDeviceID, stop] { treeStaysOnDevice(recovery, rootDeviceID, stop); });
    std::optional<FileMetrics> measured;
    try {
        measured = measuredCopyAlone(recovery, expected, recordedSize, refusals, stop);
    } catch (...) {
        // The measurement's own failure is the one reported; the walk is
        // only waited for, so that it never outlives this call.
        try {
            pool.waitHelping(onOneDevice);
        } catch (...) {
        }
        throw;
    }
    // Reached only after the measurement passed; a refusal from the walk surfaces here.
    pool.waitHelping(onOneDevice);
    return *measured;
}

// Carries a path from one root to another, component by component: /mnt/a/x/y from /mnt/a to
// /mnt/b keeps x and y and gives /mnt/b/x/y. A path outside the old root is refused.
std::string CleanupPathChecks::rebased(const std::string& url, const std::string& from, const std::string& to) {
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
    // Tested after standardizing, so the result cannot have ended up outside the new root or at
    // the root itself.
    if (!PathRules::isDescendant(result, newRoot)) throw TessikError::unsafePath();
    return result;
}

// Looks at the name itself, so a link is reported as a link. A missing path throws a PosixError
// like any other failed look.
PathEntry CleanupPathChecks::pathEntry(const std::string& url) {
    const std::string path = PathRules::standardize(url);
    int error = 0;
    auto status = statNoFollow(path, &error);
    if (!status) throw PosixError(error ? error : EIO, path);
    return entryFrom(*status);
}

// Refuses a tree that contains another mounted volume, by comparing the device of each entry with
// the expected one. A single file is settled by the first look.
void CleanupPathChecks::treeStaysOnDevice(const std::string& url, std::uint64_t deviceID, std::stop_token stop) {
    const std::string root = PathRules::standardize(url);
    const PathEntry top = pathEntry(root);
    if (top.isSymbolicLink() || top.deviceID != deviceID) throw TessikError::unsafePath();
    if (!top.isDirectory()) return;

    std::optional<PosixError> kept;
    bool rootUnreadable = false;
    DirectoryEnumerator walk(root, {}, [&](const std::string& failed, int error) {
        // Keeps only the first folder failure, and notes whether it concerned the root, which gets
        // its own message below.
        if (!kept) {
            kept.emplace(error, failed);
            rootUnreadable = failed == root;
        }
        return false;
    });
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        throwIfStopped(stop);
        if (!entry->status) throw PosixError(entry->error, walk.path());
        // A link is not followed, so whatever device its target is on does not matter.
        if (entry->status->type == FileType::symbolicLink) continue;
        if (entry->status->device != deviceID) throw TessikError::unavailable(kRecoveryItemContainsVolume);
    }
    // Must come before the general error, because a root failure sets both and would otherwise be
    // reported as a plain system error.
    if (rootUnreadable) throw TessikError::unavailable(kCannotVerifyRecoveryItem);
    if (kept) throw *kept;
}

// Standardizes both sides first, for callers whose paths may not be in that form yet.
bool CleanupPathChecks::isDescendant(const std::string& url, const std::string& ancestor) {
    return PathRules::isDescendant(PathRules::standardize(url), PathRules::standardize(ancestor));
}

std::optional<double> CleanupPathChecks::arrivalTime(const std::string& url) {
    return trashArrivalTime(PathRules::standardize(url));
}

// A link whose target is gone still counts as existing. Only ENOENT means absent; any other error,
// such as denied access, is thrown and not taken for a free place.
bool CleanupPathChecks::pathExists(const std::string& url) {
    const std::string path = PathRules::standardize(url);
    int error = 0;
    if (statNoFollow(path, &error)) return true;
    if (error == ENOENT) return false;
    throw PosixError(error ? error : EIO, path);
}

// A path that cannot be looked at throws as well, so returning normally means the name was absent
// at that moment.
void CleanupPathChecks::requireMissing(const std::string& url) {
    if (pathExists(url)) throw TessikError::unavailable(kAlreadyExists);
}

// Both must hold: write access to an item does not by itself allow its removal, which also depends
// on the folder around it.
bool CleanupPathChecks::mayTakeAway(const std::string& url) {
    return isAccessible(url, {.write = true}) && isDeletableFile(url);
}

}  // namespace dravik
