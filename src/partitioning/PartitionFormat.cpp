/*
 * Classifies the partitions diskutil reports and holds the naming rules for those to be created.
 * partitionFormat() yields a value whose position in the enum is what the worksOn and isMacOnly
 * predicates compare. A typed name goes to problem() first and then to label(), which checks
 * nothing itself; both trim alike, so the name that was checked is the one handed on, save for
 * FAT32's capitals.
 */
#include "partitioning/PartitionFormat.h"

#include "core/TextRules.h"

namespace dravik {

// Holds for everything up to ntfs in the enum's order, so where a new format is inserted decides
// the answer here and in the two predicates below.
bool worksOnMac(PartitionFormat format) { return format <= PartitionFormat::ntfs; }

bool worksOnWindows(PartitionFormat format) {
    return format >= PartitionFormat::exfat && format <= PartitionFormat::ntfs;
}

bool isMacOnly(PartitionFormat format) { return format <= PartitionFormat::hfs; }

PartitionFormat partitionFormat(const std::optional<std::string>& filesystemType,
                                const std::optional<std::string>& content) {
    // Has to precede the file-system tests, because these helper partitions can hold an ordinary
    // file system: "apfs" with content "Apple_APFS_Recovery" gives system, not apfs. A missing
    // value equals none of these texts and simply falls through.
    if (content == "Apple_APFS_ISC" || content == "Apple_APFS_Recovery" || content == "Apple_Boot")
        return PartitionFormat::system;
    if (filesystemType == "apfs") return PartitionFormat::apfs;
    if (filesystemType == "hfs") return PartitionFormat::hfs;
    if (filesystemType == "exfat") return PartitionFormat::exfat;
    if (filesystemType == "ntfs") return PartitionFormat::ntfs;
    // An EFI partition is itself formatted as FAT, so only the content tells the two apart.
    if (filesystemType == "msdos") return content == "EFI" ? PartitionFormat::efi : PartitionFormat::fat;
    // From here the content decides alone, for partitions whose file system is missing or unknown:
    // no type with "Apple_HFS" gives hfs.
    if (content == "Apple_APFS") return PartitionFormat::apfs;
    if (content == "Apple_HFS") return PartitionFormat::hfs;
    if (content == "EFI") return PartitionFormat::efi;
    return PartitionFormat::other;
}

std::string_view diskutilPersonality(NewPartitionFormat format) {
    switch (format) {
        case NewPartitionFormat::exfat: return "ExFAT";
        case NewPartitionFormat::apfs: return "APFS";
        case NewPartitionFormat::hfs: return "JHFS+";
        case NewPartitionFormat::fat32: return "MS-DOS FAT32";
    }
    return {};
}

std::string_view displayName(NewPartitionFormat format) {
    switch (format) {
        case NewPartitionFormat::exfat: return "exFAT";
        case NewPartitionFormat::apfs: return "APFS";
        case NewPartitionFormat::hfs: return "Mac OS Extended";
        case NewPartitionFormat::fat32: return "MS-DOS (FAT32)";
    }
    return {};
}

std::size_t longestName(NewPartitionFormat format) {
    return format == NewPartitionFormat::exfat || format == NewPartitionFormat::fat32 ? 11 : 255;
}

std::string label(NewPartitionFormat format, std::string_view name) {
    const std::string_view trimmed = trimmingBlanks(name);
    return format == NewPartitionFormat::fat32 ? uppercased(trimmed) : std::string(trimmed);
}

namespace {

constexpr std::string_view kFat32Forbidden = "\"*/:<>?\\|+,.;=[]";

// A FAT32 name takes single ASCII characters only: no code point above
// U+007F, and no CR LF, which is one character of two code points.
bool isPlainFat32Name(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // In UTF-8 every byte of a non-ASCII character is 0x80 or above, so bytes can be tested
        // without decoding. The cast to unsigned matters: where char is signed, such bytes are
        // negative and would pass.
        if (c >= 0x80) return false;
        if (c == '\r' && i + 1 < name.size() && name[i + 1] == '\n') return false;
        if (kFat32Forbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

// Tests run from emptiness to length to characters, and only the first failure is reported. The
// length is that of the trimmed name in UTF-16 units: twelve letters for exFAT give "exFAT names
// fit 11 characters.", while eleven letters between blanks pass.
std::optional<std::string> problem(NewPartitionFormat format, std::string_view name) {
    const std::string_view trimmed = trimmingBlanks(name);
    if (trimmed.empty()) return "Give it a name.";
    const std::size_t longest = longestName(format);
    if (utf16Length(trimmed) > longest)
        return std::string(displayName(format)) + " names fit " + std::to_string(longest) + " characters.";
    if (format == NewPartitionFormat::fat32 && !isPlainFat32Name(trimmed))
        return "FAT32 names use plain letters and numbers.";
    return std::nullopt;
}

}  // namespace dravik
