#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/CleanupExecution.h"
#include "cleanup/CleanupJournal.h"
#include "cleanup/CleanupPathChecks.h"
#include "cleanup/PathEntry.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "platform/Clock.h"
#include "platform/TrashService.h"

namespace dravik {

// Moves the items of a reviewed plan to the Trash and writes the receipt.
// Before an item moves it is proved to be the one that was approved, on the
// expected volume, with no link or other mounted volume on the way, and the
// proof is repeated right before the move.
//
// Threads: not safe on its own. FileSystemCleanupExecutor calls it under its
// mutex, whose lock it hands in; the mover releases that lock only while a
// callback runs and holds it again on return. It keeps no state between
// calls.
class CleanupMover {
public:
    // Awaited once before the first item and once after every item.
    using Progress = std::function<void(const CleanupProgressState&)>;
    // Asked once per item before any check; a text refuses the item and
    // becomes its reason. An empty function authorises every item.
    using Authorize = std::function<std::optional<std::string>(const CleanupPlanItem&)>;
    // Given a record after every item that added a recovery row; the caller
    // writes it as the journal.
    using Checkpoint = std::function<void(const CleanupRecord&)>;
    // Given, before an item is moved (before its Trash record is claimed),
    // the record so far with a placeholder row for it and the item as it
    // will be recorded; the caller writes both as the journal. What it
    // throws refuses the item with the error's text: an item is never moved
    // unless the journal names it.
    // With it, an item moved as named is marked moved by the next journal
    // write (the next item's, or one checkpoint after the last item) rather
    // than by a checkpoint of its own: each write is flushed to the disk, and
    // one flush per item is what the journal cost before it named items
    // ahead. Until marked, the named item is found in the Trash at the next
    // start. Rows the journal did not name (a substitute left in the Trash)
    // are checkpointed at once.
    using WriteAhead = std::function<void(const CleanupRecord&, const PendingTrashMove&)>;

    // Non-owning: the checks, the Trash and the clock outlive the mover.
    CleanupMover(const CleanupPathChecks& checks, TrashService& trash, const Clock& clock)
        : m_checks(checks), m_trash(trash), m_clock(clock) {}

    // FileSystemCleanupExecutor::execute, with the executor's `lock` held.
    CleanupExecution execute(const CleanupPlan& plan, const Uuid& recordID, const Progress& progress,
                             const Authorize& authorize, const Checkpoint& checkpoint, const std::stop_token& stop,
                             std::unique_lock<std::mutex>& lock, const WriteAhead& writeAhead = {});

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
    // Where an item landed in the Trash: the path (standardized) and its entry.
    struct Landing {
        std::string path;
        PathEntry entry;
    };

    // Writes `pending` as the journal's item about to move (with the lock
    // released); throws what the writer throws. Empty without a writer.
    using Ahead = std::function<void(const PendingTrashMove&)>;

    RecoveryItem moveItem(const CleanupPlanItem& item, const CleanupPlan& plan, const std::stop_token& stop,
                          PendingTrashMove& pending, const Ahead& ahead);
    OldCopiesMove moveOldCopies(const CleanupPlanItem& item, const CandidateSelection& selection,
                                const std::string& url, const CleanupPlan& plan, const std::stop_token& stop,
                                PendingTrashMove& pending, const Ahead& ahead);
    // Item and policy admit the path (checked before any disk access).
    void requireAdmitted(const CleanupPlanItem& item, const std::string& url) const;
    // Moves `url` to the Trash; nothing when the Trash names no place that
    // can be looked at.
    // `pending` learns where the item will land and is written ahead.
    std::optional<Landing> trashAndLocate(const std::string& url, PendingTrashMove& pending, const Ahead& ahead);
    // The receipt row of what came to `landing` from `originalPath`.
    static RecoveryItem recoveryRow(const std::string& displayName, const std::string& originalPath,
                                    const Landing& landing, std::int64_t size, std::int64_t itemCount);
    CleanupRecord record(const Uuid& id, const CleanupPlan& plan, const std::vector<RecoveryItem>& recovered,
                         const std::vector<CleanupFailure>& failures,
                         const std::vector<ScanCategory>& categories) const;

    const CleanupPathChecks& m_checks;
    TrashService& m_trash;
    const Clock& m_clock;
};

}  // namespace dravik
