// The selected volume: following the mounted volumes, switching between
// them, and the identity checks before any read or write of the disk.

#include "model/WorkingVolume.h"

#include "cleanup/StorageVolumeCatalog.h"
#include "core/PathRules.h"
#include "model/VolumePaths.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// Keeps one selected volume in step with the mounted volumes: the published list, the selection,
// the generation counter and the session change together. refreshVolumes() and
// validateSelectedVolumeForRead() both pass a fresh list to reconcileSelectedVolume(), which
// either updates the facts in place or replaces the session through transitionToConnectedVolume()
// or forceDisconnectSelectedVolume(), and tells its caller which case it met. The write check runs
// the read check first, then adds its own conditions. Lookups for a receipt find the receipt's own
// volume and leave the selection alone. Hooks may be unset, so each call tests them first.
WorkingVolume::Choice WorkingVolume::initialChoice(const ModelEnvironment& env, const AppPreferences& preferences) {
    const std::vector<StorageVolume> volumes = env.volumeProvider();
    StorageVolume startup;
    bool haveStartup = false;
    for (const StorageVolume& v : volumes)
        if (v.isStartup) {
            startup = v;
            haveStartup = true;
            break;
        }
    // Without a volume marked as startup, one is built from what "/" reports, so there is a
    // selection even when the list is empty.
    if (!haveStartup)
        startup = StorageVolumeCatalog::fallbackStartupVolume(env.volumeIdentity("/"), env.storageAt("/"),
                                                              VolumeInfoProvider::system().isWritable("/"));

    StorageVolume selected = startup;
    // Matched by ID alone, so a volume remembered under another mount path is still found. With no
    // stored ID, or one that is not listed, the startup volume stays selected.
    if (preferences.lastVolumeID)
        for (const StorageVolume& v : volumes)
            if (v.id == *preferences.lastVolumeID) {
                selected = v;
                break;
            }
    return {volumes.empty() ? std::vector<StorageVolume>{startup} : volumes, selected};
}

// Delegates so that initialChoice() runs once and its single reading of the volumes supplies the
// list, the selection and the services.
WorkingVolume::WorkingVolume(const ModelEnvironment& environment, ModelSettings& settings, ModelNavigation& navigation,
                             ModelActivity& activity, std::shared_ptr<Generation> generation)
    : WorkingVolume(environment, settings, navigation, activity, std::move(generation),
                    initialChoice(environment, settings.preferences())) {}

// The selected volume is copied, not moved, out of `choice`: members are initialized in the order
// the class declares them, and m_session still reads it last.
WorkingVolume::WorkingVolume(const ModelEnvironment& environment, ModelSettings& settings, ModelNavigation& navigation,
                             ModelActivity& activity, std::shared_ptr<Generation> generation, Choice choice)
    : m_env(environment),
      m_settings(settings),
      m_navigation(navigation),
      m_activity(activity),
      m_availableVolumes(std::move(choice.available)),
      m_selectedVolume(choice.selected),
      m_generation(generation ? std::move(generation) : std::make_shared<Generation>()),
      m_session(VolumeSession::of(choice.selected, environment.makeServices(choice.selected,
                                                                            environment.startupHomeURL))) {}

