#pragma once

// Keeps the machine from idle sleep while long disk work runs: a logind
// inhibitor lock ("idle:sleep", mode "block") taken over the system bus.
// Closing the lock's descriptor releases it, which the destructor does.
// Taking it may fail (no logind, no bus, refused); the work goes on
// unprotected then, so a failure is not reported.
//
// Threads: hold() blocks for one bus call (a few seconds at most), so call
// it off the main thread; an inhibitor may be released on any thread.

#include <memory>
#include <string>

namespace dravik {

class SleepInhibitor {
public:
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;
    ~SleepInhibitor();

    // Takes the lock as "Dravik" with `reason`; an inhibitor that holds
    // nothing when logind could not be asked or refused.
    static std::unique_ptr<SleepInhibitor> hold(const std::string& reason);

    bool isHeld() const { return m_descriptor >= 0; }

    static constexpr const char* kWhat = "idle:sleep";
    static constexpr const char* kWho = "Dravik";
    static constexpr const char* kMode = "block";

private:
    explicit SleepInhibitor(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor = -1;
};

}  // namespace dravik
