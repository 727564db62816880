#include "cleanup/FileSystemCleanupExecutor.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cleanup/ErrorDescription.h"
#include "core/ContinuousClockReading.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

constexpr const char* kCancelled = "Cleanup was cancelled before this item was moved.";
constexpr const char* kStopped = "Dravik stopped before this item was moved.";
constexpr const char* kMissing = "The item moved or no longer exists.";
constexpr const char* kNotAllowed = "macOS did not allow this item to be moved.";
constexpr const char* kNotApproved =
    "The item at this location is not the one that was approved. Scan again before cleaning it.";
constexpr const char* kChangedWhileValidating =
    "The item changed while Dravik was validating it. Scan again before cleaning it.";
constexpr const char* kChangedAfterScan = "The item changed after the scan. Scan again before cleaning it.";
constexpr const char* kNotConfirmed = "macOS did not confirm the move to Trash.";
constexpr const char* kPutBack =
    "Something else took this item's place just before it moved. Dravik put it back. Scan again before cleaning it.";
constexpr const char* kLeftInTrash =
    "Something else took this item's place just before it moved, and couldn't go back. It's in Trash; restore it "
    "from this receipt.";
// A failing callback must not end a run whose items already moved.

// How far the measured newest date may lie from the approved one.
constexpr double kModificationTolerance = 1.0;

CleanupFailure failureRow(const std::string& displayName, std::string reason) {
    return CleanupFailure{Uuid::random(), displayName, std::move(reason)};
}

std::int64_t movedBytes(const std::vector<RecoveryItem>& rows) {
    std::int64_t sum = 0;
    for (const auto& row : rows) sum = saturatingAdd(sum, row.size);
    return sum;
}

std::int64_t movedItems(const std::vector<RecoveryItem>& rows) {
    std::int64_t sum = 0;
    for (const auto& row : rows) sum = saturatingAdd(sum, row.itemCount);
    return sum;
}

std::vector<ScanCategory> sortedByRawValue(const std::set<ScanCategory>& categories) {
    std::vector<ScanCategory> sorted(categories.begin(), categories.end());
    std::sort(sorted.begin(), sorted.end(), [](ScanCategory a, ScanCategory b) { return rawValue(a) < rawValue(b); });
    return sorted;
}

template <class Callback, class... Args>
void callQuietly(const Callback& callback, Args&&... args) {
    if (!callback) return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (...) {
    }
}

}  // namespace

FileSystemCleanupExecutor::FileSystemCleanupExecutor(std::string_view homeURL, FileSystemScanScope scope,
                                                     TrashService& trash, const VolumeInfoProvider& volumes,
                                                     const Clock& clock)
    : m_policy(homeURL, std::move(scope)),
      m_root(m_policy.homeURL()),
      m_trash(trash),
      m_volumes(volumes),
      m_clock(clock) {}

CleanupRecord FileSystemCleanupExecutor::record(const Uuid& id, const CleanupPlan& plan,
                                                const std::vector<RecoveryItem>& recovered,
                                                const std::vector<CleanupFailure>& failures,
                                                const std::vector<ScanCategory>& categories) const {
    CleanupRecord r;
    r.id = id;
    r.planID = plan.id;
    r.completedAt = m_clock.now();
    r.origin = plan.origin;
    r.volumeID = plan.volumeID;
    r.volumeName = plan.volumeName;
    r.volumeRootPath = plan.volumeRootPath;
    r.movedBytes = movedBytes(recovered);
    r.movedItemCount = movedItems(recovered);
    r.categories = categories;
    r.recoveryItems = recovered;
    r.failures = failures;
    r.recoveryState = recovered.empty() ? RecoveryState::unavailable : RecoveryState::available;
    r.movedLocationCount = static_cast<std::int64_t>(recovered.size());
    r.completedClock = ContinuousClockReading::now(m_clock);
    return r;
}

