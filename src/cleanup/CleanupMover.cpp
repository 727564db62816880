/*
 * Works through an approved plan one item at a time and turns each into a recovery row, a failure
 * row or both, from which the returned record is built. The loop in execute asks for permission,
 * then sends an item with a selection to moveOldCopies and any other to moveItem. Both hand over
 * to trashAndLocate, which has the journal written before the move. Problems with one item are
 * thrown and caught inside the loop, so the later items still get their turn. The rows gathered so
 * far are local to one call and feed every progress report, journal and receipt.
 */
#include "cleanup/CleanupMover.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "cleanup/CleanupMessages.h"
#include "cleanup/CleanupRunSteps.h"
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

using namespace CleanupMessages;
using FileInspection::PackageContents;

// How far the measured newest date may lie from the approved one.
constexpr double kModificationTolerance = 1.0;

// Draws a fresh id on each call, so a "not reached" placeholder and the real failure that later
// replaces it share no id.
CleanupFailure failureRow(const std::string& displayName, std::string reason) {
    return CleanupFailure{Uuid::random(), displayName, std::move(reason)};
}

// Adds with saturation, so huge sizes stop at the limit instead of overflowing; no rows give 0.
std::int64_t movedBytes(const std::vector<RecoveryItem>& rows) {
    std::int64_t sum = 0;
    for (const auto& row : rows) sum = saturatingAdd(sum, row.size);
    return sum;
}

// Counts what the rows contain, not the rows: two rows holding 10 and 5 items give 15, while the
// record's movedLocationCount is 2.
std::int64_t movedItems(const std::vector<RecoveryItem>& rows) {
    std::int64_t sum = 0;
    for (const auto& row : rows) sum = saturatingAdd(sum, row.itemCount);
    return sum;
}

// The set has already dropped duplicates; sorting by raw value makes the order in the record
// independent of how the enum itself compares.
std::vector<ScanCategory> sortedByRawValue(const std::set<ScanCategory>& categories) {
    std::vector<ScanCategory> sorted(categories.begin(), categories.end());
    std::sort(sorted.begin(), sorted.end(), [](ScanCategory a, ScanCategory b) { return rawValue(a) < rawValue(b); });
    return sorted;
}

}  // namespace

// Builds a full record from whatever rows are passed in, so the same code serves the journal, the
// checkpoint and the final receipt. The times are read on every call, so each of them carries the
// moment it was built.
CleanupRecord CleanupMover::record(const Uuid& id, const CleanupPlan& plan, const std::vector<RecoveryItem>& recovered,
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
    // Decided by the recovery rows alone: 1 moved item and 3 failures is still available, while 0
    // moved is unavailable.
    r.recoveryState = recovered.empty() ? RecoveryState::unavailable : RecoveryState::available;
    r.movedLocationCount = static_cast<std::int64_t>(recovered.size());
    r.completedClock = ContinuousClockReading::now(m_clock);
    return r;
}

