#pragma once

#include <memory>
#include <string>
#include <vector>

namespace dravik::test {

// logind's Manager.Inhibit on the session bus, for tests that run under
// rerunUnderSessionBus and point DBUS_SYSTEM_BUS_ADDRESS at it. Each call
// is recorded and answered with the write end of a pipe whose read end the
// fake keeps, so a test can tell when the caller has released the lock
// (every copy of the write end closed). With `refuseWith` set, calls are
// answered with that error name instead. Served on a connection and thread
// of its own; every member may be called from any thread.
class FakeLogin1 {
public:
    struct Call {
        std::string what, who, why, mode;
        bool operator==(const Call&) const = default;
    };

    explicit FakeLogin1(std::string refuseWith = {});
    ~FakeLogin1();

    bool serving() const;
    std::vector<Call> calls() const;
    // Waits until the lock handed out by call `index` is released; false
    // when it is still held after `seconds` (a bound for a broken test).
    bool waitUntilReleased(std::size_t index, int seconds = 30) const;
    // Whether the lock of call `index` is still held right now.
    bool isHeld(std::size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::test
