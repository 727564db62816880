#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cleanup/CleanupJournal.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/CleanupRecord.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// The one slot every cleanup-type task runs in (a cleanup, a restore,
// deleting for good, Maintain Mode's execution and final removal), with
// the journal those tasks write as they go and the progress they report.
//
// Threads and ownership:
// - The slot, its generation and its end run on the main thread. A new task
//   releases the one stored before (it still finishes its own receipt, but
//   its generation no longer owns the activity); ending a task of an older
//   generation changes nothing.
// - The journal writers and the write-ahead are called on the task's own
//   thread: each checkpoint goes through the environment's store-write queue
//   and is waited for there, so the receipts file and the journal land in
//   the order they were issued. A journal that cannot be saved is said once
//   per run of the application.
// - Progress comes back through the main executor and is dropped once the
//   volume's services changed since the task began.
class CleanupSlot {
public:
    using Checkpoint = std::function<void(const CleanupRecord&)>;

    CleanupSlot(const ModelEnvironment& environment, WorkingVolume& volume, ModelNavigation& navigation,
                ModelActivity& activity);
    ~CleanupSlot();
    CleanupSlot(const CleanupSlot&) = delete;
    CleanupSlot& operator=(const CleanupSlot&) = delete;

    std::uint64_t cleanupTaskGeneration() const { return m_generation.value(); }
    // The generation of the next task, taken before it starts; `forMaintain`
    // marks it as Maintain Mode's.
    std::uint64_t beginTask(bool forMaintain);
    // Stores the task; it ends through the function ending() gave it.
    void storeTask(BackgroundTask task);
    // The task of `generation` has handed over everything: it leaves the
    // slot, and the running activity ends.
    void taskEnded(std::uint64_t generation);
    // What a task calls when it is over, on every path: the map's change
    // window closes, then the task of `generation` ends (while the model lives).
    std::function<void()> ending(const Uuid& mapChange, std::uint64_t generation);
    bool hasTask() const { return !m_task.isEmpty(); }
    // Whether the task of `generation` is over (or the model gone); asked on the main thread.
    std::function<bool()> endedCheck(std::uint64_t generation) const;
    // Asks the stored task to stop before its next item.
    void cancel() { m_task.cancel(); }
    void cancelMaintainTask();
    // The person asked a running permanent removal to stop.
    bool purgeStoppedByUser() const { return m_purgeStoppedByUser; }
    void setPurgeStoppedByUser(bool stopped) { m_purgeStoppedByUser = stopped; }

    // The progress hand-back of a task starting now: its reports are
    // published and spoken once per category.
    std::function<void(const CleanupProgressState&)> progress();
    // Writes each checkpoint of a cleanup as the journal before it returns.
    Checkpoint cleanupJournal();
    // Writes the journal naming the item about to move and waits for it; a
    // failure is thrown, so the item does not move.
    FileSystemCleanupExecutor::WriteAhead cleanupWriteAhead();
    // Writes each checkpoint of a restore of `recordID` as the journal.
    FileSystemCleanupExecutor::RestoreCheckpoint restoreJournal(const Uuid& recordID);

private:
    // Writes a journal through the store-write queue and waits for it; a
    // failure is said once.
    std::function<void(const CleanupJournal&)> journalWriter();
    void receive(const CleanupProgressState& progress);
    void journalNotSaved(const std::string& description);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
    Generation m_generation;
    bool m_isMaintain = false;
    bool m_purgeStoppedByUser = false;
    // Becomes true the first time a checkpoint cannot be saved and is never reset.
    bool m_journalFailureShown = false;
    BackgroundSteps m_steps;
    BackgroundTask m_task;
};

}  // namespace dravik
