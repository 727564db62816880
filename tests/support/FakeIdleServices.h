#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dravik::test {

// The system services that tell whether the machine is idle, served on the
// session bus for tests that run under rerunUnderSessionBus and point
// DBUS_SYSTEM_BUS_ADDRESS at it: power-profiles-daemon's ActiveProfile
// (net.hadess.PowerProfiles) and the caller's logind session
// (/org/freedesktop/login1/session/auto) with IdleHint and
// IdleSinceHintMonotonic. Served on a connection and thread of its own;
// the setters may be called from any thread.
class FakeIdleServices {
public:
    FakeIdleServices();
    ~FakeIdleServices();

    // Whether the services reached the bus and own their names.
    bool serving() const;
    void setActiveProfile(const std::string& profile);  // "balanced" at first
    void setSessionIdle(bool idleHint, std::uint64_t sinceMonotonicMicroseconds);  // not idle at first
    // From now on, until destroyed, calls go unanswered.
    void stopAnswering();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::test