CleanupExecution FileSystemCleanupExecutor::execute(const CleanupPlan& plan, const Uuid& recordID,
                                                    const Progress& progress, const Authorize& authorize,
                                                    const Checkpoint& checkpoint, std::stop_token stop) {
    const auto& items = plan.items;
    const auto total = static_cast<std::int64_t>(items.size());
    std::unique_lock lock(m_mutex);

    try {
        validateExternalPlan(plan);
    } catch (const std::exception& error) {
        const std::string reason = localizedDescription(error);
        std::vector<CleanupFailure> failures;
        for (const auto& item : items) failures.push_back(failureRow(item.displayName, reason));
        CleanupProgressState state;
        state.completedPlanItems = total;
        state.totalPlanItems = total;
        state.skippedCount = static_cast<std::int64_t>(failures.size());
        lock.unlock();
        callQuietly(progress, state);
        CleanupRecord refused = record(recordID, plan, {}, failures, {});
        refused.completedClock.reset();
        return {std::move(refused)};
    }

    std::vector<RecoveryItem> recovered;
    std::vector<CleanupFailure> failures;
    std::set<ScanCategory> categories;
    std::set<Uuid> skippedPlanItemIDs;
    std::int64_t totalBytes = 0;
    for (const auto& item : items) totalBytes = saturatingAdd(totalBytes, item.expectedSize);

    // Callbacks run without the lock: the executor is free while it waits.
    auto report = [&](std::optional<ScanCategory> current, std::int64_t completed) {
        CleanupProgressState state;
        state.currentCategory = current;
        state.completedPlanItems = completed;
        state.totalPlanItems = total;
        state.movedBytes = movedBytes(recovered);
        state.movedItemCount = movedItems(recovered);
        state.skippedCount = static_cast<std::int64_t>(failures.size());
        state.totalBytes = totalBytes;
        state.skippedPlanItemIDs = skippedPlanItemIDs;
        lock.unlock();
        callQuietly(progress, state);
        lock.lock();
    };

    report(items.empty() ? std::nullopt : std::optional(items.front().category), 0);
    if (items.empty()) return {record(recordID, plan, {}, {}, {})};

    for (std::size_t i = 0; i < items.size(); ++i) {
        const CleanupPlanItem& item = items[i];
        const std::size_t rowsBefore = recovered.size();
        const std::size_t failuresBefore = failures.size();

        std::optional<std::string> refusal;
        if (stop.stop_requested()) {
            refusal = kCancelled;
        } else if (authorize) {
            lock.unlock();
            try {
                refusal = authorize(item);
            } catch (...) {
                refusal = currentExceptionDescription();
            }
            lock.lock();
        }

        if (refusal) {
            failures.push_back(failureRow(item.displayName, *refusal));
        } else {
            try {
                if (item.selection) {
                    OldCopiesMove moved =
                        moveOldCopies(item, *item.selection, PathRules::standardize(item.path), plan, stop);
                    recovered.push_back(std::move(moved.recovered));
                    categories.insert(item.category);
                    if (moved.note) failures.push_back(failureRow("Some of " + item.displayName, *moved.note));
                } else {
                    recovered.push_back(moveItem(item, plan, stop));
                    categories.insert(item.category);
                }
            } catch (const SubstitutedMove& substituted) {
                if (substituted.recovered) recovered.push_back(*substituted.recovered);
                failures.push_back(failureRow(item.displayName, substituted.reason));
            } catch (const CancellationError&) {
                failures.push_back(failureRow(item.displayName, kCancelled));
            } catch (...) {
                failures.push_back(failureRow(item.displayName, currentExceptionDescription()));
            }
        }

        if (recovered.size() > rowsBefore && checkpoint) {
            // What a crash right now would leave: every later item marked as
            // not reached. The placeholders live in the checkpoint only.
            std::vector<CleanupFailure> withPlaceholders = failures;
            for (std::size_t later = i + 1; later < items.size(); ++later)
                withPlaceholders.push_back(failureRow(items[later].displayName, kStopped));
            CleanupRecord journal = record(recordID, plan, recovered, withPlaceholders, sortedByRawValue(categories));
            lock.unlock();
            callQuietly(checkpoint, journal);
            lock.lock();
        }
        if (failures.size() > failuresBefore) skippedPlanItemIDs.insert(item.id);
        report(i + 1 < items.size() ? std::optional(items[i + 1].category) : std::nullopt,
               static_cast<std::int64_t>(i + 1));
    }
    return {record(recordID, plan, recovered, failures, sortedByRawValue(categories))};
}

void FileSystemCleanupExecutor::requireAdmitted(const CleanupPlanItem& item, const std::string& url) const {
    // Rating and recovery first: a protected item is refused without any disk access.
    if (item.safety == SafetyLevel::protected_ || item.recovery != RecoveryMethod::trash ||
        !m_policy.contains(url, item.category) || !m_policy.containsWithoutSymlinkTraversal(url, item.category))
        throw TessikError::unsafePath();
}

std::optional<std::pair<std::string, PathEntry>> FileSystemCleanupExecutor::trashAndLocate(const std::string& url) {
    const auto landed = m_trash.trashItem(url, isExternal() ? std::optional(m_root) : std::nullopt);
    if (!landed) return std::nullopt;
    const std::string trashed = PathRules::standardize(*landed);
    try {
        return std::pair(trashed, pathEntry(trashed));
    } catch (const PosixError&) {
        return std::nullopt;
    }
}

