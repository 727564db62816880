#include "ThreadState.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace dravik::test {
namespace {

// The state letter of /proc/self/task/<id>/stat ('R' running, 'S' asleep,
// 'D' in uninterruptible I/O, …); 0 when the thread is gone. It follows the
// thread's name, which is in parentheses and may itself hold any of them.
char stateOf(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

}  // namespace

pid_t currentThreadID() { return ::gettid(); }

bool waitUntilAsleep(pid_t thread) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        const char state = stateOf(thread);
        if (state == 'S') return true;
        if (state == 0 || state == 'Z' || state == 'X') return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

}  // namespace dravik::test
