// Bringing the stored state into a fresh model, and folding work that a quit
// or crash cut off into the receipts.

#include "model/ModelStartup.h"

#include <algorithm>
#include <utility>

#include "cleanup/CleanupJournalRecovery.h"
#include "cleanup/ErrorDescription.h"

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

// An empty candidate list passes; a single candidate without a file system identity fails the
// whole scan.
bool allCandidatesIdentified(const ScanSnapshot& scan) {
    return std::all_of(scan.candidates.begin(), scan.candidates.end(),
                       [](const ScanCandidate& c) { return c.fileSystemIdentity.has_value(); });
}

// Stable, so receipts completed at the same moment keep the order in which they were loaded.
void sortNewestFirst(std::vector<CleanupRecord>& receipts) {
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const CleanupRecord& a, const CleanupRecord& b) { return a.completedAt > b.completedAt; });
}

bool containsReceipt(const std::vector<CleanupRecord>& receipts, const Uuid& id) {
    return std::any_of(receipts.begin(), receipts.end(), [&](const CleanupRecord& r) { return r.id == id; });
}

}  // namespace

// What the three parallel reads delivered; touched on the main thread only.
struct ModelStartup::Reads {
    StorageVolume volume;
    // Two levels: the outer one is empty until the read has answered, the inner one is empty when
    // the answer was that there is no saved scan.
    std::optional<std::optional<ScanSnapshot>> scan;
    std::optional<std::vector<CleanupRecord>> receipts;
    std::optional<MaintainNotificationAuthorization> permission;
    bool continued = false;
    bool storyLoaded = false;
};

ModelStartup::ModelStartup(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                           StorageHistory& storage, ScanLifecycle& scan, MaintainAccess& maintain,
                           ModelSettings& settings, ModelNavigation& navigation,
                           TrashReceiptReconciliation::Probe trashProbe)
    : m_env(environment),
      m_volume(volume),
      m_receipts(receipts),
      m_storage(storage),
      m_scan(scan),
      m_maintain(maintain),
      m_settings(settings),
      m_navigation(navigation),
      m_trashProbe(std::move(trashProbe)),
      m_steps(environment.mainExecutor, environment.tasks) {}

void ModelStartup::loadStoredState() {
    auto reads = std::make_shared<Reads>();
    // Taken once, so the store is asked for the ID and the startup flag of the same volume even if
    // the selection changes while the reads run.
    reads->volume = m_volume.selectedVolume().value();

    m_steps.run([store = m_env.snapshotStore, reads] { return store->load(reads->volume.id, reads->volume.isStartup); },
                [this, reads](std::optional<ScanSnapshot> loaded) {
                    reads->scan = std::move(loaded);
                    continueStoredState(reads);
                });
    m_steps.run([store = m_env.historyStore] { return store->load(); },
                [this, reads](std::vector<CleanupRecord> loaded) {
                    reads->receipts = std::move(loaded);
                    continueStoredState(reads);
                });
    m_maintain.notifications().authorizationState(
        [this, alive = m_steps.lifetime(), reads](MaintainNotificationAuthorization permission) {
            // This answer does not come through m_steps, so the callback has to test for itself
            // that the steps are still alive before it touches this.
            if (alive.ended()) return;
            reads->permission = permission;
            continueStoredState(reads);
        });
}

void ModelStartup::continueStoredState(const std::shared_ptr<Reads>& reads) {
    // Each of the three answers calls this, in whichever order they arrive. The first two return
    // here, the last one passes, and the flag keeps the chain below from starting twice.
    if (!reads->scan || !reads->receipts || !reads->permission || reads->continued) return;
    reads->continued = true;

    // The saved capacity history is loaded before a new reading is recorded and sampling starts.
    // Publication waits for the Storage Story, because finishStoredState() later asks whether the
    // Story has anything for this volume.
    m_storage.loadCapacityHistory([this, reads] {
        m_storage.recordCapacityReadings(m_env.now());
        m_storage.startCapacitySampling();
        m_maintain.hooks().startFloorMonitoring();
        m_storage.loadStorageStory([this, reads](bool loaded) {
            reads->storyLoaded = loaded;
            publishStoredState(reads);
        });
    });
}

