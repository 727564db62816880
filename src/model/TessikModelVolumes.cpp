// The selected volume: following the mounted volumes, switching between
// them, and the identity checks before any read or write of the disk.

#include "cleanup/StorageVolumeCatalog.h"
#include "core/PathRules.h"
#include "model/TessikModel.h"
#include "model/VolumePaths.h"

namespace dravik {

// Builds the placeholder shown until a scan exists. The fresh id matters: work that noted the
// previous snapshot's id, such as an uninstall being measured, sees that its snapshot is gone.
ScanSnapshot TessikModel::emptyScan(const StorageVolume& volume) {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.startedAt = Date::distantPast();
    s.completedAt = Date::distantPast();
    s.status = ScanStatus::neverScanned;
    s.storage = StorageSnapshot{volume.total, volume.available};
    s.volumeID = volume.id;
    s.volumeName = volume.name;
    // Left unset for the startup volume. snapshotBelongsToSelectedVolume relies on this: it takes
    // a missing root as the startup disk and refuses it for any other volume.
    if (!volume.isStartup) s.volumeRootPath = volume.mountPath;
    return s;
}

// Finds the selected volume by id in a fresh list and brings the model in line with what it finds.
// A changed mount path or name is tested first, then a return after a disconnect, then a changed
// startup flag; only when none applies are the scan and selection kept. The outcome tells the
// caller which message to show.
TessikModel::Reconciled TessikModel::reconcileSelectedVolume(const std::vector<StorageVolume>& volumes) {
    // A copy, because m_selectedVolume is replaced below while the old values are still compared
    // and returned.
    const StorageVolume old = m_selectedVolume.value();
    const StorageVolume* fresh = nullptr;
    for (const StorageVolume& v : volumes)
        if (v.id == old.id) {
            fresh = &v;
            break;
        }

    if (fresh) {
        const StorageVolume found = *fresh;
        m_availableVolumes.set(volumes);
        const Reconciled changed{RefreshOutcome::identityChanged, old.mountPath, false};
        // Stored paths start at the old root, so a disk that moved from /mnt/a to /mnt/b cannot
        // keep its scan. The result carries /mnt/a as the previous path, which lets refreshVolumes
        // tell a move from a rename.
        if (found.mountPath != old.mountPath || found.name != old.name) {
            transitionToConnectedVolume(found);
            return changed;
        }
        // Same place and same name after a disconnect. The services were dropped when the volume
        // went away, so they are built again and the stored scan is loaded; a startup flag that
        // changed in between still counts as a change of identity.
        if (!old.isConnected) {
            transitionToConnectedVolume(found);
            return found.isStartup != old.isStartup ? changed : Reconciled{RefreshOutcome::reconnected, {}, false};
        }
        if (found.isStartup != old.isStartup) {
            transitionToConnectedVolume(found);
            return changed;
        }
        // Same identity, so just the volume's own details, such as its free space, are brought up
        // to date.
        m_selectedVolume.set(found);
        // A plan moves items on the disk, so it cannot outlive the volume turning read-only.
        if (!found.isWritable) setActivePlan(std::nullopt);
        return {found == old ? RefreshOutcome::unchanged : RefreshOutcome::refreshed, {}, false};
    }

    // The selected volume is no longer listed. It is added back as disconnected, so the selection
    // keeps an entry in the published list.
    StorageVolume disconnected = old;
    disconnected.isConnected = false;
    std::vector<StorageVolume> listed{disconnected};
    listed.insert(listed.end(), volumes.begin(), volumes.end());
    m_availableVolumes.set(StorageVolumeCatalog::deduplicatedAndSorted(listed));
    // The teardown runs once, on the pass that first misses the volume. Later passes find
    // old.isConnected false and return wasConnected as false, so the disconnect notice is not
    // repeated at each refresh.
    if (old.isConnected) {
        forceDisconnectSelectedVolume(volumes);
        return {RefreshOutcome::disconnected, {}, true};
    }
    m_selectedVolume.set(disconnected);
    return {RefreshOutcome::disconnected, {}, false};
}

// Reconciles with the mounted volumes and turns the outcome into a notice. Capacity readings and
// the free space check follow for all outcomes, after the selection has settled.
void TessikModel::refreshVolumes() {
    const std::vector<StorageVolume> volumes = m_volumeProvider();
    const Reconciled r = reconcileSelectedVolume(volumes);
    const StorageVolume& selected = m_selectedVolume.value();
    switch (r.outcome) {
    case RefreshOutcome::disconnected:
        if (r.wasConnected)
            m_notice.set(selected.name + " was disconnected. Its receipts are kept; connect it again to continue.");
        break;
    case RefreshOutcome::reconnected:
        m_notice.set(selected.name + " is connected again.");
        break;
    case RefreshOutcome::identityChanged:
        // An equal mount path means the name or the startup flag changed; a different one means
        // the disk moved.
        if (r.previousMountPath == selected.mountPath)
            m_notice.set(selected.name + " changed, so its earlier scan was set aside. Scan it again before cleaning.");
        else
            m_notice.set(selected.name + " was reconnected at a new location. Scan it again before cleaning.");
        break;
    case RefreshOutcome::unchanged:
    case RefreshOutcome::refreshed:
        break;
    }
    recordCapacityReadings(now());
    checkFreeSpaceFloor(volumes);
}

// Switching throws away the services, the plan and running work, so each activity that depends on
// them must have ended first. An active plan blocks the switch even when nothing is running.
bool TessikModel::canChangeVolume() const {
    return !m_isScanning.value() && m_cleanupActivity.value() == CleanupActivity::idle &&
           !m_maintainIsWorking.value() && !m_activePlan.value() && !m_speedTest->isRunning() &&
           !m_partitioning->isBusy();
}

void TessikModel::selectVolume(const std::string& id) {
    if (id == m_selectedVolume->id) return;
    if (!canChangeVolume()) {
        m_notice.set("Finish what Dravik is doing before switching disks.");
        return;
    }
    // Asks for the mounted volumes afresh instead of using the published list, which may be out of
    // date by the time the user picks.
    const std::vector<StorageVolume> volumes = m_volumeProvider();
    for (const StorageVolume& v : volumes) {
        if (v.id != id || !v.isConnected) continue;
        // The mount path now answers with another identity, so a different disk sits there.
        // Leaving the loop leads to the error and the refresh below.
        if (m_volumeIdentity(v.mountPath) != id) break;
        const StorageVolume chosen = v;
        m_availableVolumes.set(volumes);
        transitionToConnectedVolume(chosen);
        editPreferences([&](AppPreferences& p) { p.lastVolumeID = id; });
        m_notice.set("Now managing " + chosen.name + ". Nothing has been scanned or changed.");
        return;
    }
    m_errorMessage.set("That disk is no longer connected.");
    refreshVolumes();
}

void TessikModel::selectStartupVolume() {
    for (const StorageVolume& v : m_availableVolumes.value())
        if (v.isStartup && v.isConnected) {
            // The id is copied because selectVolume replaces m_availableVolumes, which would leave
            // a reference into the loop's volume dangling.
            const std::string id = v.id;
            selectVolume(id);
            return;
        }
    m_errorMessage.set("The startup disk could not be found.");
}

// Makes a volume the selected one; the order matters. Work on the old volume is cancelled and its
// services dropped before the selection changes, then the new services are built and the old ids
// cleared before the empty scan is published. Loading the stored scan comes last, since
// adoptStoredSnapshot tests against the new selection. Callers pass a copy of their own, because
// the argument is still read after the published values have been replaced.
void TessikModel::transitionToConnectedVolume(const StorageVolume& volume) {
    cancelVolumeBoundWork();
    invalidateStorageServices();
    m_selectedVolume.set(volume);
    configureStorageServices(volume);
    resetTransientStateForVolumeChange();
    m_snapshot.set(emptyScan(volume));
    selectNewestReceiptOfVolume();
    scheduleMaintainModeWakeup();
    loadStoredSnapshot(volume);
}

// The same teardown as transitionToConnectedVolume, but no services are built and no stored scan
// is loaded. m_services stays empty, so code that tests for a scanner or planner finds none until
// the volume is back.
void TessikModel::forceDisconnectSelectedVolume(const std::vector<StorageVolume>& volumes) {
    StorageVolume disconnected = m_selectedVolume.value();
    disconnected.isConnected = false;
    cancelVolumeBoundWork();
    invalidateStorageServices();
    m_selectedVolume.set(disconnected);
    std::vector<StorageVolume> listed{disconnected};
    for (const StorageVolume& v : volumes)
        if (v.id != disconnected.id) listed.push_back(v);
    m_availableVolumes.set(StorageVolumeCatalog::deduplicatedAndSorted(listed));
    resetTransientStateForVolumeChange();
    m_snapshot.set(emptyScan(disconnected));
    selectNewestReceiptOfVolume();
    scheduleMaintainModeWakeup();
}

// Stops work tied to the volume being left and clears the progress it had published. It must run
// before the services are replaced, while the tasks still belong to the old ones.
void TessikModel::cancelVolumeBoundWork() {
    m_diskMapSession->reset();
    m_scanTask.cancel();
    m_cleanupTask.cancel();
    m_maintainTask.cancel();
    // The cancelled cleanup stays in its slot and ends through its own end step.
    m_scanTask = BackgroundTask();
    m_maintainTask = MainThreadAlarm();
    m_isScanning.set(false);
    // An occupied slot means that a cleanup or an emptying of the Trash has not ended yet. The
    // activity then stays as it is, which keeps canChangeVolume and new plans waiting for it.
    if (m_trashTask.isEmpty() && m_cleanupTask.isEmpty()) m_cleanupActivity.set(CleanupActivity::idle);
    m_cleanupProgress.set(std::nullopt);
    m_maintainIsWorking.set(false);
    m_scanPurpose = ScanPurpose::manual();
    m_lastAnnouncedScanCategory.reset();
    m_lastAnnouncedCleanupCategory.reset();
}

// The counter goes up here and again in configureStorageServices, so one transition takes it from,
// say, 4 to 6. What counts is that it differs from a value noted earlier, not by how much.
void TessikModel::invalidateStorageServices() {
    ++m_storageServiceGeneration;
    m_services = VolumeServices{};
}

void TessikModel::configureStorageServices(const StorageVolume& volume) {
    ++m_storageServiceGeneration;
    m_scanVolumeID = volume.id;
    m_services = m_makeServices(volume, m_startupHomeURL);
}

// Clears state that names items of the scan or volume being left. Ids and selections carried over
// would refer to candidates that the next snapshot does not hold.
void TessikModel::resetTransientStateForVolumeChange() {
    m_trashEmptyingResult.set(std::nullopt);
    m_makeRoomDraft.reset();
    m_selectedCandidateIDs.set({});
    m_inspectedCandidateID.set(std::nullopt);
    m_scheduledCleanupReviewID.set(std::nullopt);
    setActivePlan(std::nullopt);
    m_latestCleanup.set(std::nullopt);
    m_scanProgress.set(std::nullopt);
    m_aggressiveMakeRoomSnapshotID.set(std::nullopt);
    m_requestedMakeRoomTargetBytes.set(std::nullopt);
    m_scanSelectionOverrides.clear();
    m_scanPriorSelections.reset();
    m_isRefreshingCleanupResults.set(false);
    m_lastCleanupRefreshSnapshotID.reset();
}

void TessikModel::selectNewestReceiptOfVolume() {
    const std::vector<CleanupRecord> receipts = selectedVolumeHistory();
    // Takes the first receipt, so this gives the newest one just as long as m_history is kept
    // newest first.
    m_selectedHistoryID.set(receipts.empty() ? std::nullopt : std::optional<Uuid>(receipts.front().id));
}

void TessikModel::loadStoredSnapshot(const StorageVolume& volume) {
    // Not stored and never cancelled: the re-test before adopting is what
    // keeps a late result off another volume.
    m_tasks.launch([weak = weak_from_this(), executor = m_mainExecutor, store = m_snapshotStore,
                    volume](std::stop_token) {
        // Runs on the task, away from the main thread; the result is posted back, and the weak
        // pointer drops it if the model has gone by then.
        std::optional<ScanSnapshot> loaded = store->load(volume.id, volume.isStartup);
        executor->post([weak, volume, loaded = std::move(loaded)]() mutable {
            if (auto model = weak.lock()) model->adoptStoredSnapshot(volume, std::move(loaded));
        });
    });
}

// Publishes a stored scan if it still fits the selected volume. The result may arrive after
// another switch, a remount or a disconnect, so id, mount path and connection are compared with
// the volume it was loaded for.
void TessikModel::adoptStoredSnapshot(const StorageVolume& volume, std::optional<ScanSnapshot> loaded) {
    const StorageVolume& selected = m_selectedVolume.value();
    if (selected.id != volume.id || selected.mountPath != volume.mountPath || !selected.isConnected) return;
    if (!loaded || !snapshotBelongsToSelectedVolume(*loaded)) return;
    // One candidate without a file system identity is enough to discard the whole stored scan.
    for (const ScanCandidate& c : loaded->candidates)
        if (!c.fileSystemIdentity) return;

    // The selection is worked out anew from today's kept paths, exclusions and time, not taken
    // from the stored scan. It is finished before loaded is moved into m_snapshot below.
    const auto defaults = ScanSelectionPolicy::defaultSelection(loaded->candidates, keptPaths(),
                                                                excludedSinceScanTest(), now());
    std::set<Uuid> ids;
    for (const ScanCandidate& c : defaults) ids.insert(c.id);
    m_snapshot.set(std::move(*loaded));
    m_selectedCandidateIDs.set(std::move(ids));
    selectNewestReceiptOfVolume();
    m_notice.set("Loaded the saved scan for " + volume.name + ". Scan again before approving stale results.");
}

// Run before work that reads the disk. It is more than a question: it reconciles the selection,
// which can replace the snapshot, clear the plan and set an error message. A false result means
// the caller must stop, since its own paths may belong to the old root.
bool TessikModel::validateSelectedVolumeForRead() {
    // Copies, because reconciling may replace the selected volume they are compared with below.
    const std::string notedID = m_selectedVolume->id;
    const std::string notedMount = m_selectedVolume->mountPath;
    const std::vector<StorageVolume> volumes = m_volumeProvider();
    const Reconciled r = reconcileSelectedVolume(volumes);
    const StorageVolume& selected = m_selectedVolume.value();
    // Refused even though the volume is usable again: the request was made with paths under the
    // old root or name.
    if (r.outcome == RefreshOutcome::identityChanged) {
        m_errorMessage.set(selected.name +
                           " was remounted or renamed. Dravik refreshed its root and cleared old paths; start the "
                           "action again.");
        return false;
    }
    if (r.outcome == RefreshOutcome::disconnected) {
        m_errorMessage.set("Reconnect " + selected.name + " before scanning or reviewing its files.");
        return false;
    }
    // The list alone is not enough; the path must exist and answer with the noted identity. A
    // volume that has just reconnected at the same place can pass here.
    if (selected.id == notedID && selected.mountPath == notedMount && selected.isConnected &&
        m_exists(selected.mountPath) && m_volumeIdentity(selected.mountPath) == notedID)
        return true;
    // The volume is listed, but its path is missing or holds something else, so it is treated as
    // disconnected.
    forceDisconnectSelectedVolume(volumes);
    m_errorMessage.set("The mounted volume identity changed before Dravik could verify it. No action was started.");
    return false;
}

// The read check goes first because it refreshes the selected volume; whether it is writable and
// which root the scan must match are judged on those fresh values.
bool TessikModel::validateSelectedVolumeForWrite() {
    if (!validateSelectedVolumeForRead()) return false;
    const StorageVolume& selected = m_selectedVolume.value();
    if (!selected.isWritable) {
        m_errorMessage.set(selected.name + " is read-only. Dravik can map it, but cannot move items to Trash.");
        return false;
    }
    if (!snapshotBelongsToSelectedVolume(m_snapshot.value())) {
        m_errorMessage.set("The current scan belongs to another volume or mount path. Scan " + selected.name +
                           " before creating a cleanup plan.");
        return false;
    }
    return true;
}

// Decides whether a scan's paths may be used on the selected volume. A scan without a volume id
// counts as one of the startup disk. For the startup disk the root must be missing or "/"; for
// another disk it must be present and equal the mount path once both are standardized.
bool TessikModel::snapshotBelongsToSelectedVolume(const ScanSnapshot& snapshot) const {
    const StorageVolume& selected = m_selectedVolume.value();
    if (snapshot.volumeID ? *snapshot.volumeID != selected.id : !selected.isStartup) return false;
    if (selected.isStartup) return !snapshot.volumeRootPath || *snapshot.volumeRootPath == "/";
    return snapshot.volumeRootPath &&
           PathRules::standardize(*snapshot.volumeRootPath) == PathRules::standardize(selected.mountPath);
}

// Asks the system anew where a receipt's volume is. The first match decides: if it is disconnected
// or its path answers with another identity, the result is nothing and no further volume is tried.
// A receipt without a volume id means the startup disk.
std::optional<StorageVolume> TessikModel::freshlyResolvedVolume(const CleanupRecord& record) const {
    const std::vector<StorageVolume> volumes = m_volumeProvider();
    for (const StorageVolume& v : volumes) {
        if (record.volumeID ? v.id != *record.volumeID : !v.isStartup) continue;
        if (!v.isConnected || !m_exists(v.mountPath) || m_volumeIdentity(v.mountPath) != v.id) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// Reads the published list without asking the system, so it is only as fresh as the last refresh.
// A volume kept in the list as disconnected gives false.
bool TessikModel::isVolumeConnected(const CleanupRecord& record) const {
    for (const StorageVolume& v : m_availableVolumes.value())
        if (record.volumeID ? v.id == *record.volumeID : v.isStartup) return v.isConnected;
    return false;
}

std::optional<std::string> TessikModel::volumeID(const std::string& containingPath) const {
    return VolumePaths::volumeID(containingPath, m_availableVolumes.value());
}

bool TessikModel::recordBelongsToSelectedVolume(const CleanupRecord& record) const {
    const StorageVolume& selected = m_selectedVolume.value();
    return record.volumeID ? *record.volumeID == selected.id : selected.isStartup;
}

std::vector<CleanupRecord> TessikModel::selectedVolumeHistory() const {
    std::vector<CleanupRecord> receipts;
    for (const CleanupRecord* r : selectedVolumeReceipts()) receipts.push_back(*r);
    return receipts;
}

// The pointers lead into m_history and end with its next change; a caller that keeps receipts
// longer needs the copies from selectedVolumeHistory.
std::vector<const CleanupRecord*> TessikModel::selectedVolumeReceipts() const {
    std::vector<const CleanupRecord*> receipts;
    for (const CleanupRecord& r : m_history.value())
        if (recordBelongsToSelectedVolume(r)) receipts.push_back(&r);
    return receipts;
}

}  // namespace dravik
