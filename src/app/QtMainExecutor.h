#pragma once

// The main executor of the application: jobs run on Qt's main event loop,
// queued, never inline.
//
// Threads: made and detached on the main thread; post() from any thread.
// Once detached (at shutdown, before the loop's objects go), posts are
// dropped: a task that outlives the loop hands its result to nobody.
// The jobs wait in a queue of our own under m_mutex, so that handing one
// over is ordered by a lock every thread sees (Qt's event queue orders by
// futexes the race detector cannot see); the event Qt carries holds nothing
// of ours and only says "run the oldest job".

#include <QObject>

#include <deque>
#include <memory>
#include <mutex>

#include "platform/MainExecutor.h"

namespace dravik {

class QtMainExecutor final : public MainExecutor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;

    void post(std::function<void()> job) override;
    void detach();

private:
    class Receiver;
    void runOne();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    std::unique_ptr<QObject> m_context;  // lives on the main thread; receives the "run one" events
};

}  // namespace dravik
