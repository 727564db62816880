#pragma once

#include <cstdint>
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
#include "cleanup/RecoveryVolumeContext.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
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
