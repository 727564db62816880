#pragma once

#include <stop_token>

namespace dravik {

class ContainerEngineAccess;
class ContainerEngineDiscovery;
class ContainerServiceState;
struct ContainerServiceEnvironment;

// Starting OrbStack for an analysis when it is cleanly stopped, and stopping
// it again afterwards only when this service started it.
//
// Threads: any worker thread, never the main thread. Both calls block on
// orbctl, the docker tool and the engine; they are not meant to run side by
// side with each other. Whether the service started OrbStack is kept in
// the service's state, read and written under its mutex.
class OrbStackControl {
public:
    static constexpr const char* kWaitBeforeStart = "Wait for cleanup to finish.";
    static constexpr const char* kNoOrbctlToStart =
        "OrbStack\u2019s command-line tool wasn\u2019t found. Start OrbStack in its app instead.";
    static constexpr const char* kNoOrbctlToStop =
        "OrbStack\u2019s command-line tool wasn\u2019t found. Quit OrbStack in its app instead.";
    static constexpr const char* kOrbStackChangingState =
        "OrbStack is changing state. Check its app before starting it here.";
    static constexpr const char* kSelectionNotSaved =
        "The current Docker selection could not be saved. Start OrbStack in its app instead.";
    static constexpr const char* kOrbStackNotStopped = "OrbStack could not be stopped. Check its app.";

    OrbStackControl(const ContainerServiceEnvironment& environment, ContainerServiceState& state,
                    const ContainerEngineDiscovery& discovery, const ContainerEngineAccess& access)
        : m_env(environment), m_state(state), m_discovery(discovery), m_access(access) {}

    // Starts OrbStack with orbctl when it is cleanly stopped and puts the
    // docker tool's current context back afterwards; returns at once when
    // it runs. Throws ContainerStorageError, the runner's or the engine's
    // error; from the start on, `ownsOrbStackStart` stays true whatever
    // follows, and the context is put back before anything is thrown.
    void startOrbStack(std::stop_token stop = {});
    // Stops OrbStack when this service started it; does nothing otherwise.
    // Throws; a failed stop leaves `ownsOrbStackStart` true.
    void stopOrbStack(std::stop_token stop = {});
    bool ownsOrbStackStart() const;

private:
    const ContainerServiceEnvironment& m_env;
    ContainerServiceState& m_state;
    const ContainerEngineDiscovery& m_discovery;
    const ContainerEngineAccess& m_access;
};

}  // namespace dravik
