#pragma once

#include <memory>

#include "app/AppPorts.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"

namespace dravik {

// The quit's say to the central model: stop the running cleanup (or let a
// running Empty Trash finish) and tell the quit when it has ended.
//
// Threads: main thread only. The model's work finishes through main-thread
// jobs, so the end is noticed by looking again every `kPollSeconds` on a
// MainThreadAlarm rather than by blocking the main thread.
class ModelCleanupQuitting final : public CleanupQuitting {
public:
    static constexpr double kPollSeconds = 0.1;

    ModelCleanupQuitting(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock)
        : m_executor(std::move(executor)), m_clock(std::move(clock)) {}

    std::shared_ptr<WorkCompletion> stopCleanupBeforeQuitting(TessikModel& model) override;

private:
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace dravik
