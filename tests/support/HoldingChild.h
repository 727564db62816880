#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace dravik::test {

// A forked child that keeps whatever `hold` opened or mapped until it is
// signalled: a process holding files, for tests that look at processes from
// outside. `hold` runs in the child (only system calls: the parent may have
// threads) and returns false when it could not set up; the constructor
// then throws. The destructor kills and reaps a child still present.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<bool()>& hold);
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    int pid() const { return m_pid; }
    // Reaps the child once it has ended; false when it still runs after `timeout`.
    bool waitForExit(std::chrono::milliseconds timeout);

    // For `hold`: keep `path` open through a descriptor, or mapped with its
    // descriptor closed; take another process name. False on failure.
    static bool keepOpen(const std::string& path);
    static bool keepMapped(const std::string& path);
    static bool rename(const std::string& name);
    // Lets processes of the same user read this one's /proc entries again
    // after a change of user (which clears that), for its children too.
    static bool allowInspection();

private:
    int m_pid = -1;
};

}  // namespace dravik::test
