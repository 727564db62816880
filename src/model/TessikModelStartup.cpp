// Bringing the stored state into a fresh model, and folding work that a quit
// or crash cut off into the receipts.

#include <algorithm>
#include <utility>

#include "cleanup/CleanupJournalRecovery.h"
#include "cleanup/ErrorDescription.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

constexpr const char* kRefusedSnapshotNotice = "Scan again to recheck these items before cleaning.";
constexpr const char* kInterruptedCleanupNotice =
    "The last cleanup stopped part-way. What it moved is in Cleanup Receipts.";
constexpr const char* kInterruptedSaveFailure =
    "Dravik could not save the receipt of work that stopped when it last quit: ";
constexpr const char* kNotificationsUnavailable =
    "Maintain Mode is still on, but notifications are unavailable, so automatic cleanup and final removal are off.";
// The reconciliation is redone this often away from the main thread when the
// receipts change under it; then once on the main thread.
constexpr int kOffMainAttempts = 3;

// An empty candidate list passes, since std::all_of is true for no elements. One candidate without
// a fileSystemIdentity is enough to fail the whole snapshot, both for showing it again and for
// using it as a first Story checkpoint.
bool allCandidatesIdentified(const ScanSnapshot& scan) {
    return std::all_of(scan.candidates.begin(), scan.candidates.end(),
                       [](const ScanCandidate& c) { return c.fileSystemIdentity.has_value(); });
}

// The stable sort keeps the incoming order of receipts with an equal completedAt. A record that
// receiptsAfterInterruptedWork puts at the front therefore stays ahead of an older receipt with
// the same date.
void sortNewestFirst(std::vector<CleanupRecord>& receipts) {
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const CleanupRecord& a, const CleanupRecord& b) { return a.completedAt > b.completedAt; });
}

bool containsReceipt(const std::vector<CleanupRecord>& receipts, const Uuid& id) {
    return std::any_of(receipts.begin(), receipts.end(), [&](const CleanupRecord& r) { return r.id == id; });
}

}  // namespace

// What the three parallel reads of the start-up load delivered; touched on
// the main thread only.
struct TessikModel::StartupReads {
    // The volume selected when loading began, set before the tasks are launched and not changed
    // afterwards. The snapshot task reads it off the main thread, so keep it that way.
    StorageVolume volume;
    // Two levels on purpose: an empty outer optional means the read has not come back yet, while
    // an empty inner one means it came back without a saved scan.
    std::optional<std::optional<ScanSnapshot>> scan;
    // Empty until the history read delivers. publishStoredState later moves the receipts out and
    // leaves an empty vector behind, so the optional itself stays filled.
    std::optional<std::vector<CleanupRecord>> receipts;
    std::optional<MaintainNotificationAuthorization> permission;
    // Set when the three results have met, so that a further delivery cannot start the rest of the
    // load a second time.
    bool continued = false;
    // Also set when there is no Story store. It stays false after a failed load, so
    // finishStoredState does not take the empty Story shown then for one that lacks this volume.
    bool storyLoaded = false;
};

// Starts three independent reads and returns without waiting. The order in which they end does not
// matter: each delivery fills its own slot in the shared struct and calls continueStoredState, and
// the one that completes the set carries on. The tasks hold the model weakly, so a load still
// under way does not keep it alive.
void TessikModel::loadStoredState() {
    auto reads = std::make_shared<StartupReads>();
    reads->volume = m_selectedVolume.value();
    const std::weak_ptr<TessikModel> weak = weak_from_this();

    // The store is captured by itself so that the file can be read without locking the model. The
    // model is locked again in the posted step, on the main executor.
    m_tasks.launch([weak, reads, executor = m_mainExecutor, store = m_snapshotStore](std::stop_token) {
        std::optional<ScanSnapshot> loaded = store->load(reads->volume.id, reads->volume.isStartup);
        executor->post([weak, reads, loaded = std::move(loaded)]() mutable {
            auto model = weak.lock();
            if (!model) return;
            reads->scan = std::move(loaded);
            model->continueStoredState(reads);
        });
    });
    m_tasks.launch([weak, reads, executor = m_mainExecutor, store = m_historyStore](std::stop_token) {
        std::vector<CleanupRecord> loaded = store->load();
        executor->post([weak, reads, loaded = std::move(loaded)]() mutable {
            auto model = weak.lock();
            if (!model) return;
            reads->receipts = std::move(loaded);
            model->continueStoredState(reads);
        });
    });
    // Unlike the two reads above, the reply is stored without a post to the main executor, so it
    // has to arrive on the main thread.
    m_maintainNotifications->authorizationState([weak, reads](MaintainNotificationAuthorization permission) {
        auto model = weak.lock();
        if (!model) return;
        reads->permission = permission;
        model->continueStoredState(reads);
    });
}

