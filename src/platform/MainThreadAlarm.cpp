/*
 * An alarm splits into a background wait and a small state shared with the job it posts. The
 * waiting task only carries the state's pointer; its flags are read and written on the main
 * thread, so they need no lock. Cancelling therefore works at both stages, during the sleep and
 * after the post.
 */
#include "platform/MainThreadAlarm.h"

#include <cmath>
#include <limits>

namespace dravik {
namespace {

TaskGroup& alarmWaits() {
    static TaskGroup group;
    return group;
}

}  // namespace

MainThreadAlarm::MainThreadAlarm(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock,
                                 std::uint64_t deadline, std::function<void()> job, std::optional<TaskGroup> group)
    : m_state(std::make_shared<State>()) {
    m_wait = (group ? *group : alarmWaits()).start([state = m_state, executor = std::move(executor), clock = std::move(clock), deadline,
                                 job = std::move(job)](std::stop_token stop) mutable {
        // A clock may wake for the deadline and the stop at once: the stop wins.
        if (!clock->sleepUntil(deadline, stop) || stop.stop_requested()) return;
        executor->post([state, job = std::move(job)] {
            if (state->cancelled || state->ran) return;
            // Set before the job runs, so isPending() is already false inside it. The captured
            // state outlives an alarm that its own job destroys or replaces.
            state->ran = true;
            job();
        });
    });
}

MainThreadAlarm MainThreadAlarm::after(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock,
                                       double seconds, std::function<void()> job,
                                       std::optional<TaskGroup> group) {
    const std::uint64_t now = clock->continuousNanoseconds();
    const double wait = std::isfinite(seconds) ? std::max(seconds, 0.0) * 1e9 : 0.0;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - now;
    // Caps the step so that now + step cannot wrap round to an early deadline: 1.5 s adds
    // 1,500,000,000 ns, while 1e12 s stops at the largest 64-bit value.
    const std::uint64_t step = wait >= static_cast<double>(limit) ? limit : static_cast<std::uint64_t>(wait);
    return MainThreadAlarm(std::move(executor), std::move(clock), now + step, std::move(job), std::move(group));
}

MainThreadAlarm& MainThreadAlarm::operator=(MainThreadAlarm&& other) noexcept {
    if (this != &other) {
        // Must come before the state is replaced, or a job already posted for the old alarm would
        // still run.
        cancel();
        m_state = std::move(other.m_state);
        m_wait = std::move(other.m_wait);
    }
    return *this;
}

void MainThreadAlarm::cancel() {
    // The state is null in an alarm never armed or moved from.
    if (m_state) m_state->cancelled = true;
    m_wait.cancel();
}

bool MainThreadAlarm::isPending() const { return m_state && !m_state->cancelled && !m_state->ran; }

}  // namespace dravik