// Follows the selected volume by ID and returns what happened, leaving the wording to the callers.
// The cases are tested from strongest to weakest: a new path or name wins over a reconnection, so
// a volume that returns elsewhere counts as identityChanged, not reconnected.
WorkingVolume::Reconciled WorkingVolume::reconcileSelectedVolume(const std::vector<StorageVolume>& volumes) {
    // A copy, because the old facts are still compared after m_selectedVolume has been set.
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
        // Carries the old mount path even when only the name or startup role changed;
        // refreshVolumes() compares it with the new path to choose its message.
        const Reconciled changed{RefreshOutcome::identityChanged, old.mountPath, false};
        if (found.mountPath != old.mountPath || found.name != old.name) {
            transitionToConnectedVolume(found);
            return changed;
        }
        // Same path and name, but the volume was away: its session was begun without services, so
        // a new one is needed before work can go on.
        if (!old.isConnected) {
            transitionToConnectedVolume(found);
            return found.isStartup != old.isStartup ? changed : Reconciled{RefreshOutcome::reconnected, {}, false};
        }
        // The startup role decides which snapshots and receipts count as this volume's, so a
        // change of role starts a new session too.
        if (found.isStartup != old.isStartup) {
            transitionToConnectedVolume(found);
            return changed;
        }
        // What may still differ here, such as the space figures or writability, does not end the
        // session: scan results and services stay.
        m_selectedVolume.set(found);
        // A plan cannot run on a volume that became read-only.
        if (!found.isWritable) m_session.activePlan.set(std::nullopt);
        return {found == old ? RefreshOutcome::unchanged : RefreshOutcome::refreshed, {}, false};
    }

    StorageVolume disconnected = old;
    disconnected.isConnected = false;
    // The missing volume is put back into the list, marked as disconnected, so the selection still
    // has its entry there.
    std::vector<StorageVolume> listed{disconnected};
    listed.insert(listed.end(), volumes.begin(), volumes.end());
    m_availableVolumes.set(StorageVolumeCatalog::deduplicatedAndSorted(listed));
    // Only the step from connected to disconnected ends the session. Later refreshes while the
    // volume stays away return wasConnected as false, so the notice is not repeated.
    if (old.isConnected) {
        forceDisconnectSelectedVolume(volumes);
        return {RefreshOutcome::disconnected, {}, true};
    }
    m_selectedVolume.set(disconnected);
    return {RefreshOutcome::disconnected, {}, false};
}

void WorkingVolume::refreshVolumes() {
    const std::vector<StorageVolume> volumes = m_env.volumeProvider();
    const Reconciled r = reconcileSelectedVolume(volumes);
    const StorageVolume& selected = m_selectedVolume.value();
    switch (r.outcome) {
    case RefreshOutcome::disconnected:
        if (r.wasConnected)
            m_navigation.setNotice(selected.name +
                                   " was disconnected. Its receipts are kept; connect it again to continue.");
        break;
    case RefreshOutcome::reconnected:
        m_navigation.setNotice(selected.name + " is connected again.");
        break;
    case RefreshOutcome::identityChanged:
        // A volume renamed while it stays at "/mnt/a" gets the first message; one that moved from
        // "/mnt/a" to "/mnt/b" gets the second.
        if (r.previousMountPath == selected.mountPath)
            m_navigation.setNotice(selected.name +
                                   " changed, so its earlier scan was set aside. Scan it again before cleaning.");
        else
            m_navigation.setNotice(selected.name +
                                   " was reconnected at a new location. Scan it again before cleaning.");
        break;
    case RefreshOutcome::unchanged:
    case RefreshOutcome::refreshed:
        break;
    }
    // Runs last, once the selection is settled, and for each outcome, including unchanged.
    if (m_hooks.volumesRead) m_hooks.volumesRead(volumes);
}

// Updates figures only, so neither the session nor the generation is touched. A volume whose ID,
// path or connection no longer matches keeps its old figures, and observables are set only when a
// number really changed.
void WorkingVolume::refreshCapacities() {
    const std::vector<StorageVolume> now = m_env.volumeProvider();
    // Copies the figures read now into `shown`; false when they were its own.
    const auto takeFigures = [&now](StorageVolume& shown) {
        if (!shown.isConnected) return false;
        for (const StorageVolume& v : now)
            if (v.id == shown.id && v.mountPath == shown.mountPath && v.isConnected) {
                if (v.total == shown.total && v.available == shown.available) return false;
                shown.total = v.total;
                shown.available = v.available;
                return true;
            }
        return false;
    };
    std::vector<StorageVolume> listed = m_availableVolumes.value();
    bool listChanged = false;
    // takeFigures() must stand left of the ||. The other way round, the first changed volume would
    // short-circuit the test and the rest would keep their old figures.
    for (StorageVolume& v : listed) listChanged = takeFigures(v) || listChanged;
    if (listChanged) m_availableVolumes.set(std::move(listed));
    // The selection is held apart from the list, so it needs the same update of its own.
    StorageVolume selected = m_selectedVolume.value();
    if (takeFigures(selected)) m_selectedVolume.set(std::move(selected));
}

