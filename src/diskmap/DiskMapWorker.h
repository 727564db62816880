#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/DiskMapAccessLevel.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "devtools/HeldFile.h"
#include "devtools/ProtectedSpaceMeasurement.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapPreparedUpdate.h"
#include "diskmap/DiskMapPresentation.h"
#include "diskmap/DiskMapWorkerError.h"
#include "diskmap/OverviewStorageInventory.h"
#include "diskmap/RecordedDiskMapMove.h"

namespace dravik {

class VolumeInfo;
class WorkerPool;

// What a map worker uses besides its fields; the running system's by default.
struct DiskMapWorkerServices {
    using OverviewInventoryBuilder =
        std::function<OverviewStorageInventory(const DiskMapNode& root, const StorageSnapshot& storage)>;
    // Builds the Overview areas of a map: the storage alone, no areas, empty
    // unless the storage rules are installed.
    OverviewInventoryBuilder overviewInventory = storageOnly;
    static OverviewStorageInventory storageOnly(const DiskMapNode& root, const StorageSnapshot& storage);
    const VolumeInfo* volumes = nullptr;  // the system's when null; must outlive the worker
    WorkerPool* pool = nullptr;           // the executor's pool; the shared small pool when null
};

// A node to open a map read anew at.
struct DiskMapWorkerReturn {
    std::string nodeID;
    std::string path;
    bool operator==(const DiskMapWorkerReturn&) const = default;
};

// Turns everything known about the map of one volume (scan snapshots, the
// candidates of the last category scan, recorded moves, the node on show,
// held files, protected space) into presentations for the map session.
// One worker per volume on show, never shared between volumes.
//
// Threads: every operation is queued on the worker's own serial executor (a
// strand on a small shared pool) and runs there, one at a time, in the order
// the operations were called; never on the caller's thread. Each returns a
// future of its result. It fails with DiskMapWorkerError::volumeUnavailable
// when the volume is disconnected or another volume is mounted at its path,
// and with CancellationError once the caller's `stop` is requested (checked
// before the operation starts, between its steps and inside its loops); a
// failed operation leaves the worker as it was, except where noted. Never
// wait for a future of a worker on that worker's executor.
//
// Lifetime: queued operations keep the worker's state alive; dropping the
// last DiskMapWorker object lets them finish and then frees it.
class DiskMapWorker {
public:
    // Functions the worker holds. Each may be called from any thread; the
    // worker calls them on its executor.
    using StorageSnapshotSource = std::function<StorageSnapshot(const std::string& folder)>;
    using VolumeIdentitySource = std::function<std::string(const std::string& folder)>;
    using ItemExists = std::function<bool(const std::string& path)>;

    // The worker's fields, in order, with their values at creation.
    struct Fields {
        StorageVolume volume;                   // fixed for the worker's life
        StorageSnapshotSource storageSnapshot;  // total and available bytes of the volume now
        VolumeIdentitySource volumeIdentity;    // identity of the volume mounted at a folder
        std::vector<ScanCandidate> candidates;  // of the last category scan
        StorageSnapshot fallbackStorage;        // used whenever a measurement has a total below 1
        // After normalisation, edits and preview merging; shared, never changed.
        std::shared_ptr<const DiskMapInventorySnapshot> inventory;
        bool inventoryIsNormalized = true;  // inventory->root has its hierarchy restored
        // The cached map on show as a preview, merged with live partial results.
        std::shared_ptr<const DiskMapInventorySnapshot> restoredPreview;
        DiskMapAccessLevel accessLevel = DiskMapAccessLevel::unknown;  // of the last snapshot consumed
        std::optional<DiskMapPresentation> presentation;               // the last one published
        std::string selectedNodeID = "disk://root";  // the current node of the last presentation
        // After a refresh: the node the person was in, opened once the map
        // holds it (the nearest folder above it meanwhile) unless they open
        // another first; dropped when a final map lacks it.
        std::optional<DiskMapWorkerReturn> returnTo;
        std::uint64_t revision = 0;                  // raised on every published update
        std::uint64_t contentRevision = 0;           // raised whenever the map's content changed
        std::uint64_t presentationRevision = 0;      // the revision of the last changed presentation
        std::optional<OverviewStorageInventory> overviewInventory;  // of the last content
        std::vector<RecordedDiskMapMove> recordedMoves;             // of this volume only
        ItemExists itemExists;
        std::optional<ProtectedSpaceMeasurement> protectedSpace;  // of this volume only
        std::vector<HeldFile> heldFiles;
    };

