#pragma once

// The main executor of the application: jobs run on Qt's main event loop,
// queued, never inline.
//
// Threads: made and detached on the main thread; post() from any thread.
// Once detached (at shutdown, before the loop's objects go), posts are
// dropped: a task that outlives the loop hands its result to nobody.

#include <QObject>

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
    std::mutex m_mutex;
    std::unique_ptr<QObject> m_context;  // lives on the main thread; receives the queued calls
};

}  // namespace dravik
