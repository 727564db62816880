#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerStorageSnapshot.h"
#include "containers/LeftoverDiskRemoval.h"
#include "containers/StoppedRegistry.h"
#include "platform/UnixSocketProbe.h"

namespace dravik {

class ContainerCleanupPlan;
struct ContainerCleanupReceipt;

// All input and output of the container engines that the container storage
// model needs. The live implementation is the container storage service.
//
// Threads: every call blocks its caller and is made on a worker thread,
// never on the main thread; calls may run side by side (one may wait on an
// outside program while another is answered). `stop` is the caller's
// cancellation: a call that stops for it throws CancellationError.
// Calls marked "throws" fail with ContainerStorageError (a sentence for the
// person) or the system's own error; the others do not fail.
class ContainerStorageServicing {
public:
    virtual ~ContainerStorageServicing() = default;

    // The fixed engines, then this computer's own where they are, then
    // those of the person's Docker contexts.
    virtual std::vector<ContainerEngine> discoverEngines(std::stop_token stop) = 0;
    // The engine's disk-image files that exist, each once, with allocated bytes.
    virtual std::vector<ContainerDiskLocation> allocatedLocations(const ContainerEngine& engine,
                                                                  std::stop_token stop) = 0;
    // True when the engine's socket takes a connection.
    virtual bool acceptsConnections(const ContainerEngine& engine, std::stop_token stop) = 0;
    // What a connect to the engine's socket finds: also whether this
    // process may not open it.
    virtual UnixSocketState socketState(const ContainerEngine& engine, std::stop_token stop) {
        return acceptsConnections(engine, stop) ? UnixSocketState::accepting : UnixSocketState::closed;
    }
    // True when this computer has the engine installed, going by where its
    // tools put it; an engine without a disk image then counts as stopped
    // while nothing listens.
    virtual bool hasInstallation(const ContainerEngine&, std::stop_token) { return false; }
    // True while the service runs a container cleanup.
    virtual bool cleaning(std::stop_token stop) = 0;
    // The full analysis of one engine; throws.
    virtual ContainerStorageSnapshot readSnapshot(const ContainerEngine& engine, std::stop_token stop) = 0;
    // The review of an uninstalled engine's disk images; throws.
    virtual LeftoverDiskRemoval leftoverDisks(const ContainerEngine& engine, std::stop_token stop) = 0;
    // Moves the reviewed disk images to the Trash, checking each again.
    virtual LeftoverDiskOutcome trashLeftoverDisks(const LeftoverDiskRemoval& plan, std::stop_token stop) = 0;
    // Starts OrbStack when it is stopped; throws.
    virtual void startOrbStack(std::stop_token stop) = 0;
    // Stops OrbStack when this service started it; throws.
    virtual void stopOrbStack(std::stop_token stop) = 0;
    // True while OrbStack runs because this service started it.
    virtual bool ownsOrbStackStart(std::stop_token stop) = 0;

    // The text of the step a cleanup begins; the receipt after each
    // confirmed change. Both run on the cleanup's thread, which goes on only
    // after they return.
    using ProgressCallback = std::function<void(const std::string& step)>;
    using CheckpointCallback = std::function<void(const ContainerCleanupReceipt&)>;
    // Carries out one reviewed plan on its engine and returns what it did;
    // never throws. One run at a time: a second call gets a one-line receipt.
    virtual ContainerCleanupReceipt cleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                                            const CheckpointCallback& checkpoint, std::stop_token stop) = 0;
    // Puts back a registry that a cleanup left stopped; throws.
    virtual void restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine,
                                 std::stop_token stop) = 0;
    // The allocated bytes of the engine's disk images; nothing without one.
    virtual std::optional<std::int64_t> allocatedBytes(const ContainerEngine& engine, std::stop_token stop) = 0;

    static constexpr const char* kUnreadableData =
        "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    static constexpr const char* kMissingData = "The data couldn\u2019t be read because it is missing.";

    // The one sentence shown for a failed call: an own error's message, a
    // fixed sentence for data that does not decode, the runner's
    // interruption sentence for a stop, else the system's description.
    static std::string describe(const std::exception& error);
};

}  // namespace dravik
