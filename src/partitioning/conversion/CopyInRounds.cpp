// Copying a volume in rounds. A round never deletes an original before its
// copy is on the medium, matched it byte for byte, the job is saved as
// having deleted originals and the original's entry is in the moved-files
// record on stable storage; each of those steps stays where it is.
#include "partitioning/conversion/CopyInRounds.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/Saturating.h"
#include "core/ScanSnapshot.h"
#include "core/SharedFormatters.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/TreeCopier.h"
#include "platform/DurableWrites.h"

namespace dravik::FormatConversion {
namespace {

// 128 KiB, the block size assumed when the target's is unknown or zero.
constexpr std::int64_t kFallbackBlock = 131'072;
// 512 MiB, held back on the target besides one percent of its size.
constexpr std::int64_t kKeptFree = 536'870'912;

const std::string kNothingFits =
    "No file fits in the exFAT section’s free space. Free up space on the disk, then carry on";

struct Mounted {
    std::string source;
    std::string target;
};

// Looks both partitions up again on each call, since a round moves their borders and an earlier
// partition name or mount path may no longer hold.
Mounted mountBoth(const Operations& operations, const ConversionJob& job) {
    Mounted mounted;
    mounted.source = operations.mount(operations.locate(job.sourceUUID).partition);
    mounted.target = operations.mount(operations.locate(job.targetUUID).partition);
    return mounted;
}

}  // namespace

void flushVolume(const std::string& mountPoint) {
    int error = 0;
    auto folder = SyncedFile::forSync(mountPoint, error);
    // When the folder didn't open, the error from opening it is kept, so both failures reach the
    // same throw.
    if (folder) error = syncFileSystem(folder->descriptor(), mountPoint);
    if (error != 0) throw GrowError("Couldn’t save " + mountPoint + ": " + std::strerror(error));
}

// Rounds the size up to whole blocks and adds one block more. With blocks of 131,072, a file of
// 300,000 bytes takes 3 blocks and costs 524,288; an empty file costs 131,072. The block must be
// above zero, as it is the divisor.
std::int64_t roundCost(std::int64_t size, std::int64_t block) {
    const std::int64_t blocks = size <= 0 ? 0 : saturatingAdd(size / block, size % block != 0 ? 1 : 0);
    return saturatingAdd(saturatingMultiply(blocks, block), block);
}

// Takes files in the given order while they fit. With room for 1,000,000 and blocks of 131,072,
// sizes 300,000, 500,000 and 100,000 cost 524,288, 655,360 and 262,144: the first and third are
// chosen, for 786,432.
RoundChoice chooseRoundFiles(const std::vector<std::pair<std::string, std::int64_t>>& waiting, std::int64_t room,
                             std::int64_t block) {
    RoundChoice choice;
    for (const auto& [path, size] : waiting) {
        const std::int64_t with = saturatingAdd(choice.bytes, roundCost(size, block));
        if (room < with) continue;  // passed over; a smaller file later may still fit
        choice.paths.push_back(path);
        choice.bytes = with;
    }
    return choice;
}

// Each pass works out what is left from the two volumes themselves, which is how a stopped
// conversion can carry on. The result adds up the lost details of all the copiers used.
std::int64_t copyInRounds(const Operations& operations, ConversionJob& job, DiskAuthorizer& authorizer,
                          const std::string& snapshots, const MovedFiles& movedFiles,
                          const std::shared_ptr<ConversionCancellation>& cancellation, const SaveJob& save,
                          const ReportProgress& progress) {
    const ConversionServices& services = operations.services();
    MovedFiles::Map moved = movedFiles.load();
    operations.remountWritable(job.sourceUUID);
    cancellation->throwIfCancelled();

    std::int64_t roundsLost = 0;
    int round = 1;
    bool firstPass = true;
    for (;;) {
        const Mounted mounted = mountBoth(operations, job);
        const auto space = services.readVolumeSpace(mounted.target);
        const std::int64_t block =
            space && space->blockSize > 0 ? static_cast<std::int64_t>(std::min<std::uint64_t>(space->blockSize, INT64_MAX))
                                          : kFallbackBlock;
        const StorageSnapshot storage = StorageSnapshot::from(space);
        // With 100,000,000,000 bytes in total and 5,000,000,000 available, the room is
        // 5,000,000,000 - 1,000,000,000 - 536,870,912 = 3,463,129,088.
        const std::int64_t room =
            saturatingSubtract(saturatingSubtract(storage.available, storage.total / 100), kKeptFree);

        const FilesToCopy files = filesToCopy(mounted.source, mounted.target, *cancellation);
        // Files in a folder left out would never be copied, yet the old
        // section goes at the end: no round starts while one is unread.
        requireReadable(files.unreadable);
        std::int64_t need = 0;
        std::int64_t waitingBytes = 0;
        for (const auto& [path, size] : files.waiting) {
            need = saturatingAdd(need, roundCost(size, block));
            waitingBytes = saturatingAdd(waitingBytes, size);
        }

        // Everything still waiting fits, so this last pass copies the volume and deletes no
        // original.
        if (room >= need) {
            const Mounted last = mountBoth(operations, job);
            TreeCopier copier(last.source, last.target, job.totalBytes, moved, cancellation, progress);
            copier.copyVolume();
            flushVolume(last.target);
            return saturatingAdd(roundsLost, copier.lostDetails);
        }

        // Copies already present, or originals already deleted, on the first pass point to an
        // earlier run that stopped. Those copies are checked before any new file is copied.
        const bool finishing = firstPass && (!files.copied.empty() || job.deletedOriginals.value_or(false));
        const std::int64_t done = saturatingSubtract(job.totalBytes, waitingBytes);
        // The divisor is at least 1, so a job of zero bytes doesn't divide by zero.
        const double passFraction = std::clamp(
            static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(job.totalBytes, 1)), 0.0, 1.0);
        const std::string prefix = finishing ? "Finishing the stopped round" : "Round " + std::to_string(round);
        const Operations::Report report = [&](const std::string& detail, std::optional<double> fraction) {
            progress(ConversionProgress{ConversionStep::copy, fraction.value_or(passFraction), prefix + " · " + detail});
        };

        std::vector<std::string> toCheck;
        if (finishing) {
            toCheck = files.copied;
        } else {
            RoundChoice choice = chooseRoundFiles(files.waiting, room, block);
            // Without this, a pass that chose nothing would free nothing and the loop would repeat
            // forever.
            if (choice.paths.empty()) throw GrowError(kNothingFits);
            report("copying " + SharedFormatters::shared().bytes(choice.bytes), std::nullopt);
            // The copier's own reports are dropped, so the round's line stays in view.
            TreeCopier copier(mounted.source, mounted.target, job.totalBytes, moved, cancellation,
                              [](const ConversionProgress&) {});
            copier.copyFiles(choice.paths);
            roundsLost = saturatingAdd(roundsLost, copier.lostDetails);
            toCheck = std::move(choice.paths);
        }

        report("checking the copies", std::nullopt);
        // The check must read what is on the medium, and no original may go
        // while its copy is only in memory.
        flushVolume(mounted.target);
        const CheckedCopies checked = checkCopies(toCheck, mounted.source, mounted.target, *cancellation);
        // After a stop a half-written copy is to be expected, so it is discarded and the work goes
        // on. In a normal round a mismatch throws before any of that round's originals are
        // deleted.
        if (finishing) {
            discardMismatchedCopies(checked.mismatched, mounted.target, mounted.source, moved);
        } else if (!checked.mismatched.empty()) {
            throw GrowError(checked.mismatched.front() + " didn’t copy correctly. Nothing more was deleted");
        }

        report("freeing space in the old section", std::nullopt);
        // Saved once, ahead of the first deletion. A stop right after it leaves the flag set with
        // the originals still there, and the next run then starts by finishing.
        if (!checked.matched.empty() && !job.deletedOriginals.value_or(false)) {
            job.deletedOriginals = true;
            save(job);
        }
        deleteOriginals(checked.matched, mounted.source, movedFiles, moved);

        {
            // Held only to the end of this block, so the shrink and the grow below are separate
            // disk changes.
            const auto change = cancellation->beginDiskChange();
            operations.shrinkOld(job, round, report);
        }

        if (operations.freeSpace(job.targetUUID)) {
            report("The system asks for your password to change the disk", std::nullopt);
            const auto change = cancellation->beginDiskChange();
            // Looked up again because the shrink has just changed the disk.
            const Located target = operations.locate(job.targetUUID);
            const std::string snapshot =
                PartitioningPaths::snapshotURL(job.targetUUID.value_or("target"), snapshots, services.clock());
            // The plan is accepted without asking, and the resizer's progress text is ignored.
            services.resizing().grow(
                target.partition, snapshot, [&authorizer](const std::string& device) { return authorizer.open(device); },
                [](const MoveStartPlan&) { return true; }, [](const std::string&) {});
            // A finishing pass doesn't use up a number, so the first full round after it is still
            // "Round 1".
            if (!finishing) ++round;
        } else if (finishing) {
            operations.repairPartitionTable(job.targetUUID, authorizer);
        } else {
            ++round;
        }

        // A stop noticed here falls between rounds, after the shrink and any grow are complete.
        cancellation->throwIfCancelled();
        firstPass = false;
    }
}

}  // namespace dravik::FormatConversion
