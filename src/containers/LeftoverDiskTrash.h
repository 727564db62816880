#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "containers/ContainerEngine.h"
#include "containers/LeftoverDiskRemoval.h"

namespace dravik {

class ContainerEngineDiscovery;
class ContainerServiceState;
struct ContainerServiceEnvironment;

// The disk images an uninstalled engine left behind: their review, and
// their move to the Trash, each only while it is still the reviewed file.
//
// Threads: any worker thread, never the main thread. Both calls hold the
// service state's mutex throughout (the Trash mover included), so neither
// a cleanup's start nor any other call that takes it interleaves.
class LeftoverDiskTrash {
public:
    using TrashMover = std::function<std::string(const std::string& path)>;

    static constexpr const char* kTrashNotConfirmed = "The system did not confirm the move to Trash.";

    // An empty `trash` gives the default Trash mover.
    LeftoverDiskTrash(const ContainerServiceEnvironment& environment, const ContainerServiceState& state,
                      const ContainerEngineDiscovery& discovery, TrashMover trash);

    // The engine's disk image files with their identities, for review.
    // Throws ContainerStorageError when the engine answers on its socket or
    // has no disk image left.
    LeftoverDiskRemoval leftoverDisks(const ContainerEngine& engine, std::stop_token stop = {}) const;
    // Moves the reviewed files to the Trash, one after another, each only
    // while it is still the reviewed file. Never fails: what was kept or
    // not confirmed becomes an issue line.
    LeftoverDiskOutcome trashLeftoverDisks(const LeftoverDiskRemoval& removal, std::stop_token stop = {}) const;
    // The mover used when none is given: the person's Trash (EngineTrash.h);
    // an unconfirmed move throws kTrashNotConfirmed.
    static TrashMover defaultTrashMover(std::string home);

private:
    // "<device>:<inode>" in decimal of a regular file, links not followed;
    // nothing for anything else.
    static std::optional<std::string> fileIdentity(const std::string& path);

    const ContainerServiceEnvironment& m_env;
    const ContainerServiceState& m_state;
    const ContainerEngineDiscovery& m_discovery;
    const TrashMover m_trash;
};

}  // namespace dravik
