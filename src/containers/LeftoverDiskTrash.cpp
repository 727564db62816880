// Disk images of an engine whose app is gone, reviewed and moved to the Trash.
#include <set>

#include "containers/LeftoverDiskTrash.h"

#include "containers/ContainerEngineDiscovery.h"
#include "containers/ContainerServiceSetup.h"
#include "containers/ContainerStorageError.h"
#include "containers/EngineTrash.h"
#include "core/PathRules.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"

namespace dravik {

// The environment, state and discovery are kept as references and must outlive this object. An
// empty function tests false, which selects the default mover.
LeftoverDiskTrash::LeftoverDiskTrash(const ContainerServiceEnvironment& environment, const ContainerServiceState& state,
                                     const ContainerEngineDiscovery& discovery, TrashMover trash)
    : m_env(environment),
      m_state(state),
      m_discovery(discovery),
      m_trash(trash ? std::move(trash) : defaultTrashMover(environment.home)) {}

// Device and inode identify the file itself rather than its path, so another file put at the same
// path can be told apart. Device 16 and inode 812 give "16:812".
std::optional<std::string> LeftoverDiskTrash::fileIdentity(const std::string& path) {
    const auto status = statNoFollow(path);
    if (!status || status->type != FileType::regular) return std::nullopt;
    return std::to_string(status->device) + ":" + std::to_string(status->inode);
}

// The home path is captured by value because the returned function outlives this call.
LeftoverDiskTrash::TrashMover LeftoverDiskTrash::defaultTrashMover(std::string home) {
    return [home = std::move(home)](const std::string& path) {
        auto landed = moveToPersonsTrash(path, home);
        // Throwing lets the caller treat an unconfirmed move like any other failed one.
        if (!landed) throw ContainerStorageError(kTrashNotConfirmed);
        return std::move(*landed);
    };
}

LeftoverDiskRemoval LeftoverDiskTrash::leftoverDisks(const ContainerEngine& engine, std::stop_token stop) const {
    const auto held = m_state.hold();
    if (m_discovery.acceptsConnections(engine, stop))
        throw ContainerStorageError(engine.rawValue + " is running, so its disk is in use.");
    LeftoverDiskRemoval removal;
    for (auto& disk : m_discovery.allocatedLocations(engine, stop)) {
        auto identity = fileIdentity(disk.path);
        // A path that is missing or not a regular file is left out of the review; if none remains,
        // the call throws below.
        if (!identity) continue;
        // The identity is filed before the disk is moved from, since the move may empty the path
        // used as the key.
        removal.identities[disk.path] = std::move(*identity);
        removal.disks.push_back(std::move(disk));
    }
    if (removal.disks.empty()) throw ContainerStorageError("No disk image was found for " + engine.rawValue + ".");
    removal.id = Uuid::random();
    removal.engine = engine;
    removal.date = m_env.clock.now();
    return removal;
}

LeftoverDiskOutcome LeftoverDiskTrash::trashLeftoverDisks(const LeftoverDiskRemoval& removal,
                                                                std::stop_token stop) const {
    const auto held = m_state.hold();
    LeftoverDiskOutcome outcome;
    if (m_state.cleaning(held)) {
        outcome.issues.push_back(ContainerServiceState::kWaitForCleanup);
        return outcome;
    }
    // Asked again because the engine may have started between the review and the confirmation.
    if (m_discovery.acceptsConnections(removal.engine, stop)) {
        outcome.issues.push_back(removal.engine.rawValue + " started again, so nothing was moved.");
        return outcome;
    }
    // The engine's file list is worked out afresh, so a path in the plan is moved only if the
    // engine still names it.
    const auto files = removal.engine.diskFiles(m_env.home);
    const std::set<std::string> current(files.begin(), files.end());
    for (const auto& disk : removal.disks) {
        const std::string label(PathRules::lastComponent(disk.path));
        const auto recorded = removal.identities.find(disk.path);
        const auto identity = fileIdentity(disk.path);
        // The end test must precede the read of recorded->second. A file that is gone has no
        // identity, and an empty optional never equals a string, so it counts as changed.
        if (!current.contains(disk.path) || recorded == removal.identities.end() || identity != recorded->second) {
            outcome.issues.push_back(label + " changed since the review and was kept.");
            continue;
        }
        std::string landed;
        try {
            landed = m_trash(disk.path);
        } catch (const std::exception& error) {
            // A failed move becomes an issue and the loop goes on, so one disk does not hold back
            // the rest.
            outcome.issues.push_back(label + ": " + ContainerStorageServicing::describe(error));
            continue;
        }
        // Only the reviewed file counts: whatever else the mover moved stays
        // where it landed and is not reported as trashed.
        if (fileIdentity(landed) != recorded->second) {
            // A rename within one file system keeps device and inode, so the landed file must
            // still carry the recorded identity, such as "16:812". A different or missing file
            // there leaves the disk out of the moved list.
            outcome.issues.push_back("The system did not confirm " + label + " reached the Trash.");
            continue;
        }
        // Both records are filled together, so each moved disk has its Trash path under its old
        // path.
        outcome.moved.push_back(disk);
        outcome.trashedPaths[disk.path] = std::move(landed);
    }
    return outcome;
}

}  // namespace dravik
