/*
 * Builds the parts that deal with container engines and hands each service call to the one
 * responsible. All parts share one environment, and those that need it one state, so they see the
 * same home, tools and running cleanup. makeDefault gathers the process's settings first, because
 * the environment is constant once the service exists.
 */
#include "containers/ContainerStorageService.h"

#include <cstdlib>
#include <utility>

#include "containers/ContainerCleanupReceipt.h"
#include "containers/LocalContainerCommandRunner.h"
#include "platform/Clock.h"
#include "platform/ContainerEngineHomes.h"
#include "platform/Paths.h"
#include "platform/Processes.h"

namespace dravik {

using containerservice::isExecutableFile;

// Members are built in the order the header declares them, whatever the order written here. Each
// part must therefore be declared after the ones passed to it: m_reader needs m_discovery and
// m_access, and m_reviewedCleanup takes four parts and comes last. The runner, home and tools are
// moved into m_env, so later initialisers must read them from there and not from the parameters.
ContainerStorageService::ContainerStorageService(std::shared_ptr<ContainerCommandRunning> runner, std::string home,
                                                 Tools tools, TrashMover trash,
                                                 StoppedRegistryStore& stoppedRegistries, Clock& clock)
    : m_env{std::move(runner), std::move(home), std::move(tools), clock},
      m_discovery(m_env),
      m_access(m_env, m_discovery),
      m_reader(m_env, m_state, m_discovery, m_access, stoppedRegistries),
      m_orbStack(m_env, m_state, m_discovery, m_access),
      m_leftoverDiskTrash(m_env, m_state, m_discovery, std::move(trash)),
      m_registryCleaning(m_env, m_state, m_access, m_reader, stoppedRegistries),
      m_reviewedCleanup(m_env, m_state, {m_discovery, m_access, m_reader, m_registryCleaning}) {}

// The search path wins over the fixed places, which are tried in the order listed. With docker
// absent from the search path and present only under Homebrew, /usr/local/bin/docker fails the
// check and /opt/homebrew/bin/docker is returned.
std::string ContainerStorageService::defaultDockerPath(const std::string& searchPath) {
    if (auto found = findExecutable("docker", searchPath)) return *found;
    for (const char* candidate : {"/usr/local/bin/docker", "/opt/homebrew/bin/docker",
                                  "/Applications/Docker.app/Contents/Resources/bin/docker",
                                  "/Applications/OrbStack.app/Contents/MacOS/xbin/docker"}) {
        if (isExecutableFile(candidate)) return candidate;
    }
    // This path has already failed the check above, so the result is never empty but may name a
    // file that cannot be run yet.
    return kFallbackDocker;
}

std::shared_ptr<ContainerStorageService> ContainerStorageService::makeDefault(StoppedRegistryStore& stoppedRegistries) {
    // getenv gives null when PATH is unset, and a string must not be built from null; an empty
    // search path stands in for it.
    const char* path = std::getenv("PATH");
    Tools tools;
    tools.searchPath = path ? path : "";
    // Reads the search path set just above, so the two assignments must keep this order.
    tools.dockerPath = defaultDockerPath(tools.searchPath);
    tools.engineHomes = ContainerEngineSettings::fromEnvironment();
    // No Trash mover given: the default one.
    return std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(), Paths::home(),
                                                     std::move(tools), TrashMover{}, stoppedRegistries,
                                                     Clock::system());
}

std::vector<ContainerEngine> ContainerStorageService::discoverEngines(std::stop_token stop) {
    return m_discovery.discoverEngines(std::move(stop));
}

std::vector<ContainerDiskLocation> ContainerStorageService::allocatedLocations(const ContainerEngine& engine,
                                                                               std::stop_token stop) {
    return m_discovery.allocatedLocations(engine, std::move(stop));
}

std::optional<std::int64_t> ContainerStorageService::allocatedBytes(const ContainerEngine& engine,
                                                                    std::stop_token stop) {
    return m_discovery.allocatedBytes(engine, std::move(stop));
}

bool ContainerStorageService::acceptsConnections(const ContainerEngine& engine, std::stop_token stop) {
    return m_discovery.acceptsConnections(engine, std::move(stop));
}

UnixSocketState ContainerStorageService::socketState(const ContainerEngine& engine, std::stop_token stop) {
    return m_discovery.socketState(engine, std::move(stop));
}

bool ContainerStorageService::hasInstallation(const ContainerEngine& engine, std::stop_token stop) {
    return m_discovery.hasInstallation(engine, std::move(stop));
}

// The reader was given the discovery and access parts at construction, so one call here covers
// finding, asking and assembling.
ContainerStorageSnapshot ContainerStorageService::readSnapshot(const ContainerEngine& engine, std::stop_token stop) {
    return m_reader.readSnapshot(engine, std::move(stop));
}

void ContainerStorageService::startOrbStack(std::stop_token stop) { m_orbStack.startOrbStack(std::move(stop)); }

void ContainerStorageService::stopOrbStack(std::stop_token stop) { m_orbStack.stopOrbStack(std::move(stop)); }

bool ContainerStorageService::ownsOrbStackStart(std::stop_token) { return m_orbStack.ownsOrbStackStart(); }

// The returned removal is the input of trashLeftoverDisks: it carries the identities against which
// each file is checked again.
LeftoverDiskRemoval ContainerStorageService::leftoverDisks(const ContainerEngine& engine, std::stop_token stop) {
    return m_leftoverDiskTrash.leftoverDisks(engine, std::move(stop));
}

LeftoverDiskOutcome ContainerStorageService::trashLeftoverDisks(const LeftoverDiskRemoval& removal,
                                                                std::stop_token stop) {
    return m_leftoverDiskTrash.trashLeftoverDisks(removal, std::move(stop));
}

// Answered by the part that runs cleanups; the token is not passed on, so a stop request has no
// effect on this question.
bool ContainerStorageService::cleaning(std::stop_token) { return m_reviewedCleanup.cleaning(); }

// The callbacks are passed on by reference and must stay valid until the receipt is returned.
ContainerCleanupReceipt ContainerStorageService::cleanup(const ContainerCleanupPlan& plan,
                                                         const ProgressCallback& progress,
                                                         const CheckpointCallback& checkpoint, std::stop_token stop) {
    return m_reviewedCleanup.cleanup(plan, progress, checkpoint, std::move(stop));
}

// Goes straight to the part that reviewed cleanups also use for registries, so both work with the
// same stopped-registry store.
void ContainerStorageService::restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine,
                                              std::stop_token stop) {
    m_registryCleaning.restoreRegistry(registry, engine, std::move(stop));
}

}  // namespace dravik
