/*
 * A single background thread kills and reaps the children handed to adopt(). adopt() queues an
 * entry under the mutex and writes to an eventfd; the thread wakes, moves the entries to a list of
 * its own, signals the groups that are due and waits on the pidfds. Shutdown takes the same path,
 * with a flag set before the wake. If the thread or the queue is not to be had, adopt() does the
 * work itself.
 */
#include "platform/linux/ChildReaper.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/Clock.h"

namespace dravik {
namespace {

std::uint64_t continuousNow() { return Clock::system().continuousNanoseconds(); }

// True once the child was reaped (or can never be: it is not ours to wait for).
bool reapIfEnded(int pidfd) {
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) != 0)
        return errno != EINTR;
    // With WNOHANG, waitid also succeeds while the child still runs. The zeroed si_pid tells that
    // case apart.
    return info.si_pid != 0;
}

}  // namespace

ChildReaper& ChildReaper::shared() {
    static ChildReaper reaper;
    return reaper;
}

ChildReaper::ChildReaper() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The clock must outlive the reaper, whose thread reads it until it is joined at exit.
    (void)Clock::system();
    // Without the eventfd no thread is started; a thread that is not joinable is what sends
    // adopt() down its own path.
    if (m_wakeFd < 0) return;
    try {
        m_thread = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        // No thread to be had: adopt() then kills and reaps at once.
    }
}

ChildReaper::~ChildReaper() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void ChildReaper::adopt(int pid, int pidfd, std::uint64_t killAt) noexcept {
    // Once queued, the entry and its pidfd belong to the thread and must not be touched here.
    if (m_thread.joinable() && queue(Entry{pid, pidfd, killAt})) {
        const std::uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        return;
    }
    // Kill the group early rather than leave a zombie behind.
    ::kill(-pid, SIGKILL);
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) != 0 && errno == EINTR) {
    }
    ::close(pidfd);
}

bool ChildReaper::queue(const Entry& entry) noexcept {
    try {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(entry);
        return true;
    } catch (const std::exception&) {
        return false;  // adopt() falls back to killing at once
    }
}

void ChildReaper::loop() {
    // Seen by this thread alone, so signals and waits run without the mutex and do not hold up
    // adopt().
    std::vector<Entry> pending;
    std::vector<pollfd> fds;
    for (;;) {
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            for (auto& e : m_incoming) pending.push_back(e);
            m_incoming.clear();
            stopping = m_stopping;
        }
        const std::uint64_t now = continuousNow();
        std::uint64_t nextKill = std::numeric_limits<std::uint64_t>::max();
        for (auto& e : pending) {
            if (e.killAt == kNever) continue;
            // The killed mark keeps a group from being signalled again on later rounds, when its
            // id may be reused.
            if (!e.killed && (stopping || now >= e.killAt)) {
                ::kill(-e.pid, SIGKILL);
                e.killed = true;
            }
            if (!e.killed) nextKill = std::min(nextKill, e.killAt);
        }
        std::erase_if(pending, [&](const Entry& e) {
            const bool watched = e.killed || e.killAt == kNever;
            if (e.killAt == kNever && stopping) {
                ::close(e.pidfd);  // a child let go runs on after us
                return true;
            }
            if (!watched || !reapIfEnded(e.pidfd)) return false;
            ::close(e.pidfd);
            return true;
        });
        if (stopping && pending.empty()) return;

        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        // A child still waiting for its kill time is left out: if it has already exited, its pidfd
        // stays readable and poll would return at once on every round.
        for (const auto& e : pending)
            if (e.killed || e.killAt == kNever) fds.push_back({e.pidfd, POLLIN, 0});
        int timeout = -1;
        if (nextKill != std::numeric_limits<std::uint64_t>::max()) {
            const std::uint64_t wait = nextKill > now ? nextKill - now : 0;
            // Rounded up, so 2.5 ms left waits 3 ms, and cut at one second, after which the clock
            // is read afresh. With no kill ahead, the wait of -1 lasts until a descriptor wakes
            // it.
            timeout = static_cast<int>(std::min<std::uint64_t>((wait + 999999) / 1000000, 1000));
        }
        if (::poll(fds.data(), fds.size(), timeout) > 0 && (fds[0].revents & POLLIN)) {
            // The read sets the eventfd's counter back to zero; otherwise poll would keep finding
            // it readable.
            std::uint64_t count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
    }
}

}  // namespace dravik
