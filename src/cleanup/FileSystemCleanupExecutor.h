#pragma once

#include <mutex>
#include <stop_token>
#include <string_view>

#include "cleanup/CleanupExecution.h"
#include "cleanup/CleanupMover.h"
#include "cleanup/CleanupPathChecks.h"
#include "cleanup/CleanupRemover.h"
#include "cleanup/CleanupRestorer.h"
#include "cleanup/PermanentRemovalExecution.h"
#include "cleanup/RestoreExecution.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/FileSystemScanScope.h"
#include "platform/Clock.h"
#include "platform/TrashService.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// Changes the disk on behalf of reviewed cleanups, for one volume: moving
// plan items to the Trash (CleanupMover), bringing them back
// (CleanupRestorer) and deleting them for good (CleanupRemover), all over
// the same volume and path checks (CleanupPathChecks).
//
// Threads: calls may come from any thread. The executor owns one mutex and
// holds it for the whole of each call, so two calls never work on the disk
// at once; it is released only while a caller's callback runs, so a
// callback may take its time (or read `checks()`). Callbacks run on the
// calling thread. The application model runs one cleanup-type activity at
// a time. The executor starts no thread of its own.
class FileSystemCleanupExecutor {
public:
    using Progress = CleanupMover::Progress;
    using Authorize = CleanupMover::Authorize;
    using Checkpoint = CleanupMover::Checkpoint;
    using WriteAhead = CleanupMover::WriteAhead;
    using RestoreCheckpoint = CleanupRestorer::Checkpoint;
    using RemovalAuthorize = CleanupRemover::Authorize;

    // Non-owning: the Trash, the volume provider and the clock outlive the
    // executor. Touches nothing on disk.
    FileSystemCleanupExecutor(std::string_view homeURL, FileSystemScanScope scope,
                              TrashService& trash = TrashService::system(),
                              const VolumeInfoProvider& volumes = VolumeInfoProvider::system(),
                              const Clock& clock = Clock::system());
    FileSystemCleanupExecutor(const FileSystemCleanupExecutor&) = delete;
    FileSystemCleanupExecutor& operator=(const FileSystemCleanupExecutor&) = delete;

    // The checks the three operations share; they keep no state.
    const CleanupPathChecks& checks() const { return m_checks; }

    // Moves the plan's items to the Trash one after another and returns the
    // receipt (under `recordID`). Never throws: every problem becomes a
    // failure row. A stop request is honoured before each item: the item in
    // progress finishes, every later one is refused with the cancellation
    // reason and still reported. A callback that throws never ends the run
    // (items already in the Trash must reach the receipt); an `authorize`
    // that throws refuses its item with the error's text.
    // With `writeAhead`, every item is named in the journal before it moves
    // (an item whose journal cannot be written stays where it is), and is
    // marked moved by the next journal write (CleanupMover::WriteAhead).
    CleanupExecution execute(const CleanupPlan& plan, const Uuid& recordID, const Progress& progress,
                             const Authorize& authorize = {}, const Checkpoint& checkpoint = {},
                             std::stop_token stop = {}, const WriteAhead& writeAhead = {});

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

private:
    const CleanupPathChecks m_checks;
    CleanupMover m_mover;
    CleanupRestorer m_restorer;
    CleanupRemover m_remover;
    std::mutex m_mutex;  // held during each call, never across a callback
};

}  // namespace dravik
