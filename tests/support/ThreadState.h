#pragma once

#include <sys/types.h>

namespace dravik::test {

// The kernel's id of the calling thread, for waitUntilAsleep().
pid_t currentThreadID();

// Waits until thread `thread` of this process sleeps in the kernel: it is
// blocked on a lock, a condition, a latch or a join. A test that must know a
// thread reached a wait nobody can observe (a lock inside the code under
// test) waits for this instead of sleeping and hoping. False when the thread
// never slept within a minute or has ended.
bool waitUntilAsleep(pid_t thread);

}  // namespace dravik::test
