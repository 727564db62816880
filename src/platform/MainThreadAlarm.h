#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"

namespace dravik {

// Runs a job on the main thread once the continuous clock reaches a
// deadline, so the wait survives wall-clock changes and counts the time the
// machine sleeps (a main-loop timer would stand still then).
//
// Threads: made, cancelled and destroyed on the main thread. The wait is a
// background task sleeping on the clock; when the deadline comes it posts
// the job through the main executor. A cancelled or destroyed alarm never
// runs its job, even when the job was already posted.
class MainThreadAlarm {
public:
    MainThreadAlarm() = default;  // not armed
    // The wait runs in `group` when one is given, so that its owner can
    // wait for it to end (after cancelling) before the clock goes; else in
    // a process-wide group.
    MainThreadAlarm(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock, std::uint64_t deadline,
                    std::function<void()> job, std::optional<TaskGroup> group = std::nullopt);
    // Armed `seconds` from the clock's continuous now (at least now).
    static MainThreadAlarm after(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock, double seconds,
                                 std::function<void()> job, std::optional<TaskGroup> group = std::nullopt);

    MainThreadAlarm(MainThreadAlarm&&) noexcept = default;
    MainThreadAlarm& operator=(MainThreadAlarm&& other) noexcept;  // cancels the alarm it held
    MainThreadAlarm(const MainThreadAlarm&) = delete;
    MainThreadAlarm& operator=(const MainThreadAlarm&) = delete;
    ~MainThreadAlarm() { cancel(); }

    void cancel();
    // Armed, and its job has not run yet.
    bool isPending() const;

private:
    struct State {
        bool cancelled = false;  // main thread only
        bool ran = false;        // main thread only
    };
    std::shared_ptr<State> m_state;
    BackgroundTask m_wait;
};

}  // namespace dravik
