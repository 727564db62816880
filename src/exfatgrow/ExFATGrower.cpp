/*
 * Moves the start of an exFAT partition, with one sequence of steps shared by growing and
 * shrinking. drive() looks the volume up, unmounts the disk, has a plan built, saves a snapshot,
 * writes the new volume tables and only then switches the partition table. The disk utility then
 * checks the result, and a failed check puts the snapshot back. The two operations differ in the
 * function that builds the plan: growing asks for confirmation, while shrinking first empties the
 * clusters that will be cut off.
 */
#include "exfatgrow/ExFATGrower.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/ExFATRelocator.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GrowError.h"
#include "exfatgrow/Layout.h"
#include "exfatgrow/MountBlocker.h"

namespace dravik {
namespace {

constexpr double kListingTimeout = 20;
constexpr const char* kCantShrink = "The partition can’t shrink that far";

using MakePlan = std::function<std::unique_ptr<MoveStartPlan>(BlockStore& store, const GPT::Partition& partition)>;

void report(const ExFATGrower::Progress& progress, const std::string& text) {
    if (progress) progress(text);
}

// A mount on the way out: the volume comes back when it can; its failure
// must not replace what the caller is told.
void mountIgnoringErrors(const DiskUtility& utility, const std::vector<std::string>& arguments) {
    try {
        utility.run(arguments);
    } catch (const GrowError&) {
    } catch (const std::system_error&) {  // the tool could not be started
    }
}

// makePlan is called with the disk unmounted and open, and may throw to call the operation off;
// the handler at the end then tries to mount the volume again.
ExFATGrowOutcome drive(const std::string& partition, const std::string& snapshotURL,
                       const ExFATGrower::OpenDisk& openDisk, const ExFATGrower::Progress& progress,
                       const DiskUtility& utility, const MakePlan& makePlan) {
    const PlistValue::Dictionary info = utility.info(partition);
    const auto field = [&](std::string_view key) -> const PlistValue* {
        const auto found = info.find(key);
        return found == info.end() ? nullptr : &found->second;
    };
    const PlistValue* type = field("FilesystemType");
    // The steps up to the unmount just look things up, so a wrong volume type or missing table
    // data is refused with the volume left as it was.
    if (!type || !type->string() || *type->string() != "exfat") throw GrowError(partition + " isn't an exFAT volume");
    const PlistValue* parent = field("ParentWholeDisk");
    const PlistValue* offset = field("PartitionMapPartitionOffset");
    if (!parent || !parent->string() || !offset || !offset->integer())
        throw GrowError(partition + " isn't a partition on a GUID partition table");
    const std::string wholeDisk = *parent->string();
    const std::int64_t byteOffset = *offset->integer();

    // Starts before the unmount, so that there is no gap in which something could mount the disk
    // again.
    MountBlocker blocker(wholeDisk);
    utility.run({"unmountDisk", wholeDisk});  // a refusal unwinds, and the blocker stops

    // Decides whether the handler below tries to mount the old partition; after the switch its
    // identifier may no longer fit the layout.
    bool switched = false;
    try {
        std::optional<GPTSnapshot> snapshot;
        std::uint64_t newStart = 0;
        std::int64_t newBytes = 0;
        std::string rescanFailure;
        {
            // The store and the plan live in this block alone, so the disk is closed before the
            // utility is asked about it; what is needed later is copied out.
            std::unique_ptr<BlockStore> store = openDisk(rawDevicePath(wholeDisk));
            const GPT gpt = GPT::read(*store);
            const std::vector<GPT::Partition> partitions = gpt.partitions();
            // The utility's partition and the table's entry are matched by where they start: LBA
            // 2048 with 512-byte sectors is byte 1048576. A negative offset is ruled out before
            // the cast, which would make it a huge number.
            const auto entry = std::find_if(partitions.begin(), partitions.end(), [&](const GPT::Partition& each) {
                return byteOffset >= 0 &&
                       each.startLBA * static_cast<std::uint64_t>(store->sectorSize()) ==
                           static_cast<std::uint64_t>(byteOffset);
            });
            if (entry == partitions.end()) throw GrowError("Couldn't find " + partition + " in the partition table");
            const std::unique_ptr<MoveStartPlan> plan = makePlan(*store, *entry);

            // Comes before the snapshot, so that the snapshot isn't taken from a disk whose two
            // table copies differ.
            if (plan->gpt().needsRepair()) {
                plan->gpt().repair(*store);
                const bool primaryTrusted = plan->gpt().source() == GPT::Copy::primary;
                report(progress, std::string("Repaired the ") + (primaryTrusted ? "backup" : "main") +
                                     " partition table from the other copy");
            }
            snapshot = plan->gpt().snapshot(*store);
            snapshot->volumeDigests = plan->rollbackDigests();
            // Saved before writeVolume() and commit(), so the old table is on record outside the
            // process if either is cut short.
            snapshot->save(snapshotURL);
            report(progress, "Saved the partition table to " + snapshotURL);
            plan->writeVolume(*store);
            report(progress, "Wrote and checked the new tables");
            plan->commit(*store);
            switched = true;
            report(progress, "Switched the partition table over");
            newStart = plan->newStartLBA();
            newBytes = static_cast<std::int64_t>(plan->newBytes());
            // Closed by hand because the outcome of the partition re-read has to be fetched from
            // the store while it still exists.
            store->close();
            rescanFailure = store->rescanFailure();
        }

        // After a failed re-read only one look: the layout shows now (another
        // program re-read the table) or not at all, and the person is told why.
        if (!rescanFailure.empty()) report(progress, rescanFailure);
        const auto found = utility.partition(wholeDisk, static_cast<std::int64_t>(newStart) * snapshot->sectorSize,
                                             rescanFailure.empty() ? kListingTimeout : 0);
        if (!found)
            throw GrowError("The system hasn't picked up the new layout. Eject the disk, plug it back in, and check it "
                            "with First Aid on the Partitioning page");
        // runTool() rather than run(): a failed check must come back as a status, since an
        // exception would skip the restore below.
        const DiskToolResult check = utility.runTool(DiskUtility::kExecutable, {"verifyVolume", *found});
        if (check.status == 0) {
            blocker.stop();
            mountIgnoringErrors(utility, {"mount", *found});
            return {*found, newBytes};
        }
        report(progress, check.output);
        {
            std::unique_ptr<BlockStore> store = openDisk(rawDevicePath(wholeDisk));
            snapshot->restore(*store);
            store->close();
        }
        blocker.stop();
        mountIgnoringErrors(utility, {"mountDisk", wholeDisk});
        // This also passes through the handler below, which stops the blocker a second time and,
        // with switched set, mounts nothing more.
        throw GrowError("The disk check failed on the resized volume, so the old partition table was put back. "
                        "Your files are as they were");
    } catch (...) {
        // Only to bring the untouched volume back; the error goes on as it is.
        blocker.stop();
        if (!switched) mountIgnoringErrors(utility, {"mount", partition});
        throw;
    }
}

}  // namespace

ExFATGrowOutcome ExFATGrower::grow(const std::string& partition, const std::string& snapshotURL,
                                   const OpenDisk& openDisk, const Confirm& confirm, const Progress& progress) {
    return grow(partition, snapshotURL, openDisk, confirm, progress, DiskUtility());
}

ExFATGrowOutcome ExFATGrower::grow(const std::string& partition, const std::string& snapshotURL,
                                   const OpenDisk& openDisk, const Confirm& confirm, const Progress& progress,
                                   const DiskUtility& utility) {
    return drive(partition, snapshotURL, openDisk, progress, utility,
                 [&](BlockStore& store, const GPT::Partition& entry) {
                     // With no start given, the choice is left to the plan, and confirm sees it
                     // before drive() writes anything. An empty confirm counts as consent.
                     auto plan = std::make_unique<MoveStartPlan>(store, entry.index, std::nullopt);
                     if (confirm && !confirm(*plan)) throw GrowError::cancelled();
                     return plan;
                 });
}

ExFATGrowOutcome ExFATGrower::shrinkFront(const std::string& partition, std::uint64_t freeing,
                                          const std::string& snapshotURL, const OpenDisk& openDisk,
                                          const Moved& moved, const Progress& progress) {
    return shrinkFront(partition, freeing, snapshotURL, openDisk, moved, progress, DiskUtility());
}

ExFATGrowOutcome ExFATGrower::shrinkFront(const std::string& partition, std::uint64_t freeing,
                                          const std::string& snapshotURL, const OpenDisk& openDisk,
                                          const Moved& moved, const Progress& progress, const DiskUtility& utility) {
    return drive(partition, snapshotURL, openDisk, progress, utility,
                 [&](BlockStore& store, const GPT::Partition& entry) {
                     const auto sector = static_cast<std::uint64_t>(store.sectorSize());
                     // Starts are kept on 1 MiB boundaries: 2048 sectors of 512 bytes, or 256 of
                     // 4096. For sectors above 1 MiB the quotient is 0, and the minimum of 1 keeps
                     // the rounding below from dividing by zero.
                     const std::uint64_t align = std::max<std::uint64_t>(1, (1u << 20) / sector);
                     // Far past the disk's end: no start could be that late.
                     if (freeing / sector > store.sectorCount()) throw GrowError(kCantShrink);
                     const std::uint64_t target = entry.startLBA + freeing / sector;
                     // Rounds up, so at least the whole sectors asked for are freed: from start
                     // 2048, freeing 5000000 bytes is 9765 sectors, the target is 11813 and the
                     // new start 12288.
                     const std::uint64_t newStart = (target + align - 1) / align * align;

                     std::optional<ShrinkLayout> layout;
                     {
                         const ExFATVolume volume(store, entry.startLBA);
                         const BootSector& boot = volume.boot();
                         // The layout solver works out the clusters to drop in signed 64 bits.
                         layout = ShrinkLayout::solve(entry.startLBA, newStart, boot.fatOffset(),
                                                      boot.clusterHeapOffset(), boot.clusterCount(),
                                                      boot.volumeLength(), boot.bytesPerSector(),
                                                      boot.sectorsPerCluster());
                     }
                     if (!layout) throw GrowError(kCantShrink);
                     if (const std::uint32_t dropped = layout->shift; dropped > 0) {
                         ExFATRelocator relocator(store, entry.startLBA);
                         // exFAT numbers its clusters from 2, and both ends of the range count:
                         // dropping 3 clusters means 2 to 4.
                         const ExFATRelocator::ClusterRange front{2, dropped + 1};
                         const std::uint64_t total = relocator.bytesStored(front);
                         report(progress, "Moving " + std::to_string(total) + " bytes out of the front");
                         relocator.empty(front, [&](std::uint64_t done) {
                             if (moved) moved(done, total);
                         });
                     }
                     // Built last, so that the plan is made from the volume with its front already
                     // emptied. The moving is part of drive()'s makePlan step and so comes before
                     // the snapshot.
                     return std::make_unique<MoveStartPlan>(store, entry.index, newStart);
                 });
}

}  // namespace dravik
