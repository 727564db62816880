#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerEngine.h"
#include "containers/ContainerEngineAnswers.h"
#include "containers/ContainerImage.h"
#include "containers/ContainerInstance.h"
#include "containers/ContainerStorageSnapshot.h"
#include "containers/RegistryInventory.h"
#include "containers/StoppedRegistry.h"

namespace dravik {

class ContainerEngineAccess;
class ContainerEngineDiscovery;
class ContainerServiceState;
struct ContainerServiceEnvironment;
class StoppedRegistryStore;

// Reading an engine's whole storage into a snapshot: its identity, disk
// usage, images, containers, volumes, build cache, the registries its
// containers serve and what each holds, the registries a cleanup left
// stopped, and the space in use inside OrbStack's or Colima's Linux disk.
//
// Threads: any worker thread, never the main thread, any number of calls
// side by side. A read blocks on child processes and runs several of them
// at once on threads of its own, all joined before it returns. It changes
// only the stopped-registry store (which guards itself), forgetting the
// registries that are back as they were. `stop` ends the read with the
// runner's interruption error or CancellationError.
class ContainerEngineReader {
public:
    static constexpr const char* kNoStableIdentity = "The local engine has no stable identity.";
    static constexpr const char* kUnsupportedRegistry = "This registry storage layout is not supported for cleanup.";
    static constexpr const char* kNoRegistryLayout = "The registry has no readable standard storage layout.";
    static constexpr const char* kEngineChanged = "The engine changed. Analyze again before cleanup.";

    // Non-owning: all outlive the reader.
    ContainerEngineReader(const ContainerServiceEnvironment& environment, const ContainerServiceState& state,
                          const ContainerEngineDiscovery& discovery, const ContainerEngineAccess& access,
                          StoppedRegistryStore& stoppedRegistries)
        : m_env(environment),
          m_state(state),
          m_discovery(discovery),
          m_access(access),
          m_stoppedRegistries(stoppedRegistries) {}

    // The engine's whole storage, read afresh; refused while a cleanup runs.
    ContainerStorageSnapshot analyze(const ContainerEngine& engine, std::stop_token stop) const;
    // The same without the cleanup check (the model checks `cleaning` itself).
    ContainerStorageSnapshot readSnapshot(const ContainerEngine& engine, std::stop_token stop) const;

    // The identity a cleanup checks before each step, so that another engine
    // behind the same socket is caught: Docker's daemon ID, which stays with
    // its data. Podman answers a new ID at every request, so its identity
    // is made of what stays: its socket, its storage root and, when it
    // runs on this computer's own kernel, this boot. Throws
    // kNoStableIdentity when the answer has none.
    std::string daemonIdentity(const ContainerEngine& engine, const EngineInfo& info, std::stop_token stop) const;
    // Throws kEngineChanged when the engine's daemon is no longer
    // `daemonID`; its answer otherwise.
    EngineInfo requireDaemon(const ContainerEngine& engine, const std::string& daemonID, std::stop_token stop) const;
    // Whether the answer comes from Podman's Docker-compatible service.
    static bool isPodman(const EngineInfo& info) { return info.BuildahVersion.has_value(); }
    // Whether the engine keeps its data on this computer's own file system,
    // as a native dockerd does: it has no disk image here and runs under this
    // computer's host name and kernel. Its deleted data is freed at once, so
    // nothing is trimmed there.
    bool storesOnThisComputer(const ContainerEngine& engine, const EngineInfo& info, std::stop_token stop) const;

    // A df answer's images, one record per image with every reference
    // listed for it, each ID with its "sha256:".
    static std::vector<DiskUsage::Image> imagesOf(const DiskUsage& usage);
    // The snapshot's images: from the df answer, their references from
    // Podman's image list where Podman answers.
    std::vector<ContainerImage> readImages(const ContainerEngine& engine, const EngineInfo& info,
                                           const DiskUsage& usage, std::stop_token stop) const;

    // Bytes in use inside OrbStack's or Colima's Linux disk; nothing when
    // they cannot be read. Never fail.
    std::optional<std::int64_t> usedInsideOrbStack(std::stop_token stop) const;
    std::optional<std::int64_t> usedInsideColima(std::stop_token stop) const;
    // The used bytes of OrbStack's df line (its second line), if any.
    static std::optional<std::int64_t> orbStackUsedBytes(const std::string& df);
    // The used bytes of df rows whose mount point is in `mounts`, each file
    // system once; nothing when the total is not above 0.
    static std::optional<std::int64_t> usedBytes(const std::string& df, const std::set<std::string>& mounts);

    // What a registry volume holds, read by a read-only helper container.
    RegistryInventory registryInventory(const ContainerEngine& engine, const ContainerInstance& container,
                                        const std::string& volume, std::stop_token stop) const;
    // The run state and restart policy of one container.
    RegistryRuntime registryRuntime(const ContainerEngine& engine, const std::string& id, std::stop_token stop) const;
    // The stored stopped registries of this engine and daemon that are not
    // back as they were; forgets those that are, or whose container is
    // gone. Never fails.
    std::vector<StoppedRegistry> unrestoredRegistries(const ContainerEngine& engine, const std::string& daemonID,
                                                      const std::vector<ContainerInstance>& containers,
                                                      std::stop_token stop) const;

private:
    const ContainerServiceEnvironment& m_env;
    const ContainerServiceState& m_state;
    const ContainerEngineDiscovery& m_discovery;
    const ContainerEngineAccess& m_access;
    StoppedRegistryStore& m_stoppedRegistries;
};

}  // namespace dravik
