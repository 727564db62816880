// What restoring and removing a recorded item share: its two paths, and
// whether the copy in the Trash is still the recorded one.
#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/WorkerPool.h"

namespace dravik {
namespace {

constexpr const char* kOutsideRecordedRoot =
    "The recovery paths do not belong to the recorded volume, so Dravik left the item alone.";

}  // namespace

FileSystemCleanupExecutor::RecoveryPaths FileSystemCleanupExecutor::recoveryPaths(
    const RecoveryItem& item, const RecoveryVolumeContext& context, bool originalWithoutLinks) const {
    if (!PathRules::isAbsolute(item.originalPath) || !PathRules::isAbsolute(item.recoveryPath))
        throw TessikError::unsafePath();
    RecoveryPaths paths{PathRules::standardize(item.originalPath), PathRules::standardize(item.recoveryPath), {}};
    if (context.recordedRoot) {
        // The volume may be mounted somewhere else today.
        if (!isDescendant(paths.original, *context.recordedRoot) || !isDescendant(paths.recovery, *context.recordedRoot))
            throw TessikError::unavailable(kOutsideRecordedRoot);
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
    if (paths.trashRoot.empty() || !m_policy.containsWithoutSymlinkTraversal(paths.recovery, ScanCategory::trash) ||
        !m_policy.containsInAnyScope(paths.original, paths.recovery) ||
        (originalWithoutLinks && !m_policy.containsWithoutSymlinkTraversalInAnyScope(paths.original, paths.recovery)))
        throw TessikError::unsafePath();
    return paths;
}

bool FileSystemCleanupExecutor::isRecordedCopy(const PathEntry& copy, const FileSystemIdentity& recorded,
                                               const RecoveryVolumeContext& context, const PathEntry& root) {
    if (copy.fileID != recorded.fileID) return false;
    // Device numbers change when a volume is mounted again.
    return copy.deviceID == recorded.deviceID || (context.matchedVolumeID && copy.deviceID == root.deviceID);
}

FileMetrics FileSystemCleanupExecutor::measuredCopy(const std::string& recovery, const FileSystemIdentity& expected,
                                                    std::int64_t recordedSize, const char* otherCopy,
                                                    const char* changed, std::uint64_t rootDeviceID,
                                                    const std::stop_token& stop) {
    // The look for other volumes inside is a second walk over the same
    // tree; it runs on the pool meanwhile, and its answer counts only once
    // the measurement has passed, as if it had come after it.
    WorkerPool& pool = WorkerPool::shared();
    auto onOneDevice = pool.submit([recovery, rootDeviceID, stop] { treeStaysOnDevice(recovery, rootDeviceID, stop); });
    std::optional<FileMetrics> measured;
    try {
        measured = measuredCopy(recovery, expected, recordedSize, otherCopy, changed, stop);
    } catch (...) {
        try {
            pool.waitHelping(onOneDevice);
        } catch (...) {
        }
        throw;
    }
    pool.waitHelping(onOneDevice);
    return *measured;
}

FileMetrics FileSystemCleanupExecutor::measuredCopy(const std::string& recovery, const FileSystemIdentity& expected,
                                                    std::int64_t recordedSize, const char* otherCopy,
                                                    const char* changed, const std::stop_token& stop) {
    auto sizeMatches = [recordedSize](const FileMetrics& m) {
        return m.allocatedSize == recordedSize || (m.everyNameSize && *m.everyNameSize == recordedSize);
    };
    const FileMetrics first = FileInspection::metrics(recovery, false, std::nullopt, stop);
    if (first.identity != expected) throw TessikError::unavailable(otherCopy);
    if (sizeMatches(first)) return first;
    // The move may have been measured with packages skipped.
    std::optional<FileMetrics> second;
    try {
        second = FileInspection::metrics(recovery, true, std::nullopt, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
    }
    if (!second || second->identity != expected || !sizeMatches(*second)) throw TessikError::unavailable(changed);
    return first;
}

}  // namespace dravik
