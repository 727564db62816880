#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

namespace dravik {

// Long, blocking steps that an owner on the main thread (a session, a
// model) starts, each on a thread of its own: reading a scan's snapshots,
// waiting for a worker, searching processes.
//
// Threads and ownership:
// - TaskGroup::start runs the body on a new thread. The process-wide task
//   runner owns that thread and joins it once the body has returned (when
//   the next task starts, or when the process ends): no thread is detached.
// - The BackgroundTask it returns is the owner's slot for that task.
//   cancel() requests stop through the body's stop token and returns at
//   once; replacing or destroying a slot cancels its task. Neither waits:
//   bodies hand their results to the main thread and may wait for it, so
//   the main thread must never wait for them.
// - The TaskGroup sees every task its owner started, kept in a slot
//   (start) or not (launch). The owner calls cancelAll() when it is released; waitUntilIdle()
//   blocks until all have returned, for tests and an orderly shutdown, and
//   never on a thread that a body waits for; stopAndJoin() also joins their
//   threads. Copies of a group share it.
// - A body ends by returning or by throwing CancellationError. Any other
//   exception escapes the thread and ends the process: a failure that the
//   body did not turn into published state or a log entry is a bug, and it
//   must not pass for a cancellation.
class BackgroundTask {
public:
    struct State;

    BackgroundTask() = default;  // an empty slot
    BackgroundTask(BackgroundTask&& other) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&& other) noexcept;  // cancels the task it held
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { cancel(); }

    // Asks the task to stop; returns at once. Nothing for an empty slot.
    void cancel();
    // Empties the slot without cancelling: the task runs to its end, and its
    // group still sees it (for work that must outlive its owner).
    void release() { m_state.reset(); }
    // True for an empty slot, however its last task ended.
    bool isEmpty() const { return !m_state; }
    // False for an empty slot and once the body has returned.
    bool isRunning() const;
    // Blocks until the body has returned (at once for an empty slot).
    void wait() const;

private:
    friend class TaskGroup;
    explicit BackgroundTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

class TaskGroup {
public:
    TaskGroup();

    // A task kept in the slot returned; dropping the slot cancels it.
    [[nodiscard]] BackgroundTask start(std::function<void(std::stop_token)> body);
    // A task that no slot keeps: only cancelAll() stops it.
    void launch(std::function<void(std::stop_token)> body);
    // Asks every task of the group that still runs to stop; returns at once.
    void cancelAll();
    std::size_t runningCount() const;
    // Blocks until no task of the group runs.
    void waitUntilIdle() const;
    // cancelAll(), waitUntilIdle(), then joins the threads that ran them, so
    // that nothing of theirs is left when the call returns: for the end of
    // the process, before its statics go. Never from a body's own thread.
    void stopAndJoin();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace dravik
