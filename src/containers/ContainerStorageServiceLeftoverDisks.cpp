// Disk images of an engine whose app is gone, reviewed and moved to the Trash.
#include <set>

#include "containers/ContainerStorageService.h"
#include "containers/EngineTrash.h"
#include "core/PathRules.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"

namespace dravik {

// Device and inode numbers together name one file, whatever its path: device 16 and inode 812 give
// "16:812". A rename within a volume keeps them, while a new file at the same path normally gets
// another inode. Links are not followed, so a symbolic link, a folder or a missing file gives
// nothing.
std::optional<std::string> ContainerStorageService::fileIdentity(const std::string& path) {
    const auto status = statNoFollow(path);
    if (!status || status->type != FileType::regular) return std::nullopt;
    return std::to_string(status->device) + ":" + std::to_string(status->inode);
}

// An empty result becomes an exception, which trashLeftoverDisks reports as an issue of that one
// disk.
ContainerStorageService::TrashMover ContainerStorageService::defaultTrashMover(std::string home) {
    return [home = std::move(home)](const std::string& path) {
        auto landed = moveToPersonsTrash(path, home);
        if (!landed) throw ContainerStorageError(kTrashNotConfirmed);
        return std::move(*landed);
    };
}

LeftoverDiskRemoval ContainerStorageService::leftoverDisks(const ContainerEngine& engine, std::stop_token stop) {
    // Held for the whole review, so it cannot overlap with a move, which takes the same mutex.
    std::lock_guard lock(m_mutex);
    if (acceptsConnections(engine, stop))
        throw ContainerStorageError(engine.rawValue + " is running, so its disk is in use.");
    LeftoverDiskRemoval removal;
    for (auto& disk : allocatedLocations(engine, stop)) {
        auto identity = fileIdentity(disk.path);
        // Without an identity the disk could not be checked again before the move, so it is left
        // out of the review.
        if (!identity) continue;
        // Must come before the push below, which moves the disk and its path away.
        removal.identities[disk.path] = std::move(*identity);
        removal.disks.push_back(std::move(disk));
    }
    // Also reached when locations were found but none was a regular file.
    if (removal.disks.empty()) throw ContainerStorageError("No disk image was found for " + engine.rawValue + ".");
    removal.id = Uuid::random();
    removal.engine = engine;
    removal.date = m_clock.now();
    return removal;
}

LeftoverDiskOutcome ContainerStorageService::trashLeftoverDisks(const LeftoverDiskRemoval& removal,
                                                                std::stop_token stop) {
    std::lock_guard lock(m_mutex);
    LeftoverDiskOutcome outcome;
    if (m_cleaning) {
        outcome.issues.push_back(kWaitForCleanup);
        return outcome;
    }
    // Asked again because the engine may have started since the review.
    if (acceptsConnections(removal.engine, stop)) {
        outcome.issues.push_back(removal.engine.rawValue + " started again, so nothing was moved.");
        return outcome;
    }
    const auto files = removal.engine.diskFiles(m_home);
    const std::set<std::string> current(files.begin(), files.end());
    for (const auto& disk : removal.disks) {
        const std::string label(PathRules::lastComponent(disk.path));
        const auto recorded = removal.identities.find(disk.path);
        const auto identity = fileIdentity(disk.path);
        // A vanished file has no identity and so differs from the recorded one. Recorded "16:812"
        // against a present "16:977" also keeps the file. The end() test must precede the access
        // to recorded->second.
        if (!current.contains(disk.path) || recorded == removal.identities.end() || identity != recorded->second) {
            outcome.issues.push_back(label + " changed since the review and was kept.");
            continue;
        }
        std::string landed;
        try {
            landed = m_trash(disk.path);
        } catch (const std::exception& error) {
            // One failed move does not stop the remaining disks.
            outcome.issues.push_back(label + ": " + describe(error));
            continue;
        }
        // Only the reviewed file counts: whatever else the mover moved stays
        // where it landed and is not reported as trashed.
        if (fileIdentity(landed) != recorded->second) {
            outcome.issues.push_back("The system did not confirm " + label + " reached the Trash.");
            continue;
        }
        outcome.moved.push_back(disk);
        // Keyed by the original path, so each moved disk can be matched to where it landed.
        outcome.trashedPaths[disk.path] = std::move(landed);
    }
    return outcome;
}

}  // namespace dravik