// The meeting point of the three reads, called once per delivery. With the scan and the receipts
// in but no permission yet, it returns and leaves the work to the third call. From here the steps
// run one after another: capacity history, then Story, then publishStoredState.
void TessikModel::continueStoredState(const std::shared_ptr<StartupReads>& reads) {
    if (!reads->scan || !reads->receipts || !reads->permission || reads->continued) return;
    reads->continued = true;

    const Date at = now();
    m_capacityQueue->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_capacityHistoryStore, at,
                           reads] {
        std::vector<CapacitySample> samples = store->load(at);
        executor->post([weak, reads, samples = std::move(samples)]() mutable {
            auto model = weak.lock();
            if (!model) return;
            model->m_capacityHistory.set(std::move(samples));
            // Must be set before the next call, because recordCapacityReadings returns at once
            // while this flag is false and the first reading would be lost.
            model->m_capacityHistoryIsLoaded = true;
            model->recordCapacityReadings(model->now());
            // The repeating refresh and the floor monitoring begin after the stored samples are in
            // place, so a new reading cannot be overwritten by the load.
            model->startCapacitySampling();
            model->startFloorMonitoring();

            // Without a Story store there is nothing to wait for, so the load counts as done and
            // publishing follows directly.
            if (!model->m_storageStoryStore) {
                reads->storyLoaded = true;
                model->publishStoredState(reads);
                return;
            }
            model->m_storyQueue->post([weak, reads, executor = model->m_mainExecutor,
                                       store = model->m_storageStoryStore] {
                // Stays empty when the load throws, which is how the main-thread step tells a
                // failure from a Story that loaded with no checkpoints.
                std::optional<std::vector<StorageStoryCheckpoint>> story;
                std::string failure;
                try {
                    story = store->load();
                } catch (const StorageStoryStoreError& error) {
                    failure = error.errorDescription();
                } catch (const std::exception& error) {
                    failure = localizedDescription(error);
                }
                executor->post([weak, reads, story = std::move(story), failure = std::move(failure)]() mutable {
                    auto model = weak.lock();
                    if (!model) return;
                    if (story) {
                        model->m_storageStory.set(std::move(*story));
                        model->m_storageStoryLoadError.set(std::nullopt);
                        reads->storyLoaded = true;
                    } else {
                        // The failure is kept in two places because the notice may be replaced by
                        // a later one during start-up, while the load error stays until a Story
                        // operation succeeds or reports another error.
                        model->m_storageStory.set({});
                        model->m_storageStoryLoadError.set(failure);
                        model->m_notice.set(failure);
                    }
                    // Reached after success and failure alike, so an unreadable Story does not
                    // hold back the saved scan, the receipts or Maintain Mode.
                    model->publishStoredState(reads);
                });
            });
        });
    });
}

