#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "cleanup/StorageVolume.h"
#include "diskmap/DiskMapSession.h"
#include "platform/AccessibilityAnnouncing.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/MainExecutor.h"
#include "platform/SerialExecutor.h"
#include "platform/Workspace.h"
#include "model/VolumeSession.h"
#include "storage/CapacityHistoryStore.h"
#include "storage/StorageStoryStore.h"

namespace dravik {

// Builds the services of a volume for the standardised home folder of the
// startup volume. Does no file-system work.
using MakeVolumeServices = std::function<VolumeServices(const StorageVolume& volume, const std::string& startupHome)>;

// What every part of the central model shares: the main thread and the
// clock, the task groups, the stores and the queues their calls run on, the
// storage-map session and the system's answers about volumes and paths.
// Built once by TessikModel::create and fixed for the model's life; every
// part holds it by reference.
//
// Threads: the members are set before any part exists and never change.
// The queues take jobs from any thread; the stores are called only from
// their queues (and the load at start-up), never from the main thread.
struct ModelEnvironment {
    std::shared_ptr<MainExecutor> mainExecutor;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<AccessibilityAnnouncing> announcer;
    // Every task the model starts; tests and an orderly shutdown wait on it.
    TaskGroup tasks;
    // Loops that never end by themselves (the hourly sampling, the floor
    // check, Maintain Mode's wake-up) stay out of `tasks`; releasing the
    // model stops them.
    TaskGroup samplingTasks;
    // The person's home folder, standardised: the home of the startup
    // volume's scans and cleanups.
    std::string startupHomeURL;

    std::shared_ptr<SnapshotStore> snapshotStore;
    std::shared_ptr<HistoryStore> historyStore;
    std::shared_ptr<CapacityHistoryStore> capacityHistoryStore;
    // None: a finished scan records nothing in the Storage Story.
    std::shared_ptr<StorageStoryStore> storageStoryStore;
    // Every history-store write and every save of a scan, one at a time in
    // the order issued, so that a pruned scan never overtakes a saved one.
    std::shared_ptr<SerialExecutor> storeWrites = std::make_shared<SerialExecutor>();
    std::shared_ptr<SerialExecutor> storyQueue = std::make_shared<SerialExecutor>();
    std::shared_ptr<SerialExecutor> capacityQueue = std::make_shared<SerialExecutor>();
    // Measuring picked and uninstalled items, one at a time.
    std::shared_ptr<SerialExecutor> scannerQueue = std::make_shared<SerialExecutor>();

    std::shared_ptr<DiskMapSession> diskMapSession;
    std::shared_ptr<Workspace> workspace;
    std::function<std::vector<StorageVolume>()> volumeProvider;
    std::function<std::string(const std::string& path)> volumeIdentity;
    std::function<StorageSnapshot(const std::string& path)> storageAt;
    // Whether a file or folder exists at a path (links not followed).
    std::function<bool(const std::string& path)> exists;
    MakeVolumeServices makeServices;

    Date now() const { return clock->now(); }
};

}  // namespace dravik
