/*
 * Lets a quit wait for cleanup work without blocking the main thread. The model is asked to stop,
 * and any work still pending is wrapped in a completion that polls it and then posts the waiting
 * callbacks to the executor.
 */
#include "app/ModelCleanupQuitting.h"

#include <functional>
#include <utility>
#include <vector>

#include "model/TessikModel.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {
namespace {

class PolledCompletion final : public WorkCompletion, public std::enable_shared_from_this<PolledCompletion> {
public:
    PolledCompletion(CleanupRun::PendingWork work, std::shared_ptr<MainExecutor> executor,
                     std::shared_ptr<Clock> clock)
        : m_work(std::move(work)), m_executor(std::move(executor)), m_clock(std::move(clock)) {}

    // Looks at once, so work that has already finished needs no alarm.
    void whenFinished(std::function<void()> done) override {
        m_waiting.push_back(std::move(done));
        look();
    }

private:
    void look() {
        if (m_work.isFinished()) {
            m_alarm.cancel();
            // The list is emptied before posting, so each callback is posted once, and never run
            // inside whenFinished().
            for (auto& done : std::exchange(m_waiting, {})) m_executor->post(std::move(done));
            return;
        }
        // One alarm serves all waiting callbacks.
        if (m_alarm.isPending()) return;
        m_alarm = MainThreadAlarm::after(m_executor, m_clock, ModelCleanupQuitting::kPollSeconds,
                                         [weak = weak_from_this()] {
                                             // The alarm does not keep the completion alive; once
                                             // its owners drop it, polling ends.
                                             if (auto self = weak.lock()) self->look();
                                         });
    }

    CleanupRun::PendingWork m_work;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::vector<std::function<void()>> m_waiting;
    MainThreadAlarm m_alarm;
};

}  // namespace

std::shared_ptr<WorkCompletion> ModelCleanupQuitting::stopCleanupBeforeQuitting(TessikModel& model) {
    std::optional<CleanupRun::PendingWork> pending = model.cleanup().stopCleanupBeforeQuitting();
    if (!pending) return nullptr;
    return std::make_shared<PolledCompletion>(std::move(*pending), m_executor, m_clock);
}

}  // namespace dravik
