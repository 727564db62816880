#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "cleanup/CleanupPathChecks.h"
#include "cleanup/PathEntry.h"
#include "cleanup/RecoveryVolumeContext.h"
#include "cleanup/RestoreExecution.h"
#include "core/CleanupRecord.h"

namespace dravik {

// Moves the recorded items of a cleanup back from the Trash to their
// original places, never replacing anything there; a carrier of old build
// copies is merged back into its build folder under Cargo's locks.
//
// Threads: not safe on its own. FileSystemCleanupExecutor calls it under its
// mutex, whose lock it hands in; the restorer releases that lock only while
// the checkpoint runs and holds it again on return. It keeps no state
// between calls.
class CleanupRestorer {
public:
    // Given the values reached so far after every item that came back; the
    // caller journals them. Every id in `restoredItemIDs` is back at its
    // original path by then.
    using Checkpoint = std::function<void(const RestoreExecution&)>;

    // Non-owning: the checks outlive the restorer.
    explicit CleanupRestorer(const CleanupPathChecks& checks) : m_checks(checks) {}

    // FileSystemCleanupExecutor::restore, with the executor's `lock` held.
    RestoreExecution restore(const CleanupRecord& record, const Checkpoint& checkpoint, const std::stop_token& stop,
                             std::unique_lock<std::mutex>& lock);

private:
    struct RestoredItem;

    RestoredItem restoreItem(const RecoveryItem& item, const RecoveryVolumeContext& context,
                             const std::stop_token& stop);
    // The folder `destination` goes into, validated like an item; the root's
    // entry when that folder is the root.
    PathEntry destinationParentEntry(const std::string& destination, const RecoveryVolumeContext& context,
                                     const PathEntry& rootEntry) const;
    static void moveBackExclusively(const std::string& from, const std::string& to);

    const CleanupPathChecks& m_checks;
};

}  // namespace dravik