void ModelStartup::publishStoredState(const std::shared_ptr<Reads>& reads) {
    m_maintain.setNotificationAuthorization(*reads->permission);

    if (const std::optional<ScanSnapshot>& saved = *reads->scan) {
        // A saved scan is adopted only whole: it must belong to the volume selected now, and every
        // candidate must carry an identity. Otherwise none of it is used and the person is asked
        // to scan again.
        if (m_volume.snapshotBelongsToSelectedVolume(*saved) && allCandidatesIdentified(*saved))
            m_scan.adoptResults(*saved);
        else
            m_navigation.setNotice(kRefusedSnapshotNotice);
    }

    std::vector<CleanupRecord> receipts = std::move(*reads->receipts);
    // The list has been moved out, so later steps take the receipts from m_receipts and not from
    // here.
    reads->receipts = std::vector<CleanupRecord>{};
    sortNewestFirst(receipts);
    m_receipts.setHistory(std::move(receipts));

    m_steps.runOn(
        *m_env.storeWrites, [store = m_env.historyStore] { return store->preservedUnreadableFileURL(); },
        [this, reads](std::optional<std::string> preserved) {
            if (preserved) {
                // Only the file name is shown: "/a/b/list.json" gives slash 4 and the name
                // "list.json", and a path without a slash is shown unchanged.
                const std::size_t slash = preserved->rfind('/');
                const std::string name = slash == std::string::npos ? *preserved : preserved->substr(slash + 1);
                m_navigation.setNotice("Earlier cleanup receipts could not be read, so Dravik kept them in " + name +
                                       " and started a new list.");
            }
            // The rest of start-up is handed over as a continuation, so the newest receipt is
            // selected only after interrupted work has been folded into the list.
            finishInterruptedWork([this, reads] { finishStoredState(reads); });
        });
}

void ModelStartup::finishStoredState(const std::shared_ptr<Reads>& reads) {
    m_receipts.selectNewestReceiptOfVolume();

    // Holds its own copy of the permission, since it may run from the checkpoint's callback after
    // this function has returned. The downgrade comes before the resume, so Maintain Mode does not
    // resume with automatic cleanup when its notices cannot be shown.
    auto adjustMaintainMode = [this, permission = *reads->permission] {
        if (permission != MaintainNotificationAuthorization::authorized &&
            m_settings.preferences().maintainMode.operation == MaintainModeOperation::automaticAfterNotice)
            m_maintain.downgradeMaintainModeToReminders(kNotificationsUnavailable);
        m_maintain.hooks().resumeMaintainMode();
    };

    // A Story that lacks this volume starts from the saved scan, adopted or not.
    std::optional<StorageStoryCheckpoint> checkpoint;
    const std::optional<ScanSnapshot>& saved = *reads->scan;
    // Needs a Story that did load and is empty for this volume; after a failed load, emptiness
    // would prove nothing. The scan must also have all its identities, as for adoption.
    if (reads->storyLoaded && m_storage.hasStoryStore() && m_storage.storageStoryForSelectedVolume().empty() && saved &&
        allCandidatesIdentified(*saved))
        checkpoint = StorageStoryCheckpoint::cleanupScan(*saved, m_volume.scanVolumeID());
    if (!checkpoint) return adjustMaintainMode();
    // A missing first checkpoint that cannot be recorded is added by the next scan; nothing to tell.
    m_storage.recordCheckpoint(std::move(*checkpoint), [adjustMaintainMode](auto, auto) { adjustMaintainMode(); });
}

// --- Interrupted work ---------------------------------------------------------------------

