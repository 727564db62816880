// Running an approved cleanup: the checks before it starts, the run on the
// cleanup slot's thread with its journal, finishing on the main thread, and
// stopping it.
//
// Threads: the run's body calls the executor on its own thread. Progress and
// the journal failure notice are posted to the main thread without waiting.
// Each checkpoint is written through the store-write queue and waited for
// there, on the run's thread, before the executor goes on; the receipts file
// goes through the same queue, so writes land in the order they were issued.

#include <algorithm>
#include <thread>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/TessikError.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

constexpr const char* kNoLongerMatches =
    "This cleanup no longer matches a connected disk Dravik can write to. Reconnect it and scan again.";
constexpr const char* kQuitAppFirst = "Quit the app first, then uninstall it again. Nothing was moved.";

}  // namespace

// Must be called on the main thread. Tasks finish through work posted there, so merely blocking
// would wait for something that could not happen; turnMain lets that work run between checks.
// Returns true once finished, even if the deadline has passed by then, and false when time runs
// out first. The deadline is looked at between turns, so a long turn can overrun it.
bool TessikModel::PendingWork::waitRunningMain(const std::function<void()>& turnMain,
                                               std::chrono::steady_clock::time_point deadline) const {
    while (!isFinished()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        turnMain();
        // The second check avoids a needless pause when the turn just made finished the work.
        // Otherwise the millisecond of sleep keeps the loop from spinning.
        if (!isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A plan is tied to the snapshot it was built from: after a new scan the IDs differ and the old
// plan is refused, even on the same disk. A plan without a volume ID is held to the snapshot check
// alone.
bool TessikModel::planStillMatches(const CleanupPlan& plan) const {
    const StorageVolume& selected = m_selectedVolume.value();
    return selected.isConnected && selected.isWritable && plan.snapshotID == m_snapshot->id &&
           (!plan.volumeID || *plan.volumeID == selected.id);
}

// --- Starting ------------------------------------------------------------------------

void TessikModel::executeActivePlan(bool deleteForGoodAfter) {
    if (!m_activePlan.value()) return;
    if (m_cleanupActivity.value() != CleanupActivity::idle) return;
    // A copy, because setActivePlan(std::nullopt) below clears the stored plan while the run still
    // needs it.
    const CleanupPlan plan = *m_activePlan.value();
    // Remembers which plan's items are to be deleted for good once they are in the Trash.
    // finishCurrentCleanup compares it with the receipt's plan ID. Passing false clears a request
    // left from an earlier plan.
    m_pendingDeleteForGoodPlanID = deleteForGoodAfter ? std::optional(plan.id) : std::nullopt;

    if (!planStillMatches(plan) || !validateSelectedVolumeForWrite()) {
        setActivePlan(std::nullopt);
        m_errorMessage.set(kNoLongerMatches);
        return;
    }
    // Applies to plans that uninstall an app; for others there is no bundle ID and the check is
    // skipped. One running copy is enough to refuse, and the plan is dropped, so the user has to
    // start the uninstall again.
    if (auto bundleID = uninstalledBundleID(plan); bundleID && m_workspace->runningApplicationCount(*bundleID) > 0) {
        setActivePlan(std::nullopt);
        m_errorMessage.set(kQuitAppFirst);
        return;
    }
    setActivePlan(std::nullopt);
    // The shared pointer keeps this executor alive for the whole run, even if m_services is given
    // another one meanwhile.
    const std::shared_ptr<FileSystemCleanupExecutor> executor = m_services.executor;
    if (!executor) {
        m_errorMessage.set("Reconnect " + m_selectedVolume->name + " before cleaning it.");
        return;
    }

    // Two counters guard against late results. The service generation tells whether the storage
    // services are still those the run began with; the task generation tells whether this is still
    // the latest cleanup task. If the run starts at service generation 4 and the model has moved
    // on to 5, its progress is dropped and its receipt is still recorded, but the screen state is
    // left alone.
    const std::uint64_t serviceGeneration = m_storageServiceGeneration;
    m_cleanupActivity.set(CleanupActivity::executing);
    m_cleanupProgress.set(std::nullopt);
    m_lastAnnouncedCleanupCategory.reset();
    const std::uint64_t taskGeneration = ++m_cleanupTaskGeneration;
    m_cleanupTaskIsMaintain = false;

    // The map treats the volume as changing from before the first move until
    // finishing has recorded what moved.
    const Uuid change = m_diskMapSession->beginChange(m_selectedVolume->id);
    // Closes the change opened by beginChange and then releases the task. It holds the session
    // itself, so the change is ended even when the model is gone. Whoever receives this function
    // has to call it on each path, or the map would go on treating the volume as changing.
    auto ended = [weak = weak_from_this(), session = m_diskMapSession, change, taskGeneration] {
        session->endChange(change);
        if (auto model = weak.lock()) model->cleanupTaskEnded(taskGeneration);
    };

    // The body runs off the main thread, so it works on copies and shared pointers and reaches the
    // model only through posts to the main thread. The weak pointer lets the model be destroyed
    // during a run.
    BackgroundTask task = m_tasks.start([weak = weak_from_this(), main = m_mainExecutor, executor, plan,
                                         journal = cleanupJournal(), ahead = cleanupWriteAhead(), serviceGeneration,
                                         ended = std::move(ended)](std::stop_token stop) mutable {
        auto progress = [weak, main, serviceGeneration](const CleanupProgressState& state) {
            main->post([weak, state, serviceGeneration] {
                if (auto model = weak.lock()) model->receive(state, serviceGeneration);
            });
        };
        CleanupRecord record = executor->execute(plan, Uuid::random(), progress, {}, journal, stop, ahead).record;
        main->post([weak, record = std::move(record), serviceGeneration, ended = std::move(ended)]() mutable {
            if (auto model = weak.lock())
                model->finishCleanup(std::move(record), true, serviceGeneration, std::move(ended));
            else
                ended();
        });
    });
    storeCleanupTask(std::move(task));
}

void TessikModel::storeCleanupTask(BackgroundTask task) {
    // The task stored before is released, not cancelled: it still finishes
    // its own receipt, and its generation no longer owns the fields.
    m_cleanupTask.release();
    m_cleanupTask = std::move(task);
}

// --- Progress and checkpoints --------------------------------------------------------

void TessikModel::receive(const CleanupProgressState& progress, std::uint64_t serviceGeneration) {
    if (serviceGeneration != m_storageServiceGeneration) return;
    m_cleanupProgress.set(progress);
    // Reports without a category, or with the one last announced, update the progress but are not
    // spoken. Reports for A, A, B give two announcements, not three.
    if (!progress.currentCategory || progress.currentCategory == m_lastAnnouncedCleanupCategory) return;
    m_lastAnnouncedCleanupCategory = progress.currentCategory;
    m_announcer->announce("Checking " + std::string(displayTitle(*progress.currentCategory)) + ", " +
                              std::to_string(progress.completedPlanItems) + " of " +
                              std::to_string(progress.totalPlanItems) + " approved groups checked.",
                          AnnouncementPriority::medium);
}

// Checkpoints for the executor. A failed write here leads to a notice and the run goes on, unlike
// cleanupWriteAhead, where a failure keeps the item from moving.
TessikModel::CleanupCheckpoint TessikModel::cleanupJournal() {
    return [write = journalWriter()](const CleanupRecord& record) { write(CleanupJournal::cleanup(record)); };
}

namespace {

// Writes `journal` through the store-write queue and waits for it; the
// failure's description, or nothing.
std::optional<std::string> cleanupJournalSaved(const std::shared_ptr<HistoryStore>& store,
                                               const std::shared_ptr<SerialExecutor>& writes,
                                               const CleanupJournal& journal) {
    // Capturing by reference works because get() holds the caller until the job has run. For the
    // same reason this must not be called from the store-write queue itself: the job would wait
    // behind the one that is waiting for it.
    return writes
        ->submit([&store, &journal]() -> std::optional<std::string> {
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

// Saves the receipt so far together with the move about to happen, so that a run cut short leaves
// a trace of that move on disk. Throwing is how the executor learns that the write failed and the
// item must stay. The model is not captured, so this keeps working after it is gone.
FileSystemCleanupExecutor::WriteAhead TessikModel::cleanupWriteAhead() {
    return [store = m_historyStore, writes = m_storeWrites](const CleanupRecord& record,
                                                            const PendingTrashMove& pending) {
        if (auto failure = cleanupJournalSaved(store, writes, CleanupJournal::cleanup(record, pending)))
            throw TessikError::unavailable("Dravik couldn\u2019t save its progress before moving this item (" +
                                           *failure + "), so it stayed where it is.");
    };
}

std::function<void(const CleanupJournal&)> TessikModel::journalWriter() {
    return [weak = weak_from_this(), main = m_mainExecutor, store = m_historyStore,
            writes = m_storeWrites](const CleanupJournal& journal) {
        std::optional<std::string> failure = cleanupJournalSaved(store, writes, journal);
        // Saves a pointless post when the model is already gone. The lock inside the post is still
        // needed, as the model can go away before the main thread gets to it.
        if (!failure || weak.expired()) return;
        main->post([weak, failure = std::move(*failure)] {
            if (auto model = weak.lock()) model->journalNotSaved(failure);
        });
    };
}

void TessikModel::journalNotSaved(const std::string& description) {
    // A full disk could fail at each checkpoint; the flag limits that to one notice instead of a
    // stream of them.
    if (m_journalFailureShown) return;
    m_journalFailureShown = true;
    m_notice.set("Dravik couldn\u2019t save progress as it went (" + description +
                 "). Let it finish before quitting, or check the Trash for what moved.");
}

// --- Finishing -----------------------------------------------------------------------

void TessikModel::finishCleanup(CleanupRecord record, bool presentCompletion, std::uint64_t serviceGeneration,
                                std::function<void()> then) {
    // The receipt is recorded whatever the generation, because the items really moved. Only the
    // state shown for the current services depends on this flag.
    const bool current = serviceGeneration == m_storageServiceGeneration;
    if (current) {
        m_cleanupActivity.set(CleanupActivity::idle);
        m_cleanupProgress.set(std::nullopt);
        m_lastAnnouncedCleanupCategory.reset();
        m_latestCleanup.set(presentCompletion ? std::optional(record) : std::nullopt);
        m_trashEmptyingResult.set(std::nullopt);
        // Erasing doubles as the lookup: the count says whether the plan was in the set, and a
        // finished plan does not linger there.
        const bool wasSeparate = m_separatePlanIDs.erase(record.planID) > 0;
        m_selectedCandidateIDs.set(selection(m_selectedCandidateIDs.value(), record, m_snapshot->candidates,
                                             wasSeparate || record.origin != CleanupOrigin::manual));
        if (record.origin == CleanupOrigin::makeRoom) m_makeRoomDraft.reset();
    }
    // Older receipts are adjusted before the new one joins the list, so the new receipt is not
    // compared with itself. It then goes in front, which keeps the latest cleanup first.
    setHistory(retiringItemsMovedAgain(record, m_history.value()));
    modifyHistory([&](std::vector<CleanupRecord>& list) { list.insert(list.begin(), record); });

    // The journal goes only once the receipt is safely in the receipts file.
    m_storeWrites->post([weak = weak_from_this(), main = m_mainExecutor, store = m_historyStore,
                         list = m_history.value(), record = std::move(record), presentCompletion, serviceGeneration,
                         current, then = std::move(then)]() mutable {
        std::optional<std::string> failure;
        try {
            store->save(list);
            store->clearJournal();
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
        main->post([weak, failure = std::move(failure), record = std::move(record), presentCompletion,
                    serviceGeneration, current, then = std::move(then)] {
            if (auto model = weak.lock()) {
                if (failure)
                    model->m_errorMessage.set("Cleanup finished, but its history record could not be saved: " +
                                              *failure);
                // Checked again because the services may have been replaced while the save waited
                // in the queue.
                if (current && serviceGeneration == model->m_storageServiceGeneration)
                    model->finishCurrentCleanup(record, presentCompletion);
            }
            then();
        });
    });
}

void TessikModel::finishCurrentCleanup(const CleanupRecord& record, bool presentCompletion) {
    if (recordBelongsToSelectedVolume(record)) {
        const std::string volumeID = m_selectedVolume->id;
        m_selectedHistoryID.set(record.id);
        dropMovedItemsFromResults(record);
        const bool merged = std::any_of(record.recoveryItems.begin(), record.recoveryItems.end(),
                                        [](const RecoveryItem& row) { return row.mergesInto.has_value(); });
        // Plain moves can be told to the map one by one, from original path to Trash path with the
        // size. Merged rows do not fit that form, and without rows there is nothing to tell, so in
        // both cases the volume's map is invalidated instead.
        if (record.recoveryItems.empty() || merged) {
            m_diskMapSession->invalidate(volumeID);
        } else {
            std::vector<DiskMapMove> moves;
            moves.reserve(record.recoveryItems.size());
            for (const RecoveryItem& row : record.recoveryItems)
                moves.push_back(DiskMapMove{row.originalPath, row.recoveryPath, row.size});
            m_diskMapSession->record(moves, volumeID);
        }
    }
    if (presentCompletion) m_section.set(AppSection::clean);
    // Runs after the receipt's save attempt and with the activity idle, as deleteCleanupForGood
    // requires. The deletion takes the next task generation: if the cleanup was 7, it becomes 8,
    // and the cleanup's own cleanupTaskEnded(7), called right afterwards, leaves the new task
    // alone.
    if (m_pendingDeleteForGoodPlanID == record.planID) {
        m_pendingDeleteForGoodPlanID.reset();
        if (!record.recoveryItems.empty()) deleteCleanupForGood(record);
    }
}

void TessikModel::cleanupTaskEnded(std::uint64_t generation) {
    if (generation != m_cleanupTaskGeneration) return;
    m_cleanupTask.release();  // its body has handed over everything; nothing to cancel
    m_cleanupTaskIsMaintain = false;
    const CleanupActivity activity = m_cleanupActivity.value();
    // Normally the finishing step has already set idle. This catches a run whose services were
    // replaced, where that step skipped the screen state. Other activities, such as emptying the
    // Trash, are not this task's to reset.
    if (activity == CleanupActivity::executing || activity == CleanupActivity::restoring ||
        activity == CleanupActivity::purging) {
        m_cleanupActivity.set(CleanupActivity::idle);
        m_cleanupProgress.set(std::nullopt);
    }
}

// --- Stopping ------------------------------------------------------------------------

void TessikModel::cancelCleanup() {
    const CleanupActivity activity = m_cleanupActivity.value();
    if (activity == CleanupActivity::emptyingTrash) return;
    // A request, not an immediate end: the body sees it through its stop token. The task stays
    // stored until cleanupTaskEnded, so its receipt is still written.
    m_cleanupTask.cancel();
    if (activity == CleanupActivity::purging) {
        m_purgeStoppedByUser = true;
        m_notice.set("Permanent removal will stop before the next staged item.");
    } else if (activity == CleanupActivity::restoring) {
        m_notice.set("Recovery will stop before the next item. Items still in Trash remain available.");
    } else {
        m_notice.set("Cleanup will stop before the next item. Already moved items remain recoverable in Trash.");
    }
}

// Asks running work to stop and returns what the caller must still wait for, or nothing if
// quitting can go ahead. The wait has to let the main thread work, as waitRunningMain does,
// because cleanupTaskEnded runs there.
std::optional<TessikModel::PendingWork> TessikModel::stopCleanupBeforeQuitting() {
    m_isQuitting = true;
    m_maintainTask.cancel();
    // An ordinary scan is left running; only scans started for maintenance are cancelled.
    if (m_scanPurpose.kind == ScanPurpose::Kind::maintainEvaluation ||
        m_scanPurpose.kind == ScanPurpose::Kind::maintainExecution)
        m_scanTask.cancel();
    // Tests whether a task is stored, not whether its thread runs: the thread can be done while
    // the receipt is still waiting to be saved.
    if (!m_cleanupTask.isEmpty()) {
        m_cleanupTask.cancel();
        // Finished once cleanupTaskEnded has run for this task, after its
        // receipt was written.
        return PendingWork([weak = weak_from_this(), generation = m_cleanupTaskGeneration] {
            auto model = weak.lock();
            return !model || model->m_cleanupTaskGeneration != generation || model->m_cleanupTask.isEmpty();
        });
    }
    // Emptying the Trash is waited for but not cancelled.
    if (m_trashTask.isRunning())
        return PendingWork([weak = weak_from_this()] {
            auto model = weak.lock();
            return !model || !model->m_trashTask.isRunning();
        });
    return std::nullopt;
}

}  // namespace dravik
