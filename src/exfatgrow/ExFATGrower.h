#pragma once

// Moves an exFAT partition's start with the volume's files staying where
// they are: earlier into the free space right before it (grow), or later
// after emptying the front of the volume (shrinkFront). Both check the
// partition, unmount the disk and hold off mounts, save the partition table,
// write the new volume metadata, switch the table, wait for the new
// partition to be listed and check it; a failed check puts the old table back.
//
// Threads: both block their caller for the whole move; keep them off the
// main thread. The callbacks run on the calling thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/MoveStartPlan.h"

namespace dravik {

struct ExFATGrowOutcome {
    std::string partition;  // the grown partition's device identifier
    std::int64_t bytes = 0;  // the new volume length in bytes

    bool operator==(const ExFATGrowOutcome&) const = default;
};

class DiskUtility;

class ExFATGrower {
public:
    using Outcome = ExFATGrowOutcome;
    // Opens a device path (the raw whole disk) as a sector store.
    using OpenDisk = std::function<std::unique_ptr<BlockStore>(const std::string& devicePath)>;
    // Sees the move plan; false stops before anything is written.
    using Confirm = std::function<bool(const MoveStartPlan& plan)>;
    using Progress = std::function<void(const std::string& text)>;
    // Bytes moved so far and the total to move, while the front is emptied.
    using Moved = std::function<void(std::uint64_t moved, std::uint64_t total)>;

    // `partition` is the exFAT partition's identifier, `snapshotURL` the file
    // the partition table is saved to before the first write. Throws
    // GrowError on every failure.
    static ExFATGrowOutcome grow(const std::string& partition, const std::string& snapshotURL, const OpenDisk& openDisk,
                                 const Confirm& confirm, const Progress& progress);

    // Empties the first `freeing` bytes of the volume and moves the start
    // later by that much, opening free space in front of the partition.
    static ExFATGrowOutcome shrinkFront(const std::string& partition, std::uint64_t freeing,
                                        const std::string& snapshotURL, const OpenDisk& openDisk, const Moved& moved,
                                        const Progress& progress);

    // The same, with the disk utility runs going through `utility`.
    static ExFATGrowOutcome grow(const std::string& partition, const std::string& snapshotURL, const OpenDisk& openDisk,
                                 const Confirm& confirm, const Progress& progress, const DiskUtility& utility);
    static ExFATGrowOutcome shrinkFront(const std::string& partition, std::uint64_t freeing,
                                        const std::string& snapshotURL, const OpenDisk& openDisk, const Moved& moved,
                                        const Progress& progress, const DiskUtility& utility);
};

}  // namespace dravik
