// The cleanup-type task slot, its journal and its progress.

#include "model/CleanupSlot.h"

#include "cleanup/ErrorDescription.h"
#include "core/TessikError.h"

namespace dravik {

namespace {

// Writes `journal` through the store-write queue and waits for it; the
// failure's description, or nothing.
std::optional<std::string> journalSaved(const std::shared_ptr<HistoryStore>& store,
                                        const std::shared_ptr<SerialExecutor>& writes, const CleanupJournal& journal) {
    // The caller blocks in get() until the write is done, which is what allows the lambda to
    // capture the store and the journal by reference.
    return writes
        ->submit([&store, &journal]() -> std::optional<std::string> {
            // A failed save comes back as text instead of an exception, so each caller decides
            // whether it stops the work or is merely reported.
            try {
                store->saveJournal(journal);
                return std::nullopt;
            } catch (const std::exception& error) {
                return localizedDescription(error);
            }
        })
        .get();
}

}  // namespace

CleanupSlot::CleanupSlot(const ModelEnvironment& environment, WorkingVolume& volume, ModelNavigation& navigation,
                         ModelActivity& activity)
    : m_env(environment),
      m_volume(volume),
      m_navigation(navigation),
      m_activity(activity),
      m_steps(environment.mainExecutor, environment.tasks) {}

// Reaches the task currently held; one that storeTask() released earlier is not cancelled here.
CleanupSlot::~CleanupSlot() { m_task.cancel(); }

// The returned number identifies the new task and has to be handed to ending() and endedCheck().
// Advancing it takes the fields away from the previous task: once 8 is current, the end of task 7
// is ignored.
std::uint64_t CleanupSlot::beginTask(bool forMaintain) {
    m_isMaintain = forMaintain;
    return m_generation.advance();
}

void CleanupSlot::storeTask(BackgroundTask task) {
    // The task stored before is released, not cancelled: it still finishes
    // its own receipt, and its generation no longer owns the fields.
    m_task.release();
    m_task = std::move(task);
}

void CleanupSlot::taskEnded(std::uint64_t generation) {
    if (generation != m_generation.value()) return;
    m_task.release();  // its body has handed over everything; nothing to cancel
    m_isMaintain = false;
    const CleanupActivity activity = m_activity.cleanupActivity().value();
    // Only these three activities are reset, together with their progress. Any other activity is
    // left as it stands.
    if (activity == CleanupActivity::executing || activity == CleanupActivity::restoring ||
        activity == CleanupActivity::purging) {
        m_activity.setCleanupActivity(CleanupActivity::idle);
        m_activity.setCleanupProgress(std::nullopt);
    }
}

// The returned function may run after the slot is gone. It therefore holds its own handle to the
// disk map session and ends the change in either case, and looks at the lifetime before it touches
// the slot.
std::function<void()> CleanupSlot::ending(const Uuid& mapChange, std::uint64_t generation) {
    return [alive = m_steps.lifetime(), this, session = m_env.diskMapSession, mapChange, generation] {
        session->endChange(mapChange);
        if (!alive.ended()) taskEnded(generation);
    };
}

std::function<bool()> CleanupSlot::endedCheck(std::uint64_t generation) const {
    // Finished once taskEnded has run for this task, after its receipt was written.
    return [alive = m_steps.lifetime(), this, generation] {
        // The lifetime has to be tested first, because the other two tests read members of a slot
        // that may no longer exist. A newer generation also counts as finished, so a waiter isn't
        // held up by a later task.
        return alive.ended() || m_generation.value() != generation || m_task.isEmpty();
    };
}

// Leaves a task the person started running, since the flag describes the task that currently owns
// the slot.
void CleanupSlot::cancelMaintainTask() {
    if (m_isMaintain) m_task.cancel();
}

// --- Progress ---------------------------------------------------------------------------

std::function<void(const CleanupProgressState&)> CleanupSlot::progress() {
    return m_steps.toMain(m_volume.generation(), [this](const CleanupProgressState& state) { receive(state); });
}

void CleanupSlot::receive(const CleanupProgressState& progress) {
    m_activity.setCleanupProgress(progress);
    VolumeSession::Bookkeeping& session = m_volume.session().bookkeeping();
    // Progress is published for every report, but spoken only when the category changes. Reports
    // of A, A, none, A, B give two announcements, because a report without a category doesn't
    // clear the last one.
    if (!progress.currentCategory || progress.currentCategory == session.lastAnnouncedCleanupCategory) return;
    session.lastAnnouncedCleanupCategory = progress.currentCategory;
    m_env.announcer->announce("Checking " + std::string(displayTitle(*progress.currentCategory)) + ", " +
                                  std::to_string(progress.completedPlanItems) + " of " +
                                  std::to_string(progress.totalPlanItems) + " approved groups checked.",
                              AnnouncementPriority::medium);
}

// --- The journal ----------------------------------------------------------------------------

CleanupSlot::Checkpoint CleanupSlot::cleanupJournal() {
    return [write = journalWriter()](const CleanupRecord& record) { write(CleanupJournal::cleanup(record)); };
}

// Unlike the ordinary checkpoint, a failed save throws here. The pending move must be on record
// before the item moves, so without that record the item stays in place.
FileSystemCleanupExecutor::WriteAhead CleanupSlot::cleanupWriteAhead() {
    return [store = m_env.historyStore, writes = m_env.storeWrites](const CleanupRecord& record,
                                                                    const PendingTrashMove& pending) {
        if (auto failure = journalSaved(store, writes, CleanupJournal::cleanup(record, pending)))
            throw TessikError::unavailable("Dravik couldn\u2019t save its progress before moving this item (" +
                                           *failure + "), so it stayed where it is.");
    };
}

FileSystemCleanupExecutor::RestoreCheckpoint CleanupSlot::restoreJournal(const Uuid& recordID) {
    // The clock is captured rather than a time, so each checkpoint carries the moment it was
    // written.
    return [write = journalWriter(), clock = m_env.clock, recordID](const RestoreExecution& progress) {
        write(CleanupJournal::restore(RestoreProgress{recordID, progress.restoredItemIDs, progress.unavailableItemIDs,
                                                      progress.failures, clock->now()}));
    };
}

// The writer saves on the calling thread's time and doesn't throw for a failed save, so the work
// goes on. The failure is passed to the main thread, unless the slot has ended by then.
std::function<void(const CleanupJournal&)> CleanupSlot::journalWriter() {
    return [alive = m_steps.lifetime(), store = m_env.historyStore, writes = m_env.storeWrites,
            notSaved = m_steps.toMain([this](const std::string& failure) { journalNotSaved(failure); })](
               const CleanupJournal& journal) {
        std::optional<std::string> failure = journalSaved(store, writes, journal);
        if (!failure || alive.ended()) return;
        notSaved(std::move(*failure));
    };
}

void CleanupSlot::journalNotSaved(const std::string& description) {
    // A store that keeps failing would otherwise repeat the notice at each checkpoint.
    if (m_journalFailureShown) return;
    m_journalFailureShown = true;
    m_navigation.setNotice("Dravik couldn\u2019t save progress as it went (" + description +
                           "). Let it finish before quitting, or check the Trash for what moved.");
}

}  // namespace dravik