    using Services = DiskMapWorkerServices;

    // `storage` becomes the fallback storage; of `recordedMoves` and
    // `protectedSpace` only those of the volume are kept.
    DiskMapWorker(StorageVolume volume, std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                  StorageSnapshotSource storageSnapshot = defaultStorageSnapshot,
                  VolumeIdentitySource volumeIdentity = defaultVolumeIdentity,
                  std::vector<RecordedDiskMapMove> recordedMoves = {}, ItemExists itemExists = defaultItemExists,
                  std::optional<ProtectedSpaceMeasurement> protectedSpace = std::nullopt, Services services = {});
    ~DiskMapWorker();
    DiskMapWorker(const DiskMapWorker&) = delete;
    DiskMapWorker& operator=(const DiskMapWorker&) = delete;

    // The defaults: statvfs; the volume catalog's identity; lstat, where
    // only "no such file" means gone (an item that cannot be examined for
    // another reason counts as existing).
    static StorageSnapshot defaultStorageSnapshot(const std::string& folder);
    static std::string defaultVolumeIdentity(const std::string& folder);
    static bool defaultItemExists(const std::string& path);

    // Takes one snapshot of the whole-disk scan; none when it is ignored
    // (another volume or root path; a live partial result while a complete
    // map is held at the same access level).
    std::future<std::optional<DiskMapPreparedUpdate>> consume(DiskMapInventorySnapshot snapshot,
                                                              std::stop_token stop = {});
    // Takes new candidates and the volume's storage (the fallback from now
    // on); reuses the presentation on show when the candidates are equal and
    // the free space moved by at most a ten-thousandth of the total.
    std::future<DiskMapPreparedUpdate> update(std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                                              std::stop_token stop = {});
    // The same with the worker's own candidates and fallback storage, read
    // when the operation runs.
    std::future<DiskMapPreparedUpdate> update(std::stop_token stop = {});
    // Records moves of this volume and edits the map instead of scanning it
    // again; none when nothing on show changes. Moves are kept even when the
    // operation is cancelled after recording them.
    std::future<std::optional<DiskMapPreparedUpdate>> record(std::vector<RecordedDiskMapMove> moves,
                                                             std::stop_token stop = {});
    // Shows the node `nodeID` (the root when the map has no such node).
    std::future<DiskMapPreparedUpdate> focus(std::string nodeID, std::stop_token stop = {});
    // Opens the map at node `nodeID` (at `path`) once a scan snapshot holds
    // it, as Fields::returnTo says; for a map read anew.
    std::future<void> returnTo(std::string nodeID, std::string path);
    // Takes a new list of held files; none when it and the free space are
    // unchanged, or before the first scan snapshot.
    std::future<std::optional<DiskMapPreparedUpdate>> heldFilesChanged(std::vector<HeldFile> files,
                                                                       std::stop_token stop = {});
    // Takes a protected-space measurement of this volume and opens the map
    // at the residual space it divides; none for another volume, or before
    // the first scan snapshot.
    std::future<std::optional<DiskMapPreparedUpdate>> measuredProtectedSpace(ProtectedSpaceMeasurement measurement,
                                                                             std::stop_token stop = {});

    // A copy of the fields, read on the executor after every operation
    // called before.
    std::future<Fields> fields() const;

    // Whether the calling thread is running an operation of this worker.
    bool isOnExecutor() const;

private:
    class State;
    std::shared_ptr<State> m_state;
};

}  // namespace dravik