void ModelStartup::finishInterruptedWork(std::function<void()> then) {
    struct Left {
        std::optional<CleanupJournal> journal;
        std::optional<PendingTrashCheck> check;
    };
    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore] {
            Left left;
            left.journal = store->recoverJournal();
            // Once, before anything reads it: the item a cut-off run was moving.
            if (left.journal) left.journal = settleCutOffMove(std::move(*left.journal));
            left.check = store->recoverPendingTrashCheck();
            return left;
        },
        [this, then = std::move(then)](Left left) mutable {
            // With neither a journal nor a pending check there is nothing to fold, so the receipts
            // are not saved again and start-up goes straight on.
            if (!left.journal && !left.check) return then();
            reconcileInterruptedWork(std::move(left.journal), std::move(left.check), m_env.volumeProvider(), 0,
                                     std::move(then));
        });
}

void ModelStartup::reconcileInterruptedWork(std::optional<CleanupJournal> journal,
                                            std::optional<PendingTrashCheck> check, std::vector<StorageVolume> volumes,
                                            int attempt, std::function<void()> then) {
    // Attempts 0, 1 and 2 fold away from the main thread; attempt 3 ends up here, so receipts that
    // keep changing cannot hold up start-up forever.
    if (attempt >= kOffMainAttempts) {
        // Here the receipts cannot change while the work runs.
        std::vector<CleanupRecord> result = Receipts::receiptsAfterInterruptedWork(
            m_receipts.history().value(), journal, check, volumes, m_env.startupHomeURL, m_trashProbe);
        takeInterruptedWork(journal, std::move(result), std::move(then));
        return;
    }
    // The work folds copies: the originals go on with the answer.
    auto fold = [receipts = m_receipts.history().value(), journal, check, volumes, home = m_env.startupHomeURL,
                 probe = m_trashProbe]() mutable {
        return Receipts::receiptsAfterInterruptedWork(std::move(receipts), journal, check, volumes, home, probe);
    };
    m_steps.run(
        std::move(fold),
        [this, read = m_receipts.version().mark(), journal = std::move(journal), check = std::move(check),
         volumes = std::move(volumes), attempt, then = std::move(then)](std::vector<CleanupRecord> result) mutable {
            // Receipts that changed meanwhile are folded again.
            if (read.isCurrent())
                takeInterruptedWork(journal, std::move(result), std::move(then));
            else
                reconcileInterruptedWork(std::move(journal), std::move(check), std::move(volumes), attempt + 1,
                                         std::move(then));
        });
}

void ModelStartup::takeInterruptedWork(const std::optional<CleanupJournal>& journal, std::vector<CleanupRecord> result,
                                       std::function<void()> then) {
    // Tested before setHistory() below, while the list is still the one from before the folding. A
    // receipt with this ID already there means the cleanup was recorded, and no notice is shown.
    if (const CleanupRecord* cut = Receipts::cutOffCleanup(journal))
        if (!containsReceipt(m_receipts.history().value(), cut->id))
            m_navigation.setLastingNotice(kInterruptedCleanupNotice);
    m_receipts.setHistory(std::move(result));

    // The list is copied on the main thread before the step is queued, so the write does not read
    // m_receipts from another thread.
    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore, list = m_receipts.history().value()]() -> std::optional<std::string> {
            std::optional<std::string> failure;
            try {
                store->save(list);
            } catch (const std::exception& error) {
                failure = localizedDescription(error);
            }
            // The journal and the pending check go only once the receipts are saved. If the save
            // fails, both stay, and the next start can fold the same work again.
            if (!failure) {
                store->clearJournal();
                store->clearPendingTrashCheck();
            }
            return failure;
        },
        [this, then = std::move(then)](std::optional<std::string> failure) {
            // A failed save is reported but does not stop start-up: the continuation runs either
            // way.
            if (failure) m_navigation.setErrorMessage(kInterruptedSaveFailure + *failure);
            then();
        });
}

}  // namespace dravik
