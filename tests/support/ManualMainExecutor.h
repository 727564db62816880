#pragma once

#include <deque>
#include <functional>
#include <mutex>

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
    std::size_t pendingCount() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

}  // namespace dravik::test