RecoveryItem FileSystemCleanupExecutor::moveItem(const CleanupPlanItem& item, const CleanupPlan& plan,
                                                 const std::stop_token& stop) {
    const std::string url = PathRules::standardize(item.path);
    requireAdmitted(item, url);
    if (!statNoFollow(url)) throw TessikError::unavailable(kMissing);
    int error = 0;
    const auto status = statNoFollow(url, &error);
    if (!status) throw PosixError(error ? error : EIO, url);
    if (status->type == FileType::symbolicLink) throw TessikError::unsafePath();
    if (!isAccessible(url, false, true, false) || !isDeletableFile(url)) throw TessikError::unavailable(kNotAllowed);

    const FileSystemQuickStamp stamp = FileInspection::quickStamp(url);
    if (!item.fileSystemIdentity || item.fileSystemIdentity->fileID != stamp.identity.fileID)
        throw TessikError::unavailable(kNotApproved);
    validateExternalPlan(plan);

    const RecoveryVolumeContext context{m_root, std::nullopt, isExternal() ? plan.volumeID : std::nullopt};
    const PathEntry root = rootEntry(context.matchedVolumeID);
    if (item.fileSystemIdentity->deviceID != stamp.identity.deviceID) {
        // Device numbers change when a volume is mounted again; the volume
        // was matched by its id, so the item's place on the root's device
        // is what counts.
        const bool remounted = context.matchedVolumeID && root.deviceID == stamp.identity.deviceID;
        if (!remounted) throw TessikError::unavailable(kNotApproved);
    }
    if (validatedEntry(url, context, root.deviceID).identity() != stamp.identity)
        throw TessikError::unavailable(kChangedWhileValidating);

    const FileMetrics measured = FileInspection::metrics(url, false, root.deviceID, stop);
    if (measured.identity != stamp.identity) throw TessikError::unavailable(kChangedWhileValidating);
    if (measured.allocatedSize != item.expectedSize) throw TessikError::unavailable(kChangedAfterScan);
    if (item.expectedModifiedAt && measured.newestModificationDate &&
        std::abs(measured.newestModificationDate->timeIntervalSince(*item.expectedModifiedAt)) >
            kModificationTolerance)
        throw TessikError::unavailable(kChangedAfterScan);

    // Once more right before the move.
    const PathEntry rootAgain = rootEntry(context.matchedVolumeID);
    const PathEntry entryAgain = validatedEntry(url, context, root.deviceID);
    if (rootAgain.identity() != root.identity() || entryAgain.identity() != stamp.identity)
        throw TessikError::unavailable(kChangedWhileValidating);
    if (!FileInspection::foldersUnchanged(measured, stop)) {
        throwIfStopped(stop);
        throw TessikError::unavailable(kChangedAfterScan);
    }

    const auto landed = trashAndLocate(url);
    if (!landed) throw TessikError::unavailable(kNotConfirmed);
    const auto& [trashed, trashEntry] = *landed;

    if (trashEntry.identity() == stamp.identity && !trashEntry.isSymbolicLink()) {
        RecoveryItem row;
        row.id = Uuid::random();
        row.displayName = item.displayName;
        row.originalPath = item.path;
        row.recoveryPath = trashed;
        row.size = measured.allocatedSize;
        row.itemCount = measured.itemCount;
        row.fileSystemIdentity = stamp.identity;
        row.trashArrivalTime = arrivalTime(trashed);
        return row;
    }

    // Something took the item's place between the checks and the move, and
    // that is what went to the Trash: put it back without replacing anything.
    if (renameExclusively(trashed, url) == 0) {
        removeTrashRecord(trashed);
        throw SubstitutedMove{std::nullopt, kPutBack};
    }
    std::optional<FileMetrics> found;
    try {
        found = FileInspection::metrics(trashed, false, std::nullopt);
    } catch (const std::exception&) {
    }
    RecoveryItem row;
    row.id = Uuid::random();
    row.displayName = item.displayName;
    row.originalPath = item.path;
    row.recoveryPath = trashed;
    row.size = found ? found->allocatedSize : 0;
    row.itemCount = found ? found->itemCount : 1;
    row.fileSystemIdentity = trashEntry.identity();
    row.trashArrivalTime = arrivalTime(trashed);
    row.wasSubstituted = true;
    throw SubstitutedMove{std::move(row), kLeftInTrash};
}

}  // namespace dravik
