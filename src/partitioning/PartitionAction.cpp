/*
 * Finds an action's target again in a fresh reading of the disks and words the texts shown for it.
 * resolved() sends the target to the matching current() overload, which demands exactly one match
 * and then applies checkChangeable(); Add goes through resolvedAdd(), since its gap and the
 * partition before it must still belong together. A refusal is a thrown GrowError, raised before
 * any change has begun. The action that comes back carries the fresh identifiers, sizes and mount
 * points, and is the one to perform.
 */
#include "partitioning/PartitionAction.h"

#include <set>
#include <utility>

#include "core/SharedFormatters.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

// Lets std::visit choose a lambda by the case's type; a case without its own pair of texts does
// not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Builds the error without throwing it, so callers write `throw gone(...)`. It also serves for
// ambiguous matches, not just for missing items.
GrowError gone(const std::string& name) {
    return GrowError(name + " isn’t where it was. Its disk may have been unplugged, so nothing was changed.");
}

// Partitioning changes only external GUID disks that do not hold the startup volume.
void checkChangeable(const DiskLayout& disk) {
    // Any one of the three is enough to refuse. The test runs on the fresh layout, so a disk whose
    // state changed after the choice is caught.
    if (disk.isInternal || disk.containsStartup || !disk.isGPT)
        throw GrowError(disk.name + " isn’t a disk Dravik changes, so nothing was changed.");
    // This holds for mounting and ejecting too, since their targets also pass through current().
    if (disk.isReadOnly) throw GrowError(disk.name + " is read-only, so nothing was changed.");
}

// Segments without a UUID are left out, and as a set the result ignores the order of partitions. A
// disk with no partition UUIDs gives an empty set, which equals that of any other such disk.
std::set<std::string> partitionUUIDs(const DiskLayout& disk) {
    std::set<std::string> uuids;
    for (const DiskSegment& segment : disk.segments)
        if (segment.partitionUUID) uuids.insert(*segment.partitionUUID);
    return uuids;
}

std::string sizeText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

struct Texts {
    std::string progress;
    std::string done;
};

// Builds both texts from the action's own copies of names and sizes, so the same action always
// gives the same wording, whatever has happened to the disk.
Texts texts(const PartitionAction::Case& value) {
    using A = PartitionAction;
    return std::visit(
        Overloaded{
            [](const A::Erase& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Erasing " + s + "…", "Erased " + s + " as " + a.name};
            },
            [](const A::Rename& a) {
                return Texts{"Renaming " + a.segment.displayName() + "…", "Renamed to " + a.name};
            },
            [](const A::Delete& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Deleting " + s + "…", "Deleted " + s};
            },
            [](const A::Add& a) { return Texts{"Adding " + a.name + "…", "Added " + a.name}; },
            [](const A::Resize& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Resizing " + s + "…", s + " is now " + sizeText(a.to)};
            },
            [](const A::GrowExFAT& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Growing " + s + "…", s + " now fills the free space"};
            },
            [](const A::EraseDisk& a) { return Texts{"Erasing " + a.disk.name + "…", "Erased " + a.disk.name}; },
            [](const A::ConvertToAPFS& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Converting " + s + " to APFS…", s + " is now APFS"};
            },
            [](const A::FirstAid& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Running First Aid on " + s + "…", "First Aid finished on " + s};
            },
            [](const A::Mount& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Mounting " + s + "…", "Mounted " + s};
            },
            [](const A::Unmount& a) {
                const std::string s = a.segment.displayName();
                return Texts{"Unmounting " + s + "…", "Unmounted " + s};
            },
            [](const A::Eject& a) {
                return Texts{"Ejecting " + a.disk.name + "…", "Ejected " + a.disk.name + ". You can unplug it."};
            },
            [](const A::AddVolume& a) { return Texts{"Adding " + a.name + "…", "Added " + a.name}; },
            [](const A::RenameVolume& a) { return Texts{"Renaming " + a.volume.name + "…", "Renamed to " + a.name}; },
            [](const A::DeleteVolume& a) {
                return Texts{"Deleting " + a.volume.name + "…", "Deleted " + a.volume.name};
            },
            [](const A::MountVolume& a) {
                return Texts{"Mounting " + a.volume.name + "…", "Mounted " + a.volume.name};
            },
            [](const A::UnmountVolume& a) {
                return Texts{"Unmounting " + a.volume.name + "…", "Unmounted " + a.volume.name};
            },
            [](const A::EncryptVolume& a) {
                // Encryption carries on after the command has returned, so success means only that
                // it has begun, and both texts say so. Decryption is worded the same way.
                return Texts{"Starting to encrypt " + a.volume.name + "…",
                             a.volume.name + " is encrypting. You can keep using it."};
            },
            [](const A::DecryptVolume& a) {
                return Texts{"Starting to decrypt " + a.volume.name + "…",
                             a.volume.name + " is decrypting. You can keep using it."};
            },
            [](const A::UnlockVolume& a) {
                return Texts{"Unlocking " + a.volume.name + "…", "Unlocked " + a.volume.name};
            },
        },
        value);
}

