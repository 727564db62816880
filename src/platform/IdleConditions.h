#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dravik {

// How hot the machine runs, from cool to about to throttle hard.
enum class ThermalState { nominal, fair, serious, critical };

// Whether the machine is idle enough for background work that reads the
// whole disk: not saving power, not running hot, and nobody at the keyboard.
class IdleConditions {
public:
    // How long the person must have left the machine alone.
    static constexpr double kQuietSeconds = 300;

    virtual ~IdleConditions() = default;
    // May block for a bounded time (bus calls with time-outs); never call it
    // on the main thread.
    virtual bool isIdle() = 0;
};

// The machine's own readings on Linux:
// - power saving: power-profiles-daemon's ActiveProfile is "power-saver"
//   (net.hadess.PowerProfiles on the system bus); no daemon means off;
// - thermal state: the thermal zones under the sysfs root; serious at or
//   above a zone's lowest "passive" or "hot" trip point, critical at its
//   lowest "critical" one, the hottest zone deciding; nominal when nothing
//   is readable;
// - input: the logind session's IdleHint and IdleSinceHintMonotonic; no
//   logind or no session means somebody may be there, so never idle.
// Desktops raise the idle hint after their own delay, so this answers idle
// later than five quiet minutes, never earlier.
//
// Threads: each reading opens its own system-bus connection on the calling
// thread and closes it; every call times out after 250 ms (the source's
// `callTimeoutMicroseconds`), and any bus error counts as power saving off
// and not idle. Safe to use from any
// thread, one call at a time per object.
class SystemIdleConditions final : public IdleConditions {
public:
    static constexpr std::uint64_t kCallTimeoutMicroseconds = 250'000;

    struct Sources {
        std::string thermalRoot = "/sys/class/thermal";
        // CLOCK_MONOTONIC in microseconds, the clock of logind's idle hint;
        // empty: the real one.
        std::function<std::uint64_t()> monotonicMicroseconds{};
        std::uint64_t callTimeoutMicroseconds = kCallTimeoutMicroseconds;
    };

    SystemIdleConditions() : SystemIdleConditions(Sources{}) {}
    explicit SystemIdleConditions(Sources sources);

    bool isLowPowerModeEnabled() const;
    ThermalState thermalState() const;
    // Seconds since the last input; 0 while the session is not idle; absent
    // when nobody can tell (no logind, no session, a bus error).
    std::optional<double> secondsWithoutInput() const;

    bool isIdle() override;

private:
    Sources m_sources;
};

}  // namespace dravik
