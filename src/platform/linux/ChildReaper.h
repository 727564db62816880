#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace dravik {

// Collects the children that their owners stopped and let go of. At a
// child's kill time it sends SIGKILL to the child's process group (members
// that outlived the child, such as a grandchild that ignores SIGTERM, end
// there too), then reaps the child. The child stays unreaped until then, so
// its pid and group id cannot be reused while a signal may still go to them.
//
// Threads: adopt() may be called from any thread. The reaper's own thread
// starts on first use and is joined when the process exits; children still
// pending then are killed and reaped at once.
class ChildReaper {
public:
    static ChildReaper& shared();

    // A kill time for a child that is let go to run on by itself: it is
    // never signalled, only reaped when it ends (or left to run on when the
    // process exits first).
    static constexpr std::uint64_t kNever = UINT64_MAX;

    // Takes ownership of `pidfd`; `killAt` is on the continuous clock (ns).
    // Never fails: without a thread (none could be started) it kills the
    // group and reaps the child at once.
    void adopt(int pid, int pidfd, std::uint64_t killAt) noexcept;

    ~ChildReaper();

private:
    struct Entry {
        int pid;
        int pidfd;
        std::uint64_t killAt;
        bool killed = false;
    };

    ChildReaper();
    bool queue(const Entry& entry) noexcept;
    void loop();

    std::mutex m_mutex;
    std::vector<Entry> m_incoming;
    bool m_stopping = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};

}  // namespace dravik
