#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/StorageVolume.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "core/ScanSnapshot.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/VolumeSession.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// The volume the model works on: the mounted volumes it follows, the one
// selected, the identity checks before any read or write of it, and the
// session of everything that belongs to it (VolumeSession), replaced whole
// whenever the selected volume changes.
//
// Threads and ownership:
// - Main thread only. The volume list and the identities are read through
//   the environment's functions, synchronously (no file-system work beyond
//   testing that a mount path exists).
// - A volume change runs in one order: the work bound to the old volume
//   stops (hooks().stopVolumeBoundWork), the services' generation moves on,
//   the new volume is published, a fresh session replaces the old one whole
//   (its fields notify in the record's order), then hooks().sessionBegan
//   lets the other parts start over on it.
class WorkingVolume {
public:
    // What the rest of the model does around a volume change; set once by
    // the composition.
    struct Hooks {
        // Before the session ends: the map, the scan, the cleanup-type task
        // and Maintain Mode's wake-up let go of the volume.
        std::function<void()> stopVolumeBoundWork;
        // After a fresh session began; `connected` is false after a forced
        // disconnection, which keeps no services.
        std::function<void(const StorageVolume& volume, bool connected)> sessionBegan;
        // After every fresh read of the volume list by refreshVolumes().
        std::function<void(const std::vector<StorageVolume>& volumes)> volumesRead;
        // Whether a page model beside the central one runs work that pins
        // the volume (a speed test, partitioning).
        std::function<bool()> neighbourIsBusy;
    };

    // Picks the stored last volume when it is mounted, else the startup
    // volume (a fallback at "/" when the list has none), and builds its
    // services. Reads the volume list once. `generation`: the counter of the
    // services' generations, its own when null (a test holds it to move it
    // on under running work).
    WorkingVolume(const ModelEnvironment& environment, ModelSettings& settings, ModelNavigation& navigation,
                  ModelActivity& activity, std::shared_ptr<Generation> generation = nullptr);
    WorkingVolume(const WorkingVolume&) = delete;
    WorkingVolume& operator=(const WorkingVolume&) = delete;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    const Observable<std::vector<StorageVolume>>& availableVolumes() const { return m_availableVolumes; }
    const Observable<StorageVolume>& selectedVolume() const { return m_selectedVolume; }
    // The selected volume's session; the other parts write its fields
    // through their own operations.
    VolumeSessionSlot& session() { return m_session; }
    const VolumeSessionSlot& session() const { return m_session; }

    // The services of the session and the generation they were built under
    // (it moves on whenever they are dropped or rebuilt).
    const std::string& scanVolumeID() const { return m_session->scanVolumeID; }
    const std::shared_ptr<FileSystemScanner>& scanner() const { return m_session->services.scanner; }
    const std::shared_ptr<FileSystemCleanupExecutor>& executor() const { return m_session->services.executor; }
    const std::shared_ptr<CleanupPlanner>& planner() const { return m_session->services.planner; }
    const VolumeServices& services() const { return m_session->services; }
    const Generation& generation() const { return *m_generation; }
    std::uint64_t storageServiceGeneration() const { return m_generation->value(); }

    // Reads the volume list again and follows the selected volume in it,
    // saying what changed.
    void refreshVolumes();
    // Takes the free and total space the system reports now for the volumes
    // shown, each still mounted as shown; which volumes there are and which
    // is selected stay for refreshVolumes() to follow.
    void refreshCapacities();
    // Switches to a connected volume, when nothing runs that pins the volume.
    void selectVolume(const std::string& id);
    void selectStartupVolume();
    bool canChangeVolume() const;
    // Before any read or write of the selected volume: false, with the
    // error set, when it is gone, moved or changed (or read-only, or the scan
    // belongs elsewhere, for a write).
    bool validateSelectedVolumeForRead();
    bool validateSelectedVolumeForWrite();
    bool snapshotBelongsToSelectedVolume(const ScanSnapshot& snapshot) const;

    // The volume of a receipt as mounted now, its identity checked; none
    // when it is not mounted as recorded.
    std::optional<StorageVolume> freshlyResolvedVolume(const CleanupRecord& record) const;
    // A new executor on the receipt's volume as mounted now (the selected
    // volume's may stand for another mount of it); none, after a message,
    // when it is not mounted as recorded.
    std::shared_ptr<FileSystemCleanupExecutor> executorFor(const CleanupRecord& record);
    bool isVolumeConnected(const CleanupRecord& record) const;
    bool recordBelongsToSelectedVolume(const CleanupRecord& record) const;
    // The volumes mounted now, read afresh (the list published is not changed).
    std::vector<StorageVolume> mountedVolumes() const { return m_env.volumeProvider(); }
    // The listed volume that holds a path.
    std::optional<std::string> volumeID(const std::string& containingPath) const;

private:
    struct Choice {
        std::vector<StorageVolume> available;
        StorageVolume selected;
    };
    static Choice initialChoice(const ModelEnvironment& environment, const AppPreferences& preferences);
    WorkingVolume(const ModelEnvironment& environment, ModelSettings& settings, ModelNavigation& navigation,
                  ModelActivity& activity, std::shared_ptr<Generation> generation, Choice choice);

    enum class RefreshOutcome { unchanged, refreshed, reconnected, identityChanged, disconnected };
    struct Reconciled {
        RefreshOutcome outcome = RefreshOutcome::unchanged;
        std::string previousMountPath;  // identityChanged
        bool wasConnected = false;      // disconnected
    };

    Reconciled reconcileSelectedVolume(const std::vector<StorageVolume>& volumes);
    void transitionToConnectedVolume(const StorageVolume& volume);
    void forceDisconnectSelectedVolume(const std::vector<StorageVolume>& volumes);

    const ModelEnvironment& m_env;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
    Hooks m_hooks;

    Observable<std::vector<StorageVolume>> m_availableVolumes;
    Observable<StorageVolume> m_selectedVolume;
    std::shared_ptr<Generation> m_generation;
    VolumeSessionSlot m_session;
};

}  // namespace dravik
