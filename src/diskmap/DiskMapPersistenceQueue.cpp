#include "diskmap/DiskMapPersistenceQueue.h"

namespace dravik {

// Never destroyed: a scan's thread may still save a checkpoint while the
// process runs its exit handlers (a library that calls exit(), a quit that
// could not wait for the scan), and must not find the lock or the registry
// freed under it.
std::mutex& DiskMapPersistenceQueue::mutex() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

DiskMapPersistenceQueue::State& DiskMapPersistenceQueue::state() {
    static State* const registry = new State;
    return *registry;
}

}  // namespace dravik
