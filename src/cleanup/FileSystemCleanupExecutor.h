#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleanup/CleanupExecution.h"
#include "cleanup/PathEntry.h"
#include "cleanup/PermanentRemovalExecution.h"
#include "cleanup/RecoveryVolumeContext.h"
#include "cleanup/RestoreExecution.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/FileMetrics.h"
#include "core/FileSystemScanScope.h"
#include "core/SafePathPolicy.h"
#include "platform/Clock.h"
#include "platform/TrashService.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// Changes the disk on behalf of reviewed cleanups, for one volume: its root
// is the person's home folder (scope `home`, the startup volume) or a
// volume's mount folder (scope `volume`, "external" below). It never trusts
// a path string: before anything moves, the item is proved to be the one
// that was approved, on the expected volume, with no link or other mounted
// volume on the way, and the proof is repeated right before the move.
//
// Calls may come from any thread. Disk work is serialised by the executor's
// own mutex, which is never held while a callback runs, so a callback may
// take its time (or call into the executor's checks). The application model
// runs one cleanup-type activity at a time.
class FileSystemCleanupExecutor {
public:
    // Awaited once before the first item and once after every item.
    using Progress = std::function<void(const CleanupProgressState&)>;
    // Asked once per item before any check; a text refuses the item and
    // becomes its reason. An empty function authorises every item.
    using Authorize = std::function<std::optional<std::string>(const CleanupPlanItem&)>;
    // Given a record after every item that added a recovery row; the caller
    // writes it as the journal.
    using Checkpoint = std::function<void(const CleanupRecord&)>;
    // Given the values reached so far after every item that came back; the
    // caller journals them. Every id in `restoredItemIDs` is back at its
    // original path by then.
    using RestoreCheckpoint = std::function<void(const RestoreExecution&)>;
    // Asked before every item of a permanent removal, on the thread that
    // called permanentlyRemove; false stops the removal there. It must read
    // a thread-safe copy of the caller's state and never wait for the main
    // thread. An empty function approves every item.
    using RemovalAuthorize = std::function<bool()>;

    // Non-owning: the Trash, the volume provider and the clock outlive the
    // executor. Touches nothing on disk.
    FileSystemCleanupExecutor(std::string_view homeURL, FileSystemScanScope scope,
                              TrashService& trash = TrashService::system(),
                              const VolumeInfoProvider& volumes = VolumeInfoProvider::system(),
                              const Clock& clock = Clock::system());
    FileSystemCleanupExecutor(const FileSystemCleanupExecutor&) = delete;
    FileSystemCleanupExecutor& operator=(const FileSystemCleanupExecutor&) = delete;

    const SafePathPolicy& policy() const { return m_policy; }

    // Moves the plan's items to the Trash one after another and returns the
    // receipt (under `recordID`). Never throws: every problem becomes a
    // failure row. A stop request is honoured before each item: the item in
    // progress finishes, every later one is refused with the cancellation
    // reason and still reported. A callback that throws never ends the run
    // (items already in the Trash must reach the receipt); an `authorize`
    // that throws refuses its item with the error's text.
    CleanupExecution execute(const CleanupPlan& plan, const Uuid& recordID, const Progress& progress,
                             const Authorize& authorize = {}, const Checkpoint& checkpoint = {},
                             std::stop_token stop = {});

    // Moves the recorded items of `record` back from the Trash to their
    // original places, one after another, never replacing anything there;
    // a carrier of old build copies is merged back into its build folder
    // under Cargo's locks. Never throws: every problem becomes a failure row
    // and the copy stays in the Trash. A stop request is honoured before
    // each item (the result then says `stopped`). A checkpoint that throws
    // does not end the restore.
    RestoreExecution restore(const CleanupRecord& record, const RestoreCheckpoint& checkpoint = {},
                             std::stop_token stop = {});

    // Deletes for good the recorded items of `record` that are still
    // exactly the copies this cleanup put in the Trash. Never throws. Before
    // each item `authorize` is asked and the stop token read; a no (or an
    // `authorize` that throws) or a stop ends the removal with `stopped`,
    // leaving that item and the rest untouched. An item whose deletion has
    // begun is finished and accounted.
    PermanentRemovalExecution permanentlyRemove(const CleanupRecord& record, const RemovalAuthorize& authorize = {},
                                                std::stop_token stop = {});

    // --- Volume and path checks, shared by moving, restoring and removing.
    // They keep no state and change nothing on disk, except
    // renameExclusively. Errors: TessikError, PosixError (errno and path),
    // CancellationError.

    bool isExternal() const { return m_policy.scope().isVolume(); }

    // The id of the volume at the root ("/" for the startup volume); an
    // external volume without identity gets "home-volume:<root>".
    std::string currentVolumeID() const;
    // Nothing for the startup volume; for an external one the plan must name
    // this volume and its current mount location.
    void validateExternalPlan(const CleanupPlan& plan) const;
    // The context for restoring or removing the items of `record`.
    RecoveryVolumeContext recoveryContext(const CleanupRecord* record) const;
    // The root, which must be a real folder; with `volumeID`, the connected
    // volume must still be that one.
    PathEntry rootEntry(const std::optional<std::string>& volumeID) const;
    // Walks from the root (or "/" on the startup volume for a path outside
    // the home folder) to `url`, every component a non-link on
    // `rootDeviceID`; the entry of `url`.
    PathEntry validatedEntry(const std::string& url, const RecoveryVolumeContext& context,
                             std::uint64_t rootDeviceID) const;