// An active plan blocks the switch even when nothing is running, since a plan belongs to the
// session that the switch would replace. An unset neighbour hook counts as not busy.
bool WorkingVolume::canChangeVolume() const {
    return !m_activity.isScanning().value() && m_activity.cleanupIsIdle() && !m_activity.maintainIsWorking().value() &&
           !m_session.activePlan.value() && !(m_hooks.neighbourIsBusy && m_hooks.neighbourIsBusy());
}

void WorkingVolume::selectVolume(const std::string& id) {
    if (id == m_selectedVolume->id) return;
    if (!canChangeVolume()) {
        m_navigation.setNotice("Finish what Dravik is doing before switching disks.");
        return;
    }
    const std::vector<StorageVolume> volumes = m_env.volumeProvider();
    for (const StorageVolume& v : volumes) {
        if (v.id != id || !v.isConnected) continue;
        // The list may be out of date by now, so the identity is read again at the mount path. On
        // a mismatch the loop ends and the switch fails as if the disk were gone.
        if (m_env.volumeIdentity(v.mountPath) != id) break;
        const StorageVolume chosen = v;
        m_availableVolumes.set(volumes);
        transitionToConnectedVolume(chosen);
        // Stored only after a completed switch; initialChoice() reads it at the next start.
        m_settings.editPreferences([&](AppPreferences& p) { p.lastVolumeID = id; });
        m_navigation.setNotice("Now managing " + chosen.name + ". Nothing has been scanned or changed.");
        return;
    }
    m_navigation.setErrorMessage("That disk is no longer connected.");
    refreshVolumes();
}

void WorkingVolume::selectStartupVolume() {
    for (const StorageVolume& v : m_availableVolumes.value())
        if (v.isStartup && v.isConnected) {
            // Copied out of the list first, because selectVolume() replaces m_availableVolumes and
            // still uses the ID afterwards.
            const std::string id = v.id;
            selectVolume(id);
            return;
        }
    m_navigation.setErrorMessage("The startup disk could not be found.");
}

// The generation moves twice. With the counter at 4, the new selection is published under 5 and
// the services are built under 6, so work that noted 4 or 5 can tell that it is outdated. `volume`
// must not refer into m_selectedVolume or the session, both of which are replaced here; the
// callers pass their own copies.
void WorkingVolume::transitionToConnectedVolume(const StorageVolume& volume) {
    if (m_hooks.stopVolumeBoundWork) m_hooks.stopVolumeBoundWork();
    m_generation->advance();  // the old services are dropped
    m_selectedVolume.set(volume);
    m_generation->advance();  // and the new ones built
    m_session.replace(VolumeSession::of(volume, m_env.makeServices(volume, m_env.startupHomeURL)));
    if (m_hooks.sessionBegan) m_hooks.sessionBegan(volume, true);
}

// Ends the session with an empty set of services, so the generation moves only once.
void WorkingVolume::forceDisconnectSelectedVolume(const std::vector<StorageVolume>& volumes) {
    StorageVolume disconnected = m_selectedVolume.value();
    disconnected.isConnected = false;
    if (m_hooks.stopVolumeBoundWork) m_hooks.stopVolumeBoundWork();
    m_generation->advance();  // the services are dropped
    m_selectedVolume.set(disconnected);
    std::vector<StorageVolume> listed{disconnected};
    // The volume can still be in the fresh list when its identity check failed, so its connected
    // entry is left out in favour of the disconnected one.
    for (const StorageVolume& v : volumes)
        if (v.id != disconnected.id) listed.push_back(v);
    m_availableVolumes.set(StorageVolumeCatalog::deduplicatedAndSorted(listed));
    m_session.replace(VolumeSession::of(disconnected, VolumeServices{}));
    if (m_hooks.sessionBegan) m_hooks.sessionBegan(disconnected, false);
}