// Step by step as the free space is found again: the resolved `after`
// partition's disk, the same gap on it, and `after` still right before it.
PartitionAction::Add resolvedAdd(const PartitionAction::Add& add, const std::vector<DiskLayout>& disks) {
    // Throws by itself unless the partition is found on exactly one changeable disk, so the disk
    // looked up next has already passed checkChangeable().
    const DiskSegment after = PartitionAction::current(add.after, disks);
    const DiskLayout* disk = nullptr;
    // current() returns the segment but not its disk, so the disk is looked up again. Stopping at
    // the first hit is enough because current() has ruled out a second disk with this UUID.
    for (const DiskLayout& candidate : disks)
        if (candidate.segmentWithUUID(after.partitionUUID)) {
            disk = &candidate;
            break;
        }
    if (disk == nullptr) throw gone(add.freeSpace.displayName());
    const DiskSegment* freeSpace = nullptr;
    // A gap is recognised by its place alone, so offset and size must both be unchanged. One
    // chosen at 100 GB in length that now measures 80 GB counts as gone.
    for (const DiskSegment& segment : disk->segments)
        if (segment.kind == DiskSegment::Kind::free && segment.offset == add.freeSpace.offset &&
            segment.size == add.freeSpace.size) {
            freeSpace = &segment;
            break;
        }
    if (freeSpace == nullptr) throw gone(add.freeSpace.displayName());
    const DiskSegment* before = nullptr;
    // There is no break: the last partition ending at or before the gap wins, which is the nearest
    // one as long as the segments are in offset order. With partitions ending at 200 and 500 and a
    // gap at 500, the second is kept. The `<=` also allows for a small unused stretch before the
    // gap.
    for (const DiskSegment& segment : disk->segments)
        if (segment.kind == DiskSegment::Kind::partition && segment.offset + segment.size <= freeSpace->offset)
            before = &segment;
    // Both identifiers come from the same reading, so they can be compared directly. A partition
    // made in between since the choice would show up here and stop the action.
    if (before == nullptr || before->id != after.id) throw gone(add.freeSpace.displayName());
    // The size is carried over unchecked: the gap is exactly as large as before, so a size that
    // fitted it still does.
    return {*freeSpace, after, add.format, add.name, add.size};
}

}  // namespace

std::string PartitionAction::progressTitle() const { return texts(m_case).progress; }

std::string PartitionAction::doneNotice() const { return texts(m_case).done; }

DiskSegment PartitionAction::current(const DiskSegment& segment, const std::vector<DiskLayout>& disks) {
    const DiskLayout* foundDisk = nullptr;
    std::optional<DiskSegment> found;
    int matches = 0;
    // Without a UUID nothing is searched, the count stays at zero and the action is refused; there
    // is no fallback to the identifier, which may by now belong to another partition.
    if (segment.partitionUUID) {
        for (const DiskLayout& disk : disks) {
            if (auto match = disk.segmentWithUUID(segment.partitionUUID)) {
                ++matches;
                foundDisk = &disk;
                found = std::move(match);
            }
        }
    }
    // Two disks with the same partition UUID, such as a drive and its block-level copy, give a
    // count of 2 and are refused rather than guessed between. Past this line both the disk and the
    // segment are set, which the dereferences below rely on.
    if (matches != 1) throw gone(segment.displayName());
    checkChangeable(*foundDisk);
    return *found;
}

DiskLayout PartitionAction::current(const DiskLayout& disk, const std::vector<DiskLayout>& disks) {
    const std::set<std::string> uuids = partitionUUIDs(disk);
    const DiskLayout* found = nullptr;
    int matches = 0;
    for (const DiskLayout& candidate : disks) {
        // The disk's identifier isn't compared, since it can change when the disk is attached
        // again: a disk4 that returns as disk5 still matches, and the result carries the new
        // identifier. A partition with a UUID added or removed since the choice makes the sets
        // differ, so an erase prepared for the old contents is refused.
        if (candidate.name == disk.name && candidate.size == disk.size && candidate.isInternal == disk.isInternal &&
            partitionUUIDs(candidate) == uuids) {
            ++matches;
            found = &candidate;
        }
    }
    if (matches != 1) throw gone(disk.name);
    checkChangeable(*found);
    return *found;
}

APFSVolume PartitionAction::current(const APFSVolume& volume, const std::vector<DiskLayout>& disks) {
    const DiskLayout* foundDisk = nullptr;
    const APFSVolume* found = nullptr;
    int matches = 0;
    // Needed because two empty optionals compare equal: without this test, a volume lacking a UUID
    // would match every other volume that lacks one.
    if (volume.uuid) {
        for (const DiskLayout& disk : disks)
            for (const DiskSegment& segment : disk.segments)
                for (const APFSVolume& candidate : segment.volumes)
                    if (candidate.uuid == volume.uuid) {
                        // Counts single volumes rather than disks, so a UUID that occurs twice on
                        // one disk is refused as well.
                        ++matches;
                        foundDisk = &disk;
                        found = &candidate;
                    }
    }
    if (matches != 1) throw gone(volume.name);
    checkChangeable(*foundDisk);
    return *found;
}

PartitionAction PartitionAction::resolved(const std::vector<DiskLayout>& disks) const {
    return std::visit(
        [&disks]<class C>(const C& a) -> PartitionAction {
            // Only the target is replaced in the copy; the name, format, size or passphrase the
            // person gave stays as it was.
            C copy = a;
            // Add has two linked targets, neither of them called segment, disk or volume, so it
            // needs its own branch before the tests by member name.
            if constexpr (std::is_same_v<C, Add>) {
                return PartitionAction(resolvedAdd(a, disks));
            } else if constexpr (requires { copy.segment; }) {
                // Chosen by member name at compile time: a new case with a member called `segment`
                // is resolved here without further code, and likewise for `disk` and `volume`
                // below.
                copy.segment = current(a.segment, disks);
            } else if constexpr (requires { copy.disk; }) {
                copy.disk = current(a.disk, disks);
            } else if constexpr (requires { copy.volume; }) {
                copy.volume = current(a.volume, disks);
            } else {
                // Stops the build when a new case names its target differently, so it can't be
                // passed on unresolved.
                static_assert(std::is_same_v<C, AddVolume>);
                copy.container = current(a.container, disks);
            }
            return PartitionAction(copy);
        },
        m_case);
}

}  // namespace dravik
