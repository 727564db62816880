#pragma once

// Which sheet the Partitioning page shows: the kind of request and the
// partition, disk or volume it is about, as a plain value the page keeps
// while the sheet is on show and compares with every new reading of the
// disks.
//
// Threads: plain values; main thread in practice.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "partitioning/DiskLayout.h"

namespace dravik {

// What a passphrase sheet does with the passphrase.
enum class PassphrasePurpose { encrypt, decrypt, unlock };

// "encrypt", "decrypt" or "unlock".
std::string_view rawValue(PassphrasePurpose purpose);
// The purpose of exactly those three texts; nothing for any other.
std::optional<PassphrasePurpose> passphrasePurpose(std::string_view raw);

class PartitionSheet {
public:
    struct Erase {
        DiskSegment segment;
        bool operator==(const Erase&) const = default;
    };
    struct Rename {
        DiskSegment segment;
        bool operator==(const Rename&) const = default;
    };
    struct Resize {
        DiskSegment segment;
        bool operator==(const Resize&) const = default;
    };
    struct Delete {
        DiskSegment segment;
        bool operator==(const Delete&) const = default;
    };
    struct Add {
        DiskSegment freeSpace;
        DiskSegment anchor;  // the partition that ends nearest before it
        bool operator==(const Add&) const = default;
    };
    struct Grow {
        DiskSegment segment;  // the exFAT partition
        DiskSegment free;     // the free stretch right before it
        bool operator==(const Grow&) const = default;
    };
    struct EraseDisk {
        DiskLayout disk;
        bool operator==(const EraseDisk&) const = default;
    };
    struct Convert {
        DiskSegment segment;
        bool operator==(const Convert&) const = default;
    };
    struct FirstAid {
        DiskSegment segment;
        bool operator==(const FirstAid&) const = default;
    };
    struct AddVolume {
        DiskSegment segment;  // the APFS partition
        bool operator==(const AddVolume&) const = default;
    };
    struct RenameVolume {
        APFSVolume volume;
        bool operator==(const RenameVolume&) const = default;
    };
    struct DeleteVolume {
        APFSVolume volume;
        bool operator==(const DeleteVolume&) const = default;
    };
    struct Passphrase {
        APFSVolume volume;
        PassphrasePurpose purpose = PassphrasePurpose::unlock;
        bool operator==(const Passphrase&) const = default;
    };

    using Case = std::variant<Erase, Rename, Resize, Delete, Add, Grow, EraseDisk, Convert, FirstAid, AddVolume,
                              RenameVolume, DeleteVolume, Passphrase>;

    template <class C>
        requires(!std::is_same_v<std::remove_cvref_t<C>, PartitionSheet> && std::is_constructible_v<Case, C &&>)
    PartitionSheet(C&& value) : m_case(std::forward<C>(value)) {}  // NOLINT: a case is a sheet

    const Case& value() const { return m_case; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&m_case);
    }

    // "erase-disk4s2", "erase-disk-disk4", "unlock-disk5s2"…: the identity
    // the page presents the sheet by.
    std::string id() const;

    // Whether the sheet's partition, disk or volume is still on `disks`
    // (read just now) where it was, on a disk Dravik may change: the
    // partition by its partition UUID (a grow sheet's free stretch is not
    // looked for), an add sheet's free stretch with the same offset and
    // size right after its anchor.
    bool isPresent(const std::vector<DiskLayout>& disks) const;

    bool operator==(const PartitionSheet&) const = default;

private:
    Case m_case;
};

}  // namespace dravik
