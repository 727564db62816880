#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace dravik {

class MainExecutor;

// The end of a piece of running work (a container cleanup, a machine
// removal), for those who wait for it: a quit, for one.
//
// Threads: main thread only. finish() is called once by the work's owner;
// whenFinished() runs `done` on the main thread after it, or posts it at
// once through the executor when the work has already ended. Neither ends
// nor cancels the work.
class TaskCompletion {
public:
    explicit TaskCompletion(std::shared_ptr<MainExecutor> executor) : m_executor(std::move(executor)) {}
    TaskCompletion(const TaskCompletion&) = delete;
    TaskCompletion& operator=(const TaskCompletion&) = delete;

    bool isFinished() const { return m_finished; }
    void whenFinished(std::function<void()> done);
    // Marks the work ended and runs the waiting functions in the order given;
    // later calls do nothing.
    void finish();

private:
    std::shared_ptr<MainExecutor> m_executor;
    bool m_finished = false;
    std::vector<std::function<void()>> m_waiting;
};

}  // namespace dravik