CleanupExecution CleanupMover::execute(const CleanupPlan& plan, const Uuid& recordID, const Progress& progress,
                                       const Authorize& authorize, const Checkpoint& checkpoint,
                                       const std::stop_token& stop, std::unique_lock<std::mutex>& lock,
                                       const WriteAhead& writeAhead) {
    const auto& items = plan.items;
    const auto total = static_cast<std::int64_t>(items.size());

    // A plan that does not fit the volume is refused as a whole, every item with the same reason.
    // The same check is repeated for each item later, because a volume can go away during the run.
    try {
        m_checks.validateExternalPlan(plan);
    } catch (const std::exception& error) {
        const std::string reason = localizedDescription(error);
        std::vector<CleanupFailure> failures;
        for (const auto& item : items) failures.push_back(failureRow(item.displayName, reason));
        // Reports the run as finished in one step: a plan of 4 items shows 4 of 4 completed and 4
        // skipped.
        CleanupProgressState state;
        state.completedPlanItems = total;
        state.totalPlanItems = total;
        state.skippedCount = static_cast<std::int64_t>(failures.size());
        reportUnlocked(lock, progress, state);
        CleanupRecord refused = record(recordID, plan, {}, failures, {});
        // No item was worked on, so the clock reading that record() filled in is dropped.
        refused.completedClock.reset();
        return {std::move(refused)};
    }

    std::vector<RecoveryItem> recovered;
    std::vector<CleanupFailure> failures;
    std::set<ScanCategory> categories;
    std::set<Uuid> skippedPlanItemIDs;
    std::int64_t totalBytes = 0;
    for (const auto& item : items) totalBytes = saturatingAdd(totalBytes, item.expectedSize);

    // Captures by reference, so each report shows the rows as they stand at that moment. An item
    // can count as moved and skipped at once: old copies moved with a note add a recovery row and
    // a failure row.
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
        reportUnlocked(lock, progress, state);
    };

    // front() on an empty list is undefined, so emptiness is tested first. An empty plan still
    // gets this one report before the early return.
    report(items.empty() ? std::nullopt : std::optional(items.front().category), 0);
    if (items.empty()) return {record(recordID, plan, {}, {}, {})};

    // A moved item the journal still names as about to move.
    bool markPending = false;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const CleanupPlanItem& item = items[i];
        // Comparing the counts afterwards tells whether this item added a row, whichever branch or
        // catch below added it.
        const std::size_t rowsBefore = recovered.size();
        const std::size_t failuresBefore = failures.size();

        std::optional<std::string> refusal;
        // A stop does not leave the loop: every remaining item gets its own cancelled row, so the
        // receipt accounts for the whole plan.
        if (stop.stop_requested()) {
            refusal = kMoveCancelled;
        } else if (authorize) {
            // An `authorize` that throws refuses its item with the error's text.
            refusal = callUnlocked(
                lock, [&] { return authorize(item); },
                [] { return std::optional<std::string>(currentExceptionDescription()); });
        }

        // This id is given to the recovery row of a confirmed move, so the journal and the receipt
        // name the item by the same id.
        PendingTrashMove pending;
        pending.row.id = Uuid::random();
        pending.row.displayName = item.displayName;
        pending.failureID = Uuid::random();
        pending.category = item.category;
        // What a crash during the move would leave: the record so far, this
        // item as the one about to move, standing as not reached until the
        // journal finds it in the Trash, and every later item not reached.
        Ahead ahead;
        // Stays empty without a writer, which is how the move methods know not to write ahead. It
        // refers to variables of this iteration and must not be kept beyond it.
        if (writeAhead) ahead = [&](const PendingTrashMove& about) {
            // Works on a copy, so placeholders stay out of the real failures. With 5 items, the
            // first failed and the second about to move, the copy holds 1 + 1 + 3 = 5 rows.
            std::vector<CleanupFailure> withPlaceholders = failures;
            withPlaceholders.push_back(CleanupFailure{about.failureID, item.displayName, kMoveNotReached});
            for (std::size_t later = i + 1; later < items.size(); ++later)
                withPlaceholders.push_back(failureRow(items[later].displayName, kMoveNotReached));
            const CleanupRecord journal =
                record(recordID, plan, recovered, withPlaceholders, sortedByRawValue(categories));
            // The guard takes the lock again even when the writer throws, so the catches below run
            // with it held, as the rest of execute expects.
            lock.unlock();
            struct Relock {
                std::unique_lock<std::mutex>& lock;
                ~Relock() { lock.lock(); }
            } relock{lock};
            // If this throws, markPending keeps its value, and an earlier item still waiting for
            // its mark gets it from a later write.
            writeAhead(journal, about);
            markPending = false;  // written with every earlier item marked
        };

        if (refusal) {
            failures.push_back(failureRow(item.displayName, *refusal));
        } else {
            // The catches go from narrow to wide: a substitute may bring a recovery row along, a
            // stop gets the fixed cancelled text, and anything else is described by its own error.
            try {
                if (item.selection) {
                    OldCopiesMove moved = moveOldCopies(item, *item.selection, PathRules::standardize(item.path),
                                                        plan, stop, pending, ahead);
                    recovered.push_back(std::move(moved.recovered));
                    categories.insert(item.category);
                    if (moved.note) failures.push_back(failureRow("Some of " + item.displayName, *moved.note));
                } else {
                    recovered.push_back(moveItem(item, plan, stop, pending, ahead));
                    categories.insert(item.category);
                }
            } catch (const SubstitutedMove& substituted) {
                // Empty when the substitute was put back; then nothing of it is in the Trash and
                // the failure row alone tells of it.
                if (substituted.recovered) recovered.push_back(*substituted.recovered);
                failures.push_back(failureRow(item.displayName, substituted.reason));
            } catch (const CancellationError&) {
                failures.push_back(failureRow(item.displayName, kMoveCancelled));
            } catch (...) {
                // Any failure of one item becomes its row; the run goes on.
                failures.push_back(failureRow(item.displayName, currentExceptionDescription()));
            }
        }

        // An item that only failed writes nothing here. Since markPending is set only inside this
        // test, the checkpoint call after the loop is sure to have a function to call.
        if (recovered.size() > rowsBefore && checkpoint) {
            // recoveryRow gives each row a random id, replaced by the pending one only after a
            // confirmed move. Equal ids therefore mean the journal already names this row.
            if (ahead && recovered.back().id == pending.row.id) {
                markPending = true;  // the next journal write marks it
            } else {
                // What a crash right now would leave: every later item marked
                // as not reached. The placeholders live in the checkpoint only.
                std::vector<CleanupFailure> withPlaceholders = failures;
                for (std::size_t later = i + 1; later < items.size(); ++later)
                    withPlaceholders.push_back(failureRow(items[later].displayName, kMoveNotReached));
                const CleanupRecord journal =
                    record(recordID, plan, recovered, withPlaceholders, sortedByRawValue(categories));
                reportUnlocked(lock, checkpoint, journal);
                markPending = false;
            }
        }
        if (failures.size() > failuresBefore) skippedPlanItemIDs.insert(item.id);
        // Names the category of the next item, because the current one is done; after the last
        // item there is none.
        report(i + 1 < items.size() ? std::optional(items[i + 1].category) : std::nullopt,
               static_cast<std::int64_t>(i + 1));
    }
    CleanupRecord receipt = record(recordID, plan, recovered, failures, sortedByRawValue(categories));
    // Covers the last item, and also a moved item followed only by refused ones, which write
    // nothing ahead that could mark it.
    if (markPending) reportUnlocked(lock, checkpoint, receipt);
    return {std::move(receipt)};
}

