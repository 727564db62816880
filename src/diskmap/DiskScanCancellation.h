#pragma once

#include <atomic>

namespace dravik {

// The cancellation flag of one scan (or of one compression or speed test),
// shared by its driver, the scan and every worker. An atomic rather than a
// locked flag: every worker reads it at every folder entry, and a lock
// there would make the workers queue behind one another.
class DiskScanCancellation {
public:
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

}  // namespace dravik
