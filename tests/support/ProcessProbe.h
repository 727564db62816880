#pragma once

// What a test can see of other processes through /proc.
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace dravik::test {

// The state letter of a process ('R', 'S', 'Z', …); nothing once it is gone
// (reaped).
inline std::optional<char> processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text)) return std::nullopt;
    const auto paren = text.rfind(')');
    if (paren == std::string::npos || paren + 2 >= text.size()) return std::nullopt;
    return text[paren + 2];
}

// Reaped, or (for a process that is not our child) ended and waiting for
// its new parent to reap it.
inline bool hasEnded(int pid) {
    const auto state = processState(pid);
    return !state || *state == 'Z' || *state == 'X';
}

// The one wait of the tests for something another thread or process does:
// polls `condition` (which may turn a main loop first) every 10 ms until it
// holds or `limit` passes. The limit is a bound for a broken test, not a
// timing: a loaded machine may take long, a passing test returns as soon as
// the condition holds.
constexpr std::chrono::milliseconds kEventuallyLimit = std::chrono::seconds(60);
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kEventuallyLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace dravik::test