    // `url` moved from below `from` to the same place below `to`.
    static std::string rebased(const std::string& url, const std::string& from, const std::string& to);
    // lstat of the path.
    static PathEntry pathEntry(const std::string& url);
    // Nothing inside `url` (links skipped) lies on another device.
    static void treeStaysOnDevice(const std::string& url, std::uint64_t deviceID, std::stop_token stop = {});
    // Strictly inside, component by component, after standardizing both.
    static bool isDescendant(const std::string& url, const std::string& ancestor);
    // When the item at `url` arrived in the Trash (seconds since 1970).
    static std::optional<double> arrivalTime(const std::string& url);
    // Renames without ever replacing `to`: 0, or the errno (EEXIST when
    // something is there, on every file system).
    static int renameExclusively(const std::string& from, const std::string& to);
    // lstat succeeds (true) or finds nothing (false); any other failure throws.
    static bool pathExists(const std::string& url);
    // Throws when anything is at `url`.
    static void requireMissing(const std::string& url);

private:
    // Thrown inside one item's work when the Trash received something other
    // than the approved item.
    struct SubstitutedMove {
        std::optional<RecoveryItem> recovered;
        std::string reason;
    };

    struct OldCopiesMove {
        RecoveryItem recovered;
        std::optional<std::string> note;
    };

    // A recovery row's two paths, checked and rebased onto today's root,
    // and the Trash folder that holds the copy.
    struct RecoveryPaths {
        std::string original;
        std::string recovery;
        std::string trashRoot;
    };
    struct RestoredItem;

    RecoveryPaths recoveryPaths(const RecoveryItem& item, const RecoveryVolumeContext& context,
                                bool originalWithoutLinks) const;
    // The copy found in the Trash is the recorded one: same file number, and
    // the recorded device or, for a volume matched by its id, the root's.
    static bool isRecordedCopy(const PathEntry& copy, const FileSystemIdentity& recorded,
                               const RecoveryVolumeContext& context, const PathEntry& root);
    // Measures the copy; its identity must be `expected` (else `otherCopy`)
    // and its size the recorded one, if need be with packages skipped (else
    // `changed`). The first measurement.
    static FileMetrics measuredCopy(const std::string& recovery, const FileSystemIdentity& expected,
                                    std::int64_t recordedSize, const char* otherCopy, const char* changed,
                                    const std::stop_token& stop);
    // The same, and then nothing inside the copy may lie on another device
    // than the root's (treeStaysOnDevice).
    static FileMetrics measuredCopy(const std::string& recovery, const FileSystemIdentity& expected,
                                    std::int64_t recordedSize, const char* otherCopy, const char* changed,
                                    std::uint64_t rootDeviceID, const std::stop_token& stop);

    RestoredItem restoreItem(const RecoveryItem& item, const RecoveryVolumeContext& context,
                             const std::stop_token& stop);
    PathEntry destinationParentEntry(const std::string& destination, const RecoveryVolumeContext& context,
                                     const PathEntry& rootEntry) const;
    static void moveBackExclusively(const std::string& from, const std::string& to);

    PermanentRemovalExecution permanentlyRemove(const std::vector<RecoveryItem>& recoveryItems,
                                                const RecoveryVolumeContext& context, std::optional<Date> recordedAt,
                                                const RemovalAuthorize& authorize, const std::stop_token& stop,
                                                std::unique_lock<std::mutex>& lock);
    // Checks and deletes one copy, adding what became of it to `result`;
    // throws when the copy is left alone.
    void permanentlyRemove(const RecoveryItem& item, const RecoveryVolumeContext& context,
                           std::optional<Date> recordedAt, PermanentRemovalExecution& result,
                           const std::stop_token& stop);
    static PermanentRemovalExecution refusedPermanentRemoval(const std::vector<RecoveryItem>& recoveryItems,
                                                             const std::exception& error);
    static bool arrivedWithThisCleanup(const RecoveryItem& item, const std::string& url,
                                       std::optional<Date> recordedAt);

    RecoveryItem moveItem(const CleanupPlanItem& item, const CleanupPlan& plan, const std::stop_token& stop);
    OldCopiesMove moveOldCopies(const CleanupPlanItem& item, const CandidateSelection& selection,
                                const std::string& url, const CleanupPlan& plan, const std::stop_token& stop);
    // Item and policy admit the path (check before any disk access).
    void requireAdmitted(const CleanupPlanItem& item, const std::string& url) const;
    // Moves `url` to the Trash; the resulting path (standardized) and its entry.
    std::optional<std::pair<std::string, PathEntry>> trashAndLocate(const std::string& url);
    CleanupRecord record(const Uuid& id, const CleanupPlan& plan, const std::vector<RecoveryItem>& recovered,
                         const std::vector<CleanupFailure>& failures, const std::vector<ScanCategory>& categories) const;

    SafePathPolicy m_policy;
    std::string m_root;  // m_policy's homeURL, standardized
    TrashService& m_trash;
    const VolumeInfoProvider& m_volumes;
    const Clock& m_clock;
    std::mutex m_mutex;  // held during disk work, never across a callback
};

}  // namespace dravik
