#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dravik {
namespace {

// From the kernel's ioprio interface (not every libc ships its header).
constexpr int kWhoProcess = 1;  // with a thread id: that thread alone
constexpr int kClassShift = 13;
constexpr int kClassBestEffort = 2;
constexpr int kLowestLevel = 7;

pid_t threadID() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

void ThreadPriority::lowerCurrentThreadForBackgroundWork() {
    const pid_t tid = threadID();
    // getpriority may legitimately return -1: errno tells failure apart.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(current + 10, 19));
    ::syscall(SYS_ioprio_set, kWhoProcess, tid, (kClassBestEffort << kClassShift) | kLowestLevel);
}

ThreadPriority ThreadPriority::ofCurrentThread() {
    const pid_t tid = threadID();
    ThreadPriority priority;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) priority.nice = nice;
    const long io = ::syscall(SYS_ioprio_get, kWhoProcess, tid);
    if (io >= 0) {
        priority.ioClass = static_cast<int>(io >> kClassShift);
        priority.ioLevel = static_cast<int>(io & ((1 << kClassShift) - 1));
    }
    return priority;
}

}  // namespace dravik
