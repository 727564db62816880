// Running an approved cleanup: the checks before it starts, the run on the
// cleanup slot's thread with its journal, finishing on the main thread, and
// stopping it.

#include "model/CleanupRun.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "cleanup/ErrorDescription.h"

namespace dravik {

namespace {

constexpr const char* kNoLongerMatches =
    "This cleanup no longer matches a connected disk Dravik can write to. Reconnect it and scan again.";
constexpr const char* kQuitAppFirst = "Quit the app first, then uninstall it again. Nothing was moved.";

}  // namespace

bool CleanupRun::PendingWork::waitRunningMain(const std::function<void()>& turnMain,
                                              std::chrono::steady_clock::time_point deadline) const {
    // Completion is tested before the deadline, so work that has already ended gives true even
    // when the deadline has passed. The main thread's queue is turned here because finishing is
    // posted to the main thread; waiting without turning it would never see the end.
    while (!isFinished()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        turnMain();
        // Asked again after the turn, so finished work returns without a sleep. Otherwise the
        // one-millisecond pause keeps the loop from taking a whole core.
        if (!isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

CleanupRun::CleanupRun(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                       Receipts& receipts, ScanLifecycle& scan, CleanupReview& review, CleanupSlot& slot,
                       TrashActions& trash, MaintainAccess& maintain, ModelNavigation& navigation,
                       ModelActivity& activity)
    : m_env(environment),
      m_volume(volume),
      m_selected(selected),
      m_receipts(receipts),
      m_scan(scan),
      m_review(review),
      m_slot(slot),
      m_trash(trash),
      m_maintain(maintain),
      m_navigation(navigation),
      m_activity(activity),
      m_steps(environment.mainExecutor, environment.tasks) {}

// --- Starting ------------------------------------------------------------------------

void CleanupRun::executeActivePlan(bool deleteForGoodAfter) {
    if (!m_review.activePlan().value()) return;
    if (!m_activity.cleanupIsIdle()) return;
    // A copy, because activePlan is emptied below while the plan is still needed for the checks
    // and by the thread that runs it.
    const CleanupPlan plan = *m_review.activePlan().value();
    // Tied to the plan's id instead of a plain flag, so finishing acts only for this very plan. A
    // run without the option clears an earlier wish.
    m_volume.session()->pendingDeleteForGoodPlanID = deleteForGoodAfter ? std::optional(plan.id) : std::nullopt;

    // The plan was made from the current scan of the connected, writable selected volume.
    if (!m_review.canExecute(plan) || !m_volume.validateSelectedVolumeForWrite()) {
        m_review.setActivePlan(std::nullopt);
        m_navigation.setErrorMessage(kNoLongerMatches);
        return;
    }
    // The identifier is read from the bundle on disk, so this has to happen before the run moves
    // it. For plans of another origin it is none and the test is passed over.
    if (auto bundleID = CleanupReview::uninstalledBundleID(plan);
        bundleID && m_env.workspace->runningApplicationCount(*bundleID) > 0) {
        m_review.setActivePlan(std::nullopt);
        m_navigation.setErrorMessage(kQuitAppFirst);
        return;
    }
    // The plan leaves review before the run starts and cannot be approved twice. The sheet keeps
    // showing it from its own copy once the activity is executing.
    m_review.setActivePlan(std::nullopt);
    const std::shared_ptr<FileSystemCleanupExecutor> executor = m_volume.executor();
    if (!executor) {
        m_navigation.setErrorMessage("Reconnect " + m_volume.selectedVolume()->name + " before cleaning it.");
        return;
    }

    // Marks the volume's services as they are at the start. Finishing asks this mark whether they
    // are still the same, so a run that ends after a switch does not write into another volume's
    // session.
    const Generation::Mark services = m_volume.generation().mark();
    m_activity.setCleanupActivity(CleanupActivity::executing);
    m_activity.setCleanupProgress(std::nullopt);
    m_volume.session()->lastAnnouncedCleanupCategory.reset();
    const std::uint64_t taskGeneration = m_slot.beginTask(false);

    // The map treats the volume as changing from before the first move until
    // finishing has recorded what moved.
    const Uuid change = m_env.diskMapSession->beginChange(m_volume.selectedVolume()->id);
    // Ends both the map's change and this task's generation. It travels through finishCleanup as
    // `then` and is called there only after the receipt has been dealt with, so the change stays
    // open until that point.
    std::function<void()> ended = m_slot.ending(change, taskGeneration);
    auto finished = m_steps.toMain(
        [this, services, ended](CleanupRecord record) { finishCleanup(std::move(record), true, services, ended); },
        ended);
    // The thread holds its own shared pointer to the executor and its own copy of the plan, so
    // both last until the run ends even if the volume drops its executor meanwhile.
    m_slot.storeTask(m_steps.start([executor, plan, progress = m_slot.progress(), journal = m_slot.cleanupJournal(),
                                    ahead = m_slot.cleanupWriteAhead(),
                                    finished = std::move(finished)](std::stop_token stop) mutable {
        finished(executor->execute(plan, Uuid::random(), progress, {}, journal, stop, ahead).record);
    }));
}

// --- Finishing -----------------------------------------------------------------------

void CleanupRun::finishCleanup(CleanupRecord record, bool presentCompletion, Generation::Mark services,
                               std::function<void()> then) {
    // When the volume's services have changed, the session, the selection and the activity are
    // left alone. The receipt below is still recorded, because the files were moved either way.
    const bool current = services.isCurrent();
    if (current) {
        m_activity.setCleanupActivity(CleanupActivity::idle);
        m_activity.setCleanupProgress(std::nullopt);
        VolumeSessionSlot& session = m_volume.session();
        session->lastAnnouncedCleanupCategory.reset();
        m_review.setLatestCleanup(presentCompletion ? std::optional(record) : std::nullopt);
        m_review.setTrashEmptyingResult(std::nullopt);
        const bool wasSeparate = m_review.takeSeparatePlan(record.planID);
        // Done while the candidates are still complete, since finishCurrentCleanup takes the moved
        // ones out later. The last argument is false only for a plan made from the cleanup list; a
        // separate, Make Room or uninstall plan gives true.
        m_selected.replace(Receipts::selection(m_selected.ids().value(), record, session.snapshot->candidates,
                                               wasSeparate || record.origin != CleanupOrigin::manual));
        if (record.origin == CleanupOrigin::makeRoom) m_review.makeRoomDraft().reset();
    }
    // Older receipts are adjusted before the new one goes in, so the new record is not compared
    // with itself. It is then placed at the front, which keeps the newest first.
    m_receipts.setHistory(Receipts::retiringItemsMovedAgain(record, m_receipts.history().value()));
    m_receipts.modifyHistory([&](std::vector<CleanupRecord>& list) { list.insert(list.begin(), record); });

    // The journal goes only once the receipt is safely in the receipts file.
    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore, list = m_receipts.history().value()] {
            return Receipts::saveAndClearJournal(*store, list);
        },
        [this, record = std::move(record), presentCompletion, services, current,
         then](std::optional<std::string> failure) {
            // A failed save is reported, but the results and the map are still updated below,
            // because the items have moved whatever became of the receipt.
            if (failure)
                m_navigation.setErrorMessage("Cleanup finished, but its history record could not be saved: " +
                                             *failure);
            // Asked a second time because the volume may have changed while the receipts were
            // being written.
            if (current && services.isCurrent()) finishCurrentCleanup(record, presentCompletion);
            then();
        },
        then);
}

void CleanupRun::finishCurrentCleanup(const CleanupRecord& record, bool presentCompletion) {
    if (m_volume.recordBelongsToSelectedVolume(record)) {
        const std::string volumeID = m_volume.selectedVolume()->id;
        m_receipts.setSelectedHistoryID(record.id);
        m_receipts.dropMovedItemsFromResults(record);
        const bool merged = std::any_of(record.recoveryItems.begin(), record.recoveryItems.end(),
                                        [](const RecoveryItem& row) { return row.mergesInto.has_value(); });
        // The map can follow plain moves from one path to another. With no recovery items there is
        // no move to tell it, and a merged item has no simple destination of its own, so in both
        // cases the volume's map is invalidated as a whole.
        if (record.recoveryItems.empty() || merged) {
            m_env.diskMapSession->invalidate(volumeID);
        } else {
            std::vector<DiskMapMove> moves;
            moves.reserve(record.recoveryItems.size());
            for (const RecoveryItem& row : record.recoveryItems)
                moves.push_back(DiskMapMove{row.originalPath, row.recoveryPath, row.size});
            m_env.diskMapSession->record(moves, volumeID);
        }
    }
    if (presentCompletion) m_navigation.setSection(AppSection::clean);
    std::optional<Uuid>& pendingDeleteForGood = m_volume.session()->pendingDeleteForGoodPlanID;
    if (pendingDeleteForGood == record.planID) {
        // Cleared before the deletion starts and also when nothing can be recovered, so the wish
        // is used up by this one run.
        pendingDeleteForGood.reset();
        if (!record.recoveryItems.empty()) m_trash.deleteCleanupForGood(record);
    }
}

// --- Stopping ------------------------------------------------------------------------

void CleanupRun::cancelCleanup() {
    const CleanupActivity activity = m_activity.cleanupActivity().value();
    // Returns before the slot is touched: emptying the Trash is not stopped from here, and no
    // notice claims that it was.
    if (activity == CleanupActivity::emptyingTrash) return;
    m_slot.cancel();
    if (activity == CleanupActivity::purging) {
        m_slot.setPurgeStoppedByUser(true);
        m_navigation.setNotice("Permanent removal will stop before the next staged item.");
    } else if (activity == CleanupActivity::restoring) {
        m_navigation.setNotice("Recovery will stop before the next item. Items still in Trash remain available.");
    } else {
        m_navigation.setNotice(
            "Cleanup will stop before the next item. Already moved items remain recoverable in Trash.");
    }
}

// Gives something to wait on while work is still ending, or none when quitting can go ahead at
// once. New wakeups and the Maintain scan are stopped first. A running task is asked to stop, and
// the check is bound to its generation.
std::optional<CleanupRun::PendingWork> CleanupRun::stopCleanupBeforeQuitting() {
    m_activity.markQuitting();
    m_maintain.cancelWakeup();
    m_scan.cancelMaintainScan(true);
    if (m_slot.hasTask()) {
        m_slot.cancel();
        return PendingWork(m_slot.endedCheck(m_slot.cleanupTaskGeneration()));
    }
    if (m_trash.isEmptyingTrash())
        return PendingWork([alive = m_steps.lifetime(), this] { return alive.ended() || !m_trash.isEmptyingTrash(); });
    return std::nullopt;
}

}  // namespace dravik
