#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/ContainerStorageServicing.h"
#include "platform/ContainerEngineHomes.h"

namespace dravik {

class Clock;
struct ContainerCleanupReceipt;

// The outside programs the container service runs and where it looks for them.
struct ContainerServiceTools {
    std::string dockerPath;
    std::optional<std::string> orbctlPath;  // nothing: looked up at each use
    std::optional<std::string> colimaPath;  // nothing: looked up at each use
    std::string curlPath = "/usr/bin/curl";
    // Where orbctl and colima are looked for when not given: the
    // application's PATH first, then the fixed candidates.
    std::string searchPath;
    // Where this computer's own engines live (ContainerEngineHomes.h);
    // nothing: only the known engines and the Docker contexts.
    std::optional<ContainerEngineSettings> engineHomes;
    // curl's limit for one Engine API request, in seconds, and the
    // runner's, which is a little longer.
    double apiMaxTime = 90;
};

// What every part of the container service works with: the runner of its
// child processes, the person's home, the tools and the clock. Set once
// when the service is made and never changed, so any thread may read it.
struct ContainerServiceEnvironment {
    std::shared_ptr<ContainerCommandRunning> runner;
    std::string home;
    ContainerServiceTools tools;
    Clock& clock;
};

// What the service's parts change while they run: whether a cleanup runs
// and its checkpoint, and whether OrbStack runs because the service started
// it.
//
// Threads: any thread. One mutex guards it; it is never held across a child
// process, a sleep or a callback, except by the stretches that hold() it on
// purpose (the leftover disks' calls around their Trash moves, a cleanup's
// start), so that no other call that takes it interleaves with them.
class ContainerServiceState {
public:
    using CheckpointCallback = ContainerStorageServicing::CheckpointCallback;
    using Held = std::unique_lock<std::mutex>;

    // The refusal of work that must not run beside a cleanup.
    static constexpr const char* kWaitForCleanup = "Wait for container cleanup to finish.";

    [[nodiscard]] Held hold() const { return Held(m_mutex); }
    bool cleaning() const;
    bool cleaning(const Held&) const { return m_cleaning; }
    bool ownsOrbStackStart() const;
    void setOwnsOrbStackStart(bool owns);

    // Marks a run as started with its checkpoint; false when one already runs.
    bool beginCleanup(const Held&, CheckpointCallback checkpoint);
    // The run is over: the service is idle again.
    void endCleanup();
    // Calls the running cleanup's checkpoint, read under the mutex, outside
    // it, with a copy of `receipt`; nothing outside a run.
    void reportCheckpoint(const ContainerCleanupReceipt& receipt) const;

private:
    mutable std::mutex m_mutex;
    bool m_cleaning = false;
    bool m_ownsOrbStackStart = false;
    CheckpointCallback m_onCheckpoint;

    // Lets the tests set `cleaning` and the checkpoint as a cleanup run does.
    friend struct ContainerStorageServiceTesting;
};

namespace containerservice {

// `component` inside `folder`, with one "/" between them.
std::string inside(const std::string& folder, const std::string& component);
// A regular file, links followed, that this process may run.
bool isExecutableFile(const std::string& path);
// The non-empty parts of `text` between line feeds.
std::vector<std::string> nonEmptyLines(const std::string& text);

}  // namespace containerservice

}  // namespace dravik
