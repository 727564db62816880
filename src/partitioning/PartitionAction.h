#pragma once

// One partition or volume change the person asks for on an external disk,
// with the texts shown while it runs and once it is done, and its
// resolution against a fresh reading of the disks: an action never touches
// a partition, disk or volume that moved, changed or became off-limits
// since the person chose it.
//
// A passphrase lives only in the action value; nothing here writes it to a
// text, a file or a log.
//
// Threads: plain values; every function may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "partitioning/DiskLayout.h"
#include "partitioning/PartitionFormat.h"

namespace dravik {

class PartitionAction {
public:
    struct Erase {
        DiskSegment segment;
        NewPartitionFormat format = NewPartitionFormat::exfat;
        std::string name;
        bool operator==(const Erase&) const = default;
    };
    struct Rename {
        DiskSegment segment;
        std::string name;
        bool operator==(const Rename&) const = default;
    };
    struct Delete {
        DiskSegment segment;
        bool operator==(const Delete&) const = default;
    };
    struct Add {
        DiskSegment freeSpace;
        DiskSegment after;  // the partition that ends before the free space
        NewPartitionFormat format = NewPartitionFormat::exfat;
        std::string name;
        std::optional<std::int64_t> size;  // bytes; nothing: all of the free space
        bool operator==(const Add&) const = default;
    };
    struct Resize {
        DiskSegment segment;
        std::int64_t to = 0;  // the new size in bytes
        bool operator==(const Resize&) const = default;
    };
    struct GrowExFAT {
        DiskSegment segment;
        bool operator==(const GrowExFAT&) const = default;
    };
    struct EraseDisk {
        DiskLayout disk;
        NewPartitionFormat format = NewPartitionFormat::exfat;
        std::string name;
        bool operator==(const EraseDisk&) const = default;
    };
    struct ConvertToAPFS {
        DiskSegment segment;
        bool operator==(const ConvertToAPFS&) const = default;
    };
    struct FirstAid {
        DiskSegment segment;
        bool operator==(const FirstAid&) const = default;
    };
    struct Mount {
        DiskSegment segment;
        bool operator==(const Mount&) const = default;
    };
    struct Unmount {
        DiskSegment segment;
        bool operator==(const Unmount&) const = default;
    };
    struct Eject {
        DiskLayout disk;
        bool operator==(const Eject&) const = default;
    };
    struct AddVolume {
        DiskSegment container;  // the APFS container partition
        std::string name;
        bool caseSensitive = false;
        bool operator==(const AddVolume&) const = default;
    };
    struct RenameVolume {
        APFSVolume volume;
        std::string name;
        bool operator==(const RenameVolume&) const = default;
    };
    struct DeleteVolume {
        APFSVolume volume;
        bool operator==(const DeleteVolume&) const = default;
    };
    struct MountVolume {
        APFSVolume volume;
        bool operator==(const MountVolume&) const = default;
    };
    struct UnmountVolume {
        APFSVolume volume;
        bool operator==(const UnmountVolume&) const = default;
    };
    struct EncryptVolume {
        APFSVolume volume;
        std::string passphrase;
        bool operator==(const EncryptVolume&) const = default;
    };
    struct DecryptVolume {
        APFSVolume volume;
        std::string passphrase;
        bool operator==(const DecryptVolume&) const = default;
    };
    struct UnlockVolume {
        APFSVolume volume;
        std::string passphrase;
        bool operator==(const UnlockVolume&) const = default;
    };

    using Case = std::variant<Erase, Rename, Delete, Add, Resize, GrowExFAT, EraseDisk, ConvertToAPFS, FirstAid, Mount,
                              Unmount, Eject, AddVolume, RenameVolume, DeleteVolume, MountVolume, UnmountVolume,
                              EncryptVolume, DecryptVolume, UnlockVolume>;

    // From any one case record, or a Case.
    template <class C>
        requires(!std::is_same_v<std::remove_cvref_t<C>, PartitionAction> && std::is_constructible_v<Case, C &&>)
    PartitionAction(C&& value) : m_case(std::forward<C>(value)) {}

    const Case& value() const { return m_case; }

    // Shown while the action runs: "Erasing Photos…".
    std::string progressTitle() const;
    // Said once when the action has succeeded: "Erased Photos as Archive".
    std::string doneNotice() const;

    // The same action with its segment, disk or volume replaced by the one
    // found in `disks` (read just now); throws GrowError with a refusal.
    PartitionAction resolved(const std::vector<DiskLayout>& disks) const;

    // The item found again in `disks`: a partition by its partition UUID, a
    // disk by its name, size, place and set of partition UUIDs, a volume by
    // its UUID. Throws GrowError when it is gone, found twice, or lies on an
    // internal, startup or non-GUID disk.
    static DiskSegment current(const DiskSegment& segment, const std::vector<DiskLayout>& disks);
    static DiskLayout current(const DiskLayout& disk, const std::vector<DiskLayout>& disks);
    static APFSVolume current(const APFSVolume& volume, const std::vector<DiskLayout>& disks);

    bool operator==(const PartitionAction&) const = default;

private:
    Case m_case;
};

}  // namespace dravik
