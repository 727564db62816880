/*
 * Runs a loop that alternates between queued jobs and sd-bus's own work on one connection. post()
 * queues a job under the mutex and then writes to the eventfd, which ends the poll; the loop
 * empties the queue, lets sd-bus process what has arrived, and sleeps until the eventfd, the bus
 * socket or the nearest call time-out wakes it. A job opens the connection through connection(),
 * and a processing failure drops it; both happen on this thread, so m_bus needs no lock.
 */
#include "platform/linux/SdBusThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

namespace dravik {
namespace {

std::uint64_t monotonicMicroseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000ULL;
}

// How long poll() may wait for the connection's own deadline (a call's
// time-out); -1 for none.
int pollTimeout(sd_bus* bus) {
    std::uint64_t until = 0;
    if (bus == nullptr || sd_bus_get_timeout(bus, &until) < 0 || until == std::numeric_limits<std::uint64_t>::max())
        return -1;
    const std::uint64_t now = monotonicMicroseconds();
    if (until <= now) return 0;
    // Rounded up so that poll() does not return just before the deadline and spin: 1 µs left gives
    // 1 ms, 1001 µs gives 2 ms.
    const std::uint64_t milliseconds = (until - now + 999) / 1000;
    return milliseconds > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(milliseconds);
}

}  // namespace

SdBusThread::SdBusThread(Opener open, std::function<void()> lost)
    : m_open(std::move(open)), m_lost(std::move(lost)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_wake) throw std::system_error(errno, std::generic_category(), "eventfd");
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

SdBusThread::~SdBusThread() {
    m_thread.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
    m_thread.join();
}

void SdBusThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
}

sd_bus* SdBusThread::connection() {
    if (m_stopping) return nullptr;
    if (m_bus == nullptr && m_open) m_bus = m_open();
    return m_bus;
}

void SdBusThread::drop() {
    if (m_bus == nullptr) return;
    m_bus = sd_bus_flush_close_unref(m_bus);
    if (m_lost) m_lost();
}

void SdBusThread::runJobs() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Run without the lock, so that a job may post() another one; this loop then picks it up
        // too.
        job();
    }
}

void SdBusThread::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        runJobs();
        if (m_bus != nullptr) {
            int processed = 0;
            // sd-bus may hold messages it has already read from the socket, which poll() would not
            // report, so processing goes on until it answers 0.
            while ((processed = sd_bus_process(m_bus, nullptr)) > 0) {
            }
            if (processed < 0) drop();  // the bus went away; the next job opens it again
        }
        pollfd fds[2] = {{m_wake.get(), POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (m_bus != nullptr) {
            const int events = sd_bus_get_events(m_bus);
            const int fd = sd_bus_get_fd(m_bus);
            if (events >= 0 && fd >= 0) {
                fds[1] = {fd, static_cast<short>(events), 0};
                count = 2;
            }
        }
        ::poll(fds, count, pollTimeout(m_bus));  // a failure (EINTR) only means another turn
        std::uint64_t ignored = 0;
        // Resets the eventfd. A job whose wake-up is swallowed here is not lost, because its
        // post() queued it first and runJobs() comes before the next poll.
        [[maybe_unused]] auto read = ::read(m_wake.get(), &ignored, sizeof ignored);
    }
    // Set before the last runJobs(), or a job asking for the connection would open a new one that
    // nobody closes.
    m_stopping = true;
    if (m_bus != nullptr) m_bus = sd_bus_flush_close_unref(m_bus);
    runJobs();  // without a connection: callers waiting in call() get their answer
}

}  // namespace dravik
