#include "diskmap/DiskMapPersistenceQueue.h"

namespace dravik {

std::mutex& DiskMapPersistenceQueue::mutex() {
    static std::mutex lock;
    return lock;
}

DiskMapPersistenceQueue::State& DiskMapPersistenceQueue::state() {
    static State registry;
    return registry;
}

}  // namespace dravik
