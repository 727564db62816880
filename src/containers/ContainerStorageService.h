#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/ContainerEngineAccess.h"
#include "containers/ContainerEngineDiscovery.h"
#include "containers/ContainerEngineReader.h"
#include "containers/ContainerReviewedCleanup.h"
#include "containers/ContainerServiceSetup.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/LeftoverDiskTrash.h"
#include "containers/OrbStackControl.h"
#include "containers/RegistryCleaning.h"

namespace dravik {

class Clock;
class StoppedRegistryStore;

// All input and output with container engines, as the parts below, each
// the owner of one concern with its threading contract in its header, made
// once and wired together here. The application makes one (makeDefault)
// and shares it; the container model reaches it through
// ContainerStorageServicing, whose calls each go to the part named.
//
//   discovery()          the engines, their sockets and disk images, the engines' own tools
//   access()             the Engine API, the docker tool, container listings, helper containers
//   reader()             an engine's whole storage read into a snapshot
//   orbStack()           starting OrbStack for an analysis and stopping it again
//   leftoverDiskTrash()  an uninstalled engine's disk images, reviewed and moved to the Trash
//   reviewedCleanup()    a reviewed plan carried out on its engine, with its receipt
//   registryCleaning()   a registry's garbage collection and putting back one left stopped
//
// Threads: the blocking operations run on worker threads, never on the
// main thread, any number side by side: one may wait on a child process or
// a sleep while another is answered. What changes while they run (whether
// a cleanup runs, whether this service started OrbStack) is the state's,
// under its one mutex (ContainerServiceSetup.h). `stop` is the caller's
// cancellation: it ends a running child (the runner's "timed out or was
// interrupted" error) and a sleep (CancellationError).
class ContainerStorageService : public ContainerStorageServicing {
public:
    using Tools = ContainerServiceTools;
    using TrashMover = LeftoverDiskTrash::TrashMover;

    static constexpr const char* kFallbackDocker = "/usr/local/bin/docker";

    // Non-owning: `stoppedRegistries` and `clock` outlive the service. An
    // empty `trash` gives the default Trash mover.
    ContainerStorageService(std::shared_ptr<ContainerCommandRunning> runner, std::string home, Tools tools,
                            TrashMover trash, StoppedRegistryStore& stoppedRegistries, Clock& clock);
    ContainerStorageService(const ContainerStorageService&) = delete;
    ContainerStorageService& operator=(const ContainerStorageService&) = delete;

    // The application's service: the local runner, the person's home, the
    // docker tool on the application's PATH or at a known place, the system
    // clock and the application's one stopped-registry store.
    static std::shared_ptr<ContainerStorageService> makeDefault(StoppedRegistryStore& stoppedRegistries);
    // The docker tool makeDefault picks: on `searchPath` first, then the
    // known places, else kFallbackDocker.
    static std::string defaultDockerPath(const std::string& searchPath);

    // --- The parts ------------------------------------------------------------------
    const ContainerEngineDiscovery& discovery() const { return m_discovery; }
    const ContainerEngineAccess& access() const { return m_access; }
    const ContainerEngineReader& reader() const { return m_reader; }
    OrbStackControl& orbStack() { return m_orbStack; }
    const LeftoverDiskTrash& leftoverDiskTrash() const { return m_leftoverDiskTrash; }
    ContainerReviewedCleanup& reviewedCleanup() { return m_reviewedCleanup; }
    const RegistryCleaning& registryCleaning() const { return m_registryCleaning; }

    // --- What the container model asks, each of the part named ----------------------
    // discovery()
    std::vector<ContainerEngine> discoverEngines(std::stop_token stop = {}) override;
    std::vector<ContainerDiskLocation> allocatedLocations(const ContainerEngine& engine,
                                                          std::stop_token stop = {}) override;
    std::optional<std::int64_t> allocatedBytes(const ContainerEngine& engine, std::stop_token stop = {}) override;
    bool acceptsConnections(const ContainerEngine& engine, std::stop_token stop = {}) override;
    UnixSocketState socketState(const ContainerEngine& engine, std::stop_token stop = {}) override;
    bool hasInstallation(const ContainerEngine& engine, std::stop_token stop = {}) override;
    // reader()
    ContainerStorageSnapshot readSnapshot(const ContainerEngine& engine, std::stop_token stop = {}) override;
    // orbStack()
    void startOrbStack(std::stop_token stop = {}) override;
    void stopOrbStack(std::stop_token stop = {}) override;
    bool ownsOrbStackStart(std::stop_token stop = {}) override;
    // leftoverDiskTrash()
    LeftoverDiskRemoval leftoverDisks(const ContainerEngine& engine, std::stop_token stop = {}) override;
    LeftoverDiskOutcome trashLeftoverDisks(const LeftoverDiskRemoval& removal, std::stop_token stop = {}) override;
    // reviewedCleanup()
    bool cleaning(std::stop_token stop = {}) override;
    ContainerCleanupReceipt cleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                                    const CheckpointCallback& checkpoint, std::stop_token stop = {}) override;
    // registryCleaning()
    void restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine,
                         std::stop_token stop = {}) override;

private:
    const ContainerServiceEnvironment m_env;
    ContainerServiceState m_state;
    ContainerEngineDiscovery m_discovery;
    ContainerEngineAccess m_access;
    ContainerEngineReader m_reader;
    OrbStackControl m_orbStack;
    LeftoverDiskTrash m_leftoverDiskTrash;
    RegistryCleaning m_registryCleaning;
    ContainerReviewedCleanup m_reviewedCleanup;

    // Lets the tests set `cleaning` and the checkpoint as a cleanup run does.
    friend struct ContainerStorageServiceTesting;
};

}  // namespace dravik
