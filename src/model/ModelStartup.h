#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cleanup/CleanupJournal.h"
#include "cleanup/PendingTrashCheck.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "model/MaintainAccess.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/ScanLifecycle.h"
#include "model/StorageHistory.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// Bringing the stored state into a fresh model: the saved scan of the
// selected volume, the receipts and the notification permission (read in
// parallel), then the capacity samples and the Storage Story; folding work
// a quit or crash cut off into the receipts; adding a missing Story
// checkpoint; and letting Maintain Mode resume.
//
// Threads and ownership: main thread. The reads run on threads of the
// model's group and on the stores' queues; each piece is published on the
// main thread as it arrives, in the order of the steps. The folding of
// interrupted work runs away from the main thread and is redone when the
// receipts changed under it meanwhile (a few times, then on the main thread).
class ModelStartup {
public:
    // `trashProbe`: how recovery looks at the Trash.
    ModelStartup(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                 StorageHistory& storage, ScanLifecycle& scan, MaintainAccess& maintain, ModelSettings& settings,
                 ModelNavigation& navigation, TrashReceiptReconciliation::Probe trashProbe);
    ModelStartup(const ModelStartup&) = delete;
    ModelStartup& operator=(const ModelStartup&) = delete;

    // Runs once, right after the model is built; returns at once.
    void loadStoredState();

private:
    struct Reads;
    void continueStoredState(const std::shared_ptr<Reads>& reads);
    void publishStoredState(const std::shared_ptr<Reads>& reads);
    void finishStoredState(const std::shared_ptr<Reads>& reads);
    void finishInterruptedWork(std::function<void()> then);
    void reconcileInterruptedWork(std::optional<CleanupJournal> journal, std::optional<PendingTrashCheck> check,
                                  std::vector<StorageVolume> volumes, int attempt, std::function<void()> then);
    void takeInterruptedWork(const std::optional<CleanupJournal>& journal, std::vector<CleanupRecord> result,
                             std::function<void()> then);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    Receipts& m_receipts;
    StorageHistory& m_storage;
    ScanLifecycle& m_scan;
    MaintainAccess& m_maintain;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    TrashReceiptReconciliation::Probe m_trashProbe;
    BackgroundSteps m_steps;
};

}  // namespace dravik
