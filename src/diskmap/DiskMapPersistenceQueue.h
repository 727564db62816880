#pragma once

#include <map>
#include <mutex>
#include <string>

#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapCheckpointRecord.h"
#include "diskmap/DiskMapFiles.h"
#include "platform/Date.h"

namespace dravik {

// Every write of the storage-map files in this process, every generation
// start and every look at the generation registry runs through here, one at
// a time: one process-wide mutex owns the registry, and neither is ever
// destroyed, so a scan that saves while the process exits still finds them.
// Callers wait; lock order is always a checkpoint writer's lock first, then
// this one, and nothing run here takes a writer's lock.
class DiskMapPersistenceQueue {
public:
    struct State {
        // Checkpoint file path → latest generation start registered for it.
        // Raised, never lowered; kept for the life of the process.
        std::map<std::string, Date> generations;
        // What this process last wrote to each checkpoint and finished-map
        // file, so that the next save compares against it without reading
        // the file again while nobody else replaced it.
        DiskMapFiles::WrittenFiles<DiskMapCheckpointRecord> checkpoints;
        DiskMapFiles::WrittenFiles<DiskMapCacheRecord> maps;
    };

    // Runs `work(state)` alone and returns its result.
    template <class Work>
    static auto run(Work&& work) {
        std::lock_guard guard(mutex());
        return work(state());
    }

private:
    static std::mutex& mutex();
    static State& state();  // guarded by mutex()
};

}  // namespace dravik
