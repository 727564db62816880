/*
 * Runs each body on a thread of its own and tracks it through state shared by the slot, the group
 * and a process-wide runner. TaskGroup::start registers that state, counts the task and hands the
 * runner a lambda that runs the body, marks the state done, wakes its waiters and then lowers the
 * group's count. Cancelling only requests stop through the state's stop_source; the runner joins
 * the thread later. The lambda never holds the state's and the group's mutex together.
 */
#include "platform/BackgroundTask.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Cancellation.h"

namespace dravik {

struct BackgroundTask::State {
    // Used without taking the mutex, since std::stop_source synchronises itself; the mutex guards
    // only done.
    std::stop_source stop;
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool done = false;
};

struct TaskGroup::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::vector<std::weak_ptr<BackgroundTask::State>> tasks;
    // Kept apart from tasks.size(): with two tasks started and one returned whose slot is still
    // held, tasks has two entries but running is 1.
    std::size_t running = 0;
};

namespace {

// Owns every task thread of the process and joins each once its body has
// returned. A thread only marks its state done on its way out and never
// takes the runner's lock, so joining a done thread never waits long.
class TaskRunner {
public:
    static TaskRunner& shared() {
        static TaskRunner runner;
        return runner;
    }

    void start(std::shared_ptr<BackgroundTask::State> state, std::function<void()> run) {
        // Comes before the lock because joinFinished takes m_mutex itself, and one thread must not
        // lock a std::mutex twice.
        joinFinished();
        std::lock_guard lock(m_mutex);
        m_threads.push_back({std::thread(std::move(run)), std::move(state)});
    }

    // Joins the threads whose bodies have returned.
    void joinFinished() {
        std::vector<std::thread> finished;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_threads.begin(); it != m_threads.end();) {
                if (isDone(*it->state)) {
                    finished.push_back(std::move(it->thread));
                    it = m_threads.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& thread : finished) thread.join();
    }

    // At exit: whatever still runs is asked to stop and waited for.
    ~TaskRunner() {
        std::lock_guard lock(m_mutex);
        // All are asked before the first join, so they wind down side by side rather than one
        // after another.
        for (auto& entry : m_threads) entry.state->stop.request_stop();
        for (auto& entry : m_threads) entry.thread.join();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<BackgroundTask::State> state;
    };

    static bool isDone(const BackgroundTask::State& state) {
        std::lock_guard lock(state.mutex);
        return state.done;
    }

    std::mutex m_mutex;
    std::list<Entry> m_threads;
};

}  // namespace

BackgroundTask& BackgroundTask::operator=(BackgroundTask&& other) noexcept {
    // Self-assignment must not reach cancel(), which would stop the very task being kept.
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void BackgroundTask::cancel() {
    if (m_state) m_state->stop.request_stop();
}

bool BackgroundTask::isRunning() const {
    if (!m_state) return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->done;
}

void BackgroundTask::wait() const {
    if (!m_state) return;
    std::unique_lock lock(m_state->mutex);
    m_state->ended.wait(lock, [&] { return m_state->done; });
}

TaskGroup::TaskGroup() : m_shared(std::make_shared<Shared>()) {}

BackgroundTask TaskGroup::start(std::function<void(std::stop_token)> body) {
    auto state = std::make_shared<BackgroundTask::State>();
    {
        std::lock_guard lock(m_shared->mutex);
        std::erase_if(m_shared->tasks, [](const auto& task) { return task.expired(); });
        m_shared->tasks.push_back(state);
        // Counted before the thread exists, so a waitUntilIdle right after start cannot miss the
        // task.
        ++m_shared->running;
    }
    TaskRunner::shared().start(state, [state, shared = m_shared, body = std::move(body)] {
        try {
            body(state->stop.get_token());
        } catch (const CancellationError&) {
            // A cancelled body ends quietly; every other exception escapes.
        }
        {
            // Must come before the group's count drops: otherwise waitUntilIdle could return while
            // done is still false, and joinFinished would pass over this thread.
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->ended.notify_all();
        {
            std::lock_guard lock(shared->mutex);
            --shared->running;
        }
        shared->idle.notify_all();
    });
    return BackgroundTask(std::move(state));
}

void TaskGroup::launch(std::function<void(std::stop_token)> body) {
    // Without release() the temporary slot would cancel the task in its destructor at the end of
    // this statement.
    start(std::move(body)).release();
}

void TaskGroup::cancelAll() {
    std::lock_guard lock(m_shared->mutex);
    for (const auto& task : m_shared->tasks)
        if (auto state = task.lock()) state->stop.request_stop();
}

std::size_t TaskGroup::runningCount() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->running;
}

void TaskGroup::waitUntilIdle() const {
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [&] { return m_shared->running == 0; });
}

void TaskGroup::stopAndJoin() {
    cancelAll();
    waitUntilIdle();
    // Each body marked itself done before the group counted it out.
    TaskRunner::shared().joinFinished();
}

}  // namespace dravik