bool WorkingVolume::validateSelectedVolumeForRead() {
    // Noted before reconciling, which may replace the selection, so the final test compares
    // against what the caller was working on.
    const std::string notedID = m_selectedVolume->id;
    const std::string notedMount = m_selectedVolume->mountPath;
    const std::vector<StorageVolume> volumes = m_env.volumeProvider();
    const Reconciled r = reconcileSelectedVolume(volumes);
    const StorageVolume& selected = m_selectedVolume.value();
    // The new selection may be perfectly usable, but the action was begun with paths from the old
    // one, so it has to be started again.
    if (r.outcome == RefreshOutcome::identityChanged) {
        m_navigation.setErrorMessage(selected.name +
                                     " was remounted or renamed. Dravik refreshed its root and cleared old paths; "
                                     "start the action again.");
        return false;
    }
    if (r.outcome == RefreshOutcome::disconnected) {
        m_navigation.setErrorMessage("Reconnect " + selected.name + " before scanning or reviewing its files.");
        return false;
    }
    // The list alone is not enough: the mount path must exist and report the noted ID at this
    // moment. A volume that has just reconnected unchanged passes here too.
    if (selected.id == notedID && selected.mountPath == notedMount && selected.isConnected &&
        m_env.exists(selected.mountPath) && m_env.volumeIdentity(selected.mountPath) == notedID)
        return true;
    forceDisconnectSelectedVolume(volumes);
    m_navigation.setErrorMessage(
        "The mounted volume identity changed before Dravik could verify it. No action was started.");
    return false;
}

bool WorkingVolume::validateSelectedVolumeForWrite() {
    // Comes first because it can replace the session; the writability and the snapshot below are
    // then the current ones.
    if (!validateSelectedVolumeForRead()) return false;
    const StorageVolume& selected = m_selectedVolume.value();
    if (!selected.isWritable) {
        m_navigation.setErrorMessage(selected.name +
                                     " is read-only. Dravik can map it, but cannot move items to Trash.");
        return false;
    }
    if (!snapshotBelongsToSelectedVolume(m_session.snapshot.value())) {
        m_navigation.setErrorMessage("The current scan belongs to another volume or mount path. Scan " +
                                     selected.name + " before creating a cleanup plan.");
        return false;
    }
    return true;
}

// A snapshot without a volume ID counts as the startup volume's, where a missing root means "/".
// Elsewhere both are required: a matching ID with root "/mnt/a" is refused once the volume is
// mounted at "/mnt/b".
bool WorkingVolume::snapshotBelongsToSelectedVolume(const ScanSnapshot& snapshot) const {
    const StorageVolume& selected = m_selectedVolume.value();
    if (snapshot.volumeID ? *snapshot.volumeID != selected.id : !selected.isStartup) return false;
    if (selected.isStartup) return !snapshot.volumeRootPath || *snapshot.volumeRootPath == "/";
    return snapshot.volumeRootPath &&
           PathRules::standardize(*snapshot.volumeRootPath) == PathRules::standardize(selected.mountPath);
}

std::optional<StorageVolume> WorkingVolume::freshlyResolvedVolume(const CleanupRecord& record) const {
    const std::vector<StorageVolume> volumes = m_env.volumeProvider();
    for (const StorageVolume& v : volumes) {
        // A record without a volume ID stands for the startup volume. The first match decides: if
        // it fails the checks below, no other volume is tried.
        if (record.volumeID ? v.id != *record.volumeID : !v.isStartup) continue;
        if (!v.isConnected || !m_env.exists(v.mountPath) || m_env.volumeIdentity(v.mountPath) != v.id)
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

std::shared_ptr<FileSystemCleanupExecutor> WorkingVolume::executorFor(const CleanupRecord& record) {
    std::optional<StorageVolume> volume = freshlyResolvedVolume(record);
    if (!volume) {
        m_navigation.setErrorMessage("Reconnect " + record.volumeName.value_or("the original volume") +
                                     " before using its recovery record.");
        return nullptr;
    }
    return m_env.makeServices(*volume, m_env.startupHomeURL).executor;
}

// Answers from the published list without a fresh read or identity check, so it suits display;
// executorFor() goes through freshlyResolvedVolume() instead.
bool WorkingVolume::isVolumeConnected(const CleanupRecord& record) const {
    for (const StorageVolume& v : m_availableVolumes.value())
        if (record.volumeID ? v.id == *record.volumeID : v.isStartup) return v.isConnected;
    return false;
}

std::optional<std::string> WorkingVolume::volumeID(const std::string& containingPath) const {
    return VolumePaths::volumeID(containingPath, m_availableVolumes.value());
}

bool WorkingVolume::recordBelongsToSelectedVolume(const CleanupRecord& record) const {
    const StorageVolume& selected = m_selectedVolume.value();
    return record.volumeID ? *record.volumeID == selected.id : selected.isStartup;
}

}  // namespace dravik
