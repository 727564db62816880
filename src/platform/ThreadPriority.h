#pragma once

namespace dravik {

// The CPU and disk priority of the calling thread. Background work lowers
// its own threads, never the process; since an unprivileged thread cannot
// raise its priority back, a lowered thread must not be reused for work
// that someone waits for.
struct ThreadPriority {
    int nice = 0;
    int ioClass = 0;  // 0 none (follows nice), 1 real time, 2 best effort, 3 idle
    int ioLevel = 0;  // 0 (highest) to 7 within the class

    bool operator==(const ThreadPriority&) const = default;

    // nice +10 (at most 19) and best-effort disk priority at level 7, for
    // the calling thread only. A refusal leaves the thread as it was: the
    // work then merely runs at the default priority.
    static void lowerCurrentThreadForBackgroundWork();
    static ThreadPriority ofCurrentThread();
};

}  // namespace dravik