// Shows what was read, then goes on to interrupted work. It may dereference the permission, scan
// and receipts without a check because continueStoredState waited for all three.
void TessikModel::publishStoredState(const std::shared_ptr<StartupReads>& reads) {
    m_maintainNotificationAuthorization.set(*reads->permission);

    if (const std::optional<ScanSnapshot>& saved = *reads->scan) {
        // The volume is compared with the one selected now, which may differ from the one the read
        // began with. A snapshot that fails either test is not shown, and the user is asked to
        // scan again.
        if (snapshotBelongsToSelectedVolume(*saved) && allCandidatesIdentified(*saved)) {
            // The selection is worked out afresh from the current kept paths, exclusions and time
            // instead of being restored, so a path kept since the scan is taken into account.
            const auto defaults = ScanSelectionPolicy::defaultSelection(saved->candidates, keptPaths(),
                                                                        excludedSinceScanTest(), now());
            std::set<Uuid> ids;
            for (const ScanCandidate& c : defaults) ids.insert(c.id);
            // Copied, not moved, because finishStoredState still needs the saved scan as a
            // possible first Story checkpoint.
            m_snapshot.set(*saved);
            m_selectedCandidateIDs.set(std::move(ids));
        } else {
            m_notice.set(kRefusedSnapshotNotice);
        }
    }

    std::vector<CleanupRecord> receipts = std::move(*reads->receipts);
    reads->receipts = std::vector<CleanupRecord>{};
    sortNewestFirst(receipts);
    // The history has to be in place before finishInterruptedWork runs, since the reconciliation
    // starts from m_history and would otherwise merge into a list without the stored receipts.
    setHistory(std::move(receipts));

    m_storeWrites->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_historyStore, reads] {
        std::optional<std::string> preserved = store->preservedUnreadableFileURL();
        executor->post([weak, reads, preserved = std::move(preserved)] {
            auto model = weak.lock();
            if (!model) return;
            if (preserved) {
                // Takes the part after the last slash for the notice: "/data/old.json" has its
                // last slash at 5, which gives "old.json". A name without a slash is used whole.
                const std::size_t slash = preserved->rfind('/');
                const std::string name = slash == std::string::npos ? *preserved : preserved->substr(slash + 1);
                model->m_notice.set("Earlier cleanup receipts could not be read, so Dravik kept them in " + name +
                                    " and started a new list.");
            }
            // Runs whether or not a file was preserved. The rest of start-up is handed over as a
            // continuation because the interrupted work finishes asynchronously.
            model->finishInterruptedWork([reads](TessikModel& m) { m.finishStoredState(reads); });
        });
    });
}

// The last stage, run once the interrupted work is folded in, so the newest receipt it selects can
// be the one recovered from the journal. Maintain Mode is resumed at the very end, after the
// possible Story write.
void TessikModel::finishStoredState(const std::shared_ptr<StartupReads>& reads) {
    selectNewestReceiptOfVolume();

    // Automatic mode without notification permission is lowered to reminders before the mode is
    // resumed; in the other order it would resume as automatic first. The permission is the one
    // read at start-up.
    auto adjustMaintainMode = [permission = *reads->permission](TessikModel& m) {
        if (permission != MaintainNotificationAuthorization::authorized &&
            m.m_storedPreferences.maintainMode.operation == MaintainModeOperation::automaticAfterNotice)
            m.downgradeMaintainModeToReminders(kNotificationsUnavailable);
        m.resumeMaintainMode();
    };

    // A Story that lacks this volume starts from the saved scan, adopted or not.
    std::optional<StorageStoryCheckpoint> checkpoint;
    const std::optional<ScanSnapshot>& saved = *reads->scan;
    // All conditions must hold: the Story loaded, a store exists, the selected volume has no
    // checkpoint yet, and the saved scan has identified candidates. A failed Story load therefore
    // adds nothing here.
    if (reads->storyLoaded && m_storageStoryStore && storageStoryForSelectedVolume().empty() && saved &&
        allCandidatesIdentified(*saved))
        checkpoint = StorageStoryCheckpoint::cleanupScan(*saved, m_scanVolumeID);
    if (!checkpoint) {
        adjustMaintainMode(*this);
        return;
    }
    m_storyQueue->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_storageStoryStore,
                        checkpoint = std::move(*checkpoint), adjustMaintainMode] {
        std::optional<std::vector<StorageStoryCheckpoint>> stored;
        try {
            stored = store->record(checkpoint);
        } catch (const std::exception&) {
            // A missing first checkpoint is added by the next scan; nothing to tell.
        }
        executor->post([weak, stored = std::move(stored), adjustMaintainMode]() mutable {
            auto model = weak.lock();
            if (!model) return;
            // The store returns the whole list after recording, so it replaces the Story outright.
            // If recording threw, the list shown stays as it was, and Maintain Mode still resumes
            // below.
            if (stored) model->m_storageStory.set(std::move(*stored));
            adjustMaintainMode(*model);
        });
    });
}

