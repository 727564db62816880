#pragma once

#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "containers/ContainerEngine.h"
#include "containers/RegistryInventory.h"
#include "containers/StoppedRegistry.h"

namespace dravik {

struct ContainerCleanupReceipt;
class ContainerEngineAccess;
class ContainerEngineReader;
class ContainerServiceState;
struct ContainerServiceEnvironment;
class StoppedRegistryStore;

// Deleting a reviewed registry's selected repositories by garbage
// collection, and putting back a registry that such a run left stopped.
//
// Threads: any worker thread, never the main thread. The clean-up runs as
// one step of a reviewed cleanup, on its thread, while the service state
// says cleaning; the restore is refused then. Both block on the engine and
// a temporary registry; the stopped-registry store guards itself.
class RegistryCleaning {
public:
    static constexpr const char* kRegistryDisappeared = "The registry disappeared.";
    static constexpr const char* kRegistryChangedWhilePaused =
        "The registry changed while being paused. Analyze again.";
    static constexpr const char* kTemporaryRegistryNotLocal =
        "The temporary registry is not restricted to this computer.";
    static constexpr const char* kTemporaryRegistryNotReady = "The temporary registry did not become ready.";
    static constexpr const char* kInvalidRepositoryIdentity = "Invalid repository identity.";
    static constexpr const char* kInvalidManifestIdentity = "Invalid manifest identity.";
    static constexpr const char* kVolumeStillWritten =
        "A container is still writing to this registry volume. Garbage collection was not run.";
    static constexpr const char* kHelperStillRunning =
        "A Dravik helper from an interrupted cleanup is still running. Wait for it to finish, then start the registry.";
    static constexpr int kReadinessAttempts = 20;
    static constexpr double kReadinessPause = 0.25;

    // Non-owning: all outlive it.
    RegistryCleaning(const ContainerServiceEnvironment& environment, const ContainerServiceState& state,
                     const ContainerEngineAccess& access, const ContainerEngineReader& reader,
                     StoppedRegistryStore& stoppedRegistries)
        : m_env(environment),
          m_state(state),
          m_access(access),
          m_reader(reader),
          m_stoppedRegistries(stoppedRegistries) {}

    // Deletes the selected repositories of a reviewed registry: pauses the
    // registry, deletes their manifests through a temporary registry on a
    // loopback port, collects the freed blobs in a helper, verifies the
    // result and puts the registry back as it was. Counts each confirmed
    // deletion in `receipt` and reports it through the running cleanup's
    // checkpoint. Before any change a failure is thrown at once; after it
    // the registry is put back first, problems doing so become issue lines,
    // and the error that ended the work is thrown last. The paused registry
    // is kept in the stopped-registry store until it is back.
    void cleanRegistry(const ContainerEngine& engine, const std::string& daemonID, const RegistryInventory& registry,
                       const std::set<std::string>& selected, ContainerCleanupReceipt& receipt,
                       std::stop_token stop) const;
    // One request to a temporary registry at `address` ("127.0.0.1:port");
    // curl's whole output when it answered 202 (DELETE) or 200 (others).
    std::string registryHTTP(const std::string& address, const std::string& path, const std::string& method,
                             std::stop_token stop) const;
    // The kept repositories of `after` that lack a layer or manifest they
    // did not lack at review, sorted by name.
    static std::vector<std::string> damagedRepositories(const RegistryInventory& after,
                                                        const RegistryInventory& reviewed,
                                                        const std::set<std::string>& selected);
    // Gives a registry that a cleanup left stopped its stored restart policy
    // and running state back, then forgets its record. The record is read
    // from the store (by container ID and the engine's socket location);
    // without one nothing happens. Refused while a cleanup runs.
    void restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine, std::stop_token stop) const;
    // Whether the engine's --restart option takes the policy back unchanged:
    // ^(no|always|unless-stopped|on-failure(:[0-9]{1,6})?)$
    static bool isRestorablePolicy(std::string_view policy);

private:
    const ContainerServiceEnvironment& m_env;
    const ContainerServiceState& m_state;
    const ContainerEngineAccess& m_access;
    const ContainerEngineReader& m_reader;
    StoppedRegistryStore& m_stoppedRegistries;
};

}  // namespace dravik