void CleanupMover::requireAdmitted(const CleanupPlanItem& item, const std::string& url) const {
    // Rating and recovery first: a protected item is refused without any disk access.
    const SafePathPolicy& policy = m_checks.policy();
    if (item.safety == SafetyLevel::protected_ || item.recovery != RecoveryMethod::trash ||
        !policy.contains(url, item.category) || !policy.containsWithoutSymlinkTraversal(url, item.category))
        throw TessikError::unsafePath();
}

// The Trash service calls the intent with the planned landing place, which triggers the journal
// write. An empty result means the move could not be confirmed, not that the item stayed where it
// was.
std::optional<CleanupMover::Landing> CleanupMover::trashAndLocate(const std::string& url, PendingTrashMove& pending,
                                                                  const Ahead& ahead) {
    TrashService::Intent intent;
    if (ahead) intent = [&](const std::optional<std::string>& landing) {
        // When the landing place is not known in advance, the journal gets an empty recovery path.
        pending.row.recoveryPath = landing.value_or(std::string());
        ahead(pending);
    };
    const auto landed =
        m_trash.trashItemWithIntent(url, m_checks.isExternal() ? std::optional(m_checks.root()) : std::nullopt, intent);
    if (!landed) return std::nullopt;
    const std::string trashed = PathRules::standardize(*landed);
    try {
        return Landing{trashed, CleanupPathChecks::pathEntry(trashed)};
    } catch (const PosixError&) {
        return std::nullopt;  // reported as an unconfirmed move
    }
}

// The identity and arrival time come from the landing place, not from the original. The caller
// replaces the random id when the journal has already named the row.
RecoveryItem CleanupMover::recoveryRow(const std::string& displayName, const std::string& originalPath,
                                       const Landing& landing, std::int64_t size, std::int64_t itemCount) {
    RecoveryItem row;
    row.id = Uuid::random();
    row.displayName = displayName;
    row.originalPath = originalPath;
    row.recoveryPath = landing.path;
    row.size = size;
    row.itemCount = itemCount;
    row.fileSystemIdentity = landing.entry.identity();
    row.trashArrivalTime = CleanupPathChecks::arrivalTime(landing.path);
    return row;
}