// --- Interrupted work ---------------------------------------------------------------------

void TessikModel::finishInterruptedWork(std::function<void(TessikModel&)> then) {
    // The journal and the pending check are read on the store-write queue, and the answer comes
    // back to the main executor. The continuation runs there on each path, unless the model has
    // gone in the meantime.
    m_storeWrites->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_historyStore,
                         then = std::move(then)]() mutable {
        std::optional<CleanupJournal> journal = store->recoverJournal();
        // Once, before anything reads it: the item a cut-off run was moving.
        if (journal) journal = settleCutOffMove(std::move(*journal));
        std::optional<PendingTrashCheck> check = store->recoverPendingTrashCheck();
        executor->post([weak, journal = std::move(journal), check = std::move(check), then = std::move(then)]() mutable {
            auto model = weak.lock();
            if (!model) return;
            // Nothing was cut off, so the receipts are neither rebuilt nor saved again.
            if (!journal && !check) {
                then(*model);
                return;
            }
            model->reconcileInterruptedWork(std::move(journal), std::move(check), model->m_volumeProvider(), 0,
                                            std::move(then));
        });
    });
}

// Works on a copy of the receipts away from the main thread and accepts the result only if the
// history is unchanged when it returns. The probes may touch the disk, which is why the main
// thread is the last resort. If the history changes during attempts 0, 1 and 2, attempt 3 reaches
// kOffMainAttempts and runs in place.
void TessikModel::reconcileInterruptedWork(std::optional<CleanupJournal> journal, std::optional<PendingTrashCheck> check,
                                           std::vector<StorageVolume> volumes, int attempt,
                                           std::function<void(TessikModel&)> then) {
    if (attempt >= kOffMainAttempts) {
        // Here the receipts cannot change while the work runs.
        std::vector<CleanupRecord> result =
            receiptsAfterInterruptedWork(m_history.value(), journal, check, volumes, m_startupHomeURL, m_trashProbe);
        takeInterruptedWork(journal, std::move(result), std::move(then));
        return;
    }
    // Read in the same main-thread step as the copy of m_history below, so the number and the
    // receipts belong together.
    const std::uint64_t version = m_historyVersion;
    m_tasks.launch([weak = weak_from_this(), executor = m_mainExecutor, receipts = m_history.value(),
                    journal = std::move(journal), check = std::move(check), volumes = std::move(volumes),
                    home = m_startupHomeURL, probe = m_trashProbe, version, attempt,
                    then = std::move(then)](std::stop_token) mutable {
        std::vector<CleanupRecord> result =
            receiptsAfterInterruptedWork(std::move(receipts), journal, check, volumes, home, probe);
        executor->post([weak, result = std::move(result), journal = std::move(journal), check = std::move(check),
                        volumes = std::move(volumes), version, attempt, then = std::move(then)]() mutable {
            auto model = weak.lock();
            if (!model) return;
            // A different version means the result was built from outdated receipts, and taking it
            // would drop the newer change. It is thrown away, and the same journal, check and
            // volumes are tried on the current history.
            if (model->m_historyVersion == version)
                model->takeInterruptedWork(journal, std::move(result), std::move(then));
            else
                model->reconcileInterruptedWork(std::move(journal), std::move(check), std::move(volumes), attempt + 1,
                                                std::move(then));
        });
    });
}

