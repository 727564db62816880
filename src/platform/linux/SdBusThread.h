#pragma once

// One sd-bus connection served by a thread of its own.
//
// Threads: sd-bus objects are not thread-safe, so the connection is used
// only on the bus thread: by the jobs handed to post() and call(), and by
// the callbacks sd-bus dispatches (signals, method handlers), which run
// there between jobs. Jobs run one at a time in the order they were given.
// A job must not call() its own thread. The destructor stops the thread
// through an eventfd and joins it; jobs still queued then run without a
// connection (connection() answers null).

#include <systemd/sd-bus.h>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/linux/Fd.h"

namespace dravik {

class SdBusThread {
public:
    // Opens the connection and puts in place what must be on it (matches,
    // objects, names); null when that fails. Runs on the bus thread, the
    // first time a job asks for the connection and again after a lost one,
    // so a bus or server that appears later is found.
    using Opener = std::function<sd_bus*()>;

    // `lost` (may be empty) runs on the bus thread when an open connection
    // breaks and is dropped.
    explicit SdBusThread(Opener open, std::function<void()> lost = {});
    ~SdBusThread();
    SdBusThread(const SdBusThread&) = delete;
    SdBusThread& operator=(const SdBusThread&) = delete;

    void post(std::function<void()> job);

    // Runs `job` on the bus thread and waits for its result.
    template <class F>
    auto call(F&& job) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    // On the bus thread: the open connection, opened now when none is;
    // null when it cannot be opened or the thread is stopping.
    sd_bus* connection();

    // How long one method call may wait for its answer.
    static constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

private:
    void run(std::stop_token stop);
    void runJobs();
    void drop();

    Opener m_open;
    std::function<void()> m_lost;
    Fd m_wake;  // eventfd: a job was posted or the thread must stop

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex

    // Bus thread only.
    sd_bus* m_bus = nullptr;
    bool m_stopping = false;

    std::jthread m_thread;  // last: starts once everything above is ready
};

// The error and reply of one method call, freed when the scope ends.
struct SdBusCallResult {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    SdBusCallResult() = default;
    SdBusCallResult(const SdBusCallResult&) = delete;
    SdBusCallResult& operator=(const SdBusCallResult&) = delete;
    ~SdBusCallResult() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
};

}  // namespace dravik
