#pragma once

#include <mutex>

namespace dravik {

// Which pass a scan is in: the driver sets 2 before the full rescan, the
// progress handler reads it. Each use is a single read or write under the lock.
class DiskScanPassCounter {
public:
    void set(int pass) {
        std::lock_guard guard(lock);
        current = pass;
    }
    int get() const {
        std::lock_guard guard(lock);
        return current;
    }

    mutable std::mutex lock;
    int current = 1;  // guarded by lock
};

}  // namespace dravik