// Goes from cheap to costly checks: admission, a first look, the volume, a full measurement, a
// second look, then the move. The identity in the first stamp is the anchor that every later look
// is compared with.
RecoveryItem CleanupMover::moveItem(const CleanupPlanItem& item, const CleanupPlan& plan, const std::stop_token& stop,
                                    PendingTrashMove& pending, const Ahead& ahead) {
    const std::string url = PathRules::standardize(item.path);
    requireAdmitted(item, url);
    if (!statNoFollow(url)) throw TessikError::unavailable(kItemMissing);
    int error = 0;
    // Looks again with the error code kept; EIO fills in when none was given, so the error thrown
    // does not carry 0.
    const auto status = statNoFollow(url, &error);
    if (!status) throw PosixError(error ? error : EIO, url);
    if (status->type == FileType::symbolicLink) throw TessikError::unsafePath();
    if (!CleanupPathChecks::mayTakeAway(url)) throw TessikError::unavailable(kMoveNotAllowed);

    const FileSystemQuickStamp stamp = FileInspection::quickStamp(url);
    // Compares only the file number, since the device number may rightly differ and is judged
    // further down. An item recorded without an identity is refused.
    if (!item.fileSystemIdentity || item.fileSystemIdentity->fileID != stamp.identity.fileID)
        throw TessikError::unavailable(kItemNotApproved);
    m_checks.validateExternalPlan(plan);

    // Only an external volume supplies an id here. On the home volume it stays empty, so a changed
    // device number cannot pass as a remount below.
    const RecoveryVolumeContext context{m_checks.root(), std::nullopt,
                                        m_checks.isExternal() ? plan.volumeID : std::nullopt};
    const PathEntry root = m_checks.rootEntry(context.matchedVolumeID);
    if (item.fileSystemIdentity->deviceID != stamp.identity.deviceID) {
        // Device numbers change when a volume is mounted again; the volume
        // was matched by its id, so the item's place on the root's device
        // is what counts.
        const bool remounted = context.matchedVolumeID && root.deviceID == stamp.identity.deviceID;
        // Approved on device 5, with item and root both on 7 now: accepted for a matched volume.
        // Item on 7 but root on 5: refused.
        if (!remounted) throw TessikError::unavailable(kItemNotApproved);
    }
    if (m_checks.validatedEntry(url, context, root.deviceID).identity() != stamp.identity)
        throw TessikError::unavailable(kItemChangedWhileValidating);

    // Walking a large folder takes time in which the path can come to name something else, so the
    // identity is compared again afterwards.
    const FileMetrics measured = FileInspection::metrics(url, PackageContents::measured, root.deviceID, stop);
    if (measured.identity != stamp.identity) throw TessikError::unavailable(kItemChangedWhileValidating);
    // The size must match exactly: 4096 approved and 8192 measured is refused.
    if (measured.allocatedSize != item.expectedSize) throw TessikError::unavailable(kItemChangedAfterScan);
    // Compared only when both dates are known. A difference of exactly 1.0 in either direction
    // passes, 1.5 is refused.
    if (item.expectedModifiedAt && measured.newestModificationDate &&
        std::abs(measured.newestModificationDate->timeIntervalSince(*item.expectedModifiedAt)) >
            kModificationTolerance)
        throw TessikError::unavailable(kItemChangedAfterScan);

    // Once more right before the move.
    const PathEntry rootAgain = m_checks.rootEntry(context.matchedVolumeID);
    const PathEntry entryAgain = m_checks.validatedEntry(url, context, root.deviceID);
    if (rootAgain.identity() != root.identity() || entryAgain.identity() != stamp.identity)
        throw TessikError::unavailable(kItemChangedWhileValidating);
    if (!FileInspection::foldersUnchanged(measured, stop)) {
        // Asked first, so that a requested stop is reported as cancelled and not as a changed
        // item.
        throwIfStopped(stop);
        throw TessikError::unavailable(kItemChangedAfterScan);
    }

    // Filled in before trashAndLocate, because the journal is written from inside that call and
    // would otherwise lack the origin, size and identity.
    pending.row.originalPath = item.path;
    pending.row.size = measured.allocatedSize;
    pending.row.itemCount = measured.itemCount;
    pending.row.fileSystemIdentity = stamp.identity;
    const std::optional<Landing> landed = trashAndLocate(url, pending, ahead);
    if (!landed) throw TessikError::unavailable(kTrashMoveNotConfirmed);
    // Only an item that arrives with the identity it had before the move counts as the approved
    // one and takes over the pending id.
    if (landed->entry.identity() == stamp.identity && !landed->entry.isSymbolicLink()) {
        RecoveryItem row = recoveryRow(item.displayName, item.path, *landed, measured.allocatedSize, measured.itemCount);
        row.id = pending.row.id;
        return row;
    }

    // Something took the item's place between the checks and the move, and
    // that is what went to the Trash: put it back without replacing anything.
    bool putBack = false;
    try {
        renameExclusive(landed->path, url);
        putBack = true;
    } catch (const std::system_error&) {
        // The place is taken again or cannot be written: it stays in the Trash.
    }
    if (putBack) {
        // The landing place is empty again after the rename, so its Trash record goes too.
        removeTrashRecord(landed->path);
        throw SubstitutedMove{std::nullopt, kSubstitutePutBack};
    }
    std::optional<FileMetrics> found;
    try {
        found = FileInspection::metrics(landed->path);
    } catch (const std::exception&) {
        // Recorded with no size: what it is cannot be told.
    }
    // Keeps its own random id, which makes execute write a checkpoint at once. Without a
    // measurement it counts as 1 item of 0 bytes.
    RecoveryItem row = recoveryRow(item.displayName, item.path, *landed, found ? found->allocatedSize : 0,
                                   found ? found->itemCount : 1);
    row.wasSubstituted = true;
    throw SubstitutedMove{std::move(row), kSubstituteLeftInTrash};
}

}  // namespace dravik