// Publishes the reconciled receipts first and saves them afterwards. The continuation runs even
// when saving fails, so start-up still completes.
void TessikModel::takeInterruptedWork(const std::optional<CleanupJournal>& journal, std::vector<CleanupRecord> result,
                                      std::function<void(TessikModel&)> then) {
    // Has to come before setHistory, which would add the journalled receipt and make the test
    // fail. A journal of a restore has no cleanup record and gives no notice.
    if (const CleanupRecord* cut = journal ? journal->cleanupRecord() : nullptr)
        if (!containsReceipt(m_history.value(), cut->id)) m_notice.set(kInterruptedCleanupNotice);
    setHistory(std::move(result));

    m_storeWrites->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_historyStore,
                         list = m_history.value(), then = std::move(then)]() mutable {
        std::optional<std::string> failure;
        try {
            store->save(list);
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
        // The journal and the pending check are cleared only once the receipts are saved. Clearing
        // them earlier could lose the sole stored trace of the interrupted work if the save
        // failed.
        if (!failure) {
            store->clearJournal();
            store->clearPendingTrashCheck();
        }
        executor->post([weak, failure = std::move(failure), then = std::move(then)] {
            auto model = weak.lock();
            if (!model) return;
            if (failure) model->m_errorMessage.set(kInterruptedSaveFailure + *failure);
            then(*model);
        });
    });
}

// Works from its arguments alone, without model state, so it can run off the main thread. The
// journal is applied before the Trash check, because the check must also see a receipt the journal
// has just added.
std::vector<CleanupRecord> TessikModel::receiptsAfterInterruptedWork(
    std::vector<CleanupRecord> receipts, const std::optional<CleanupJournal>& journal,
    const std::optional<PendingTrashCheck>& pendingCheck, const std::vector<StorageVolume>& volumes,
    const std::string& homeURL, const TrashReceiptReconciliation::Probe& probe) {
    if (journal) {
        if (const RestoreProgress* progress = journal->restoreProgress()) {
            receipts = applyingRestoreProgress(*progress, std::move(receipts));
        } else if (const CleanupRecord* journalled = journal->cleanupRecord();
                   journalled && !containsReceipt(receipts, journalled->id)) {
            CleanupRecord record = *journalled;
            const std::size_t before = record.recoveryItems.size();
            // Drops an item only when its place is known and the probe clearly reports it absent.
            // An unknown place or a failed observation keeps the item, so a disconnected disk does
            // not erase what could still be restored.
            std::erase_if(record.recoveryItems, [&](const RecoveryItem& item) {
                auto where = TrashReceiptReconciliation::location(item, record, volumes, homeURL, probe);
                if (!where) return false;
                auto seen = TrashReceiptReconciliation::observe(*where, probe);
                return seen && !seen->isPresent;
            });
            // With three items and one gone, two remain and the state becomes partial; with all
            // three gone it becomes unavailable. If nothing was dropped, the journalled state is
            // kept.
            if (record.recoveryItems.size() != before)
                record.recoveryState =
                    record.recoveryItems.empty() ? RecoveryState::unavailable : RecoveryState::partial;
            // Older receipts are adjusted against the new record while it is still intact; it is
            // moved into the list afterwards. It goes first, and the final sort settles its place
            // by date.
            std::vector<CleanupRecord> older = retiringItemsMovedAgain(record, std::move(receipts));
            receipts.clear();
            receipts.reserve(older.size() + 1);
            receipts.push_back(std::move(record));
            std::move(older.begin(), older.end(), std::back_inserter(receipts));
        }
    }
    if (pendingCheck) {
        const auto resolution =
            TrashReceiptReconciliation::resolve(pendingCheck->baseline, receipts, volumes, homeURL, probe);
        receipts = applyingTrashCheck(resolution, receipts, pendingCheck->startedAt);
    }
    sortNewestFirst(receipts);
    return receipts;
}

// --- Maintain Mode's start-up steps ------------------------------------------------------------

void TessikModel::startFloorMonitoring() {
    // Without hooks this does nothing, and the same holds for resumeMaintainMode, so start-up
    // works in a model that has no Maintain Mode attached.
    if (m_maintainHooks) m_maintainHooks->startFloorMonitoring();
}

void TessikModel::resumeMaintainMode() {
    if (m_maintainHooks) m_maintainHooks->resumeMaintainMode();
}


}  // namespace dravik
