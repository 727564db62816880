#pragma once

// What a partition holds, and the formats the person can create with their
// naming rules. Both are stored by raw value (the conversion record keeps
// one of each).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/EnumTraits.h"

namespace dravik {

// The order is part of the type: the predicates below are runs of it.
enum class PartitionFormat { apfs, hfs, exfat, fat, ntfs, efi, system, other };

// apfs, hfs, exfat, fat and ntfs.
bool worksOnMac(PartitionFormat format);
// exfat, fat and ntfs.
bool worksOnWindows(PartitionFormat format);
// apfs and hfs.
bool isMacOnly(PartitionFormat format);

// Classifies a partition from diskutil's file-system type and partition
// content; exact, case-sensitive comparisons.
PartitionFormat partitionFormat(const std::optional<std::string>& filesystemType,
                                const std::optional<std::string>& content);

// In the order the person is offered them.
enum class NewPartitionFormat { exfat, apfs, hfs, fat32 };

// The personality diskutil is given ("ExFAT", "APFS", "JHFS+", "MS-DOS FAT32").
std::string_view diskutilPersonality(NewPartitionFormat format);
// The format's name in messages ("exFAT", "APFS", "Mac OS Extended", "MS-DOS (FAT32)").
std::string_view displayName(NewPartitionFormat format);
// The longest name, in UTF-16 code units: 11 for exFAT and FAT32, 255 otherwise.
std::size_t longestName(NewPartitionFormat format);

// The volume name handed to diskutil: trimmed of blanks at both ends (line
// breaks stay), upper-cased for FAT32.
std::string label(NewPartitionFormat format, std::string_view name);
// The first naming rule `name` breaks, as a sentence to show; nothing when
// the name is acceptable.
std::optional<std::string> problem(NewPartitionFormat format, std::string_view name);

namespace json {
template <>
struct EnumTraits<PartitionFormat> {
    static constexpr std::array cases{
        std::pair{PartitionFormat::apfs, std::string_view("apfs")},
        std::pair{PartitionFormat::hfs, std::string_view("hfs")},
        std::pair{PartitionFormat::exfat, std::string_view("exfat")},
        std::pair{PartitionFormat::fat, std::string_view("fat")},
        std::pair{PartitionFormat::ntfs, std::string_view("ntfs")},
        std::pair{PartitionFormat::efi, std::string_view("efi")},
        std::pair{PartitionFormat::system, std::string_view("system")},
        std::pair{PartitionFormat::other, std::string_view("other")},
    };
};
template <>
struct EnumTraits<NewPartitionFormat> {
    static constexpr std::array cases{
        std::pair{NewPartitionFormat::exfat, std::string_view("exfat")},
        std::pair{NewPartitionFormat::apfs, std::string_view("apfs")},
        std::pair{NewPartitionFormat::hfs, std::string_view("hfs")},
        std::pair{NewPartitionFormat::fat32, std::string_view("fat32")},
    };
};
}  // namespace json

}  // namespace dravik
