#pragma once

#include <mutex>

namespace dravik {

// The cancellation flag of one scan (or of one compression or speed test),
// shared by its driver, the scan and every worker. Each use is a single
// read or write under the lock.
class DiskScanCancellation {
public:
    void cancel() {
        std::lock_guard guard(lock);
        cancelled = true;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock);
        return cancelled;
    }

    mutable std::mutex lock;
    bool cancelled = false;  // guarded by lock
};

}  // namespace dravik
