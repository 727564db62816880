#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "ProcessProbe.h"
#include "platform/MainExecutor.h"

namespace dravik::test {

// The main thread in tests: jobs wait in a queue until the test runs them.
// post() never runs a job inline.
class ManualMainExecutor final : public MainExecutor {
public:
    void post(std::function<void()> job) override;
    // Runs queued jobs, including ones they post, until none is left; returns how many ran.
    int runPending();
    bool runOne();
    // Runs the job posted last, ahead of the others: results of two
    // threads reaching the main thread in the other order.
    bool runNewest();
    std::size_t pendingCount() const;
    // Blocks until at least one job waits (a thread posts it); false when
    // none came within `limit`, a bound for a broken test, not a timing.
    bool waitForJob(std::chrono::milliseconds limit = kEventuallyLimit) const;
    // Runs jobs as they come until `busy` is false with none waiting; false
    // when that did not happen within `limit` (a bound for a broken test).
    bool runUntilIdle(const std::function<bool()>& busy,
                      std::chrono::milliseconds limit = kEventuallyLimit);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_posted;
    bool runEnd(bool newest);
    std::deque<std::function<void()>> m_jobs;
};

}  // namespace dravik::test
