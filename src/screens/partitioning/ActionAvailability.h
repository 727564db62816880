#pragma once

// Which of the Partitioning page's actions this machine's disk tool can
// carry out on a segment, as one table over every action and format: an
// action it cannot do is shown disabled, with the reason as its tooltip
// and accessible description, so nothing is unmounted for a change that
// then fails. A read-only partition takes no change at all; the Linux
// stand-in renames and repairs only exFAT and FAT32 volumes and has none
// of the Mac's formats (no APFS container verbs, no resizing, no
// conversion). The disk tool refuses the same with the same sentences.
//
// Threads: pure functions.

#include <optional>
#include <string>

#include "partitioning/DiskLayout.h"
#include "partitioning/PartitionFormat.h"
#include "platform/DiskTool.h"

namespace dravik {

enum class SegmentAction { erase, rename, resize, convert, firstAid, mount, unmount, remove, grow };

// Why `action` cannot be done on `segment` here; nothing when it can.
std::optional<std::string> unavailableReason(SegmentAction action, const DiskSegment& segment, DiskToolSupport support);

// Why a new partition or an erased one cannot be given `format` here:
// "APFS isn’t available on Linux."; nothing when it can.
std::optional<std::string> unavailableFormat(NewPartitionFormat format, DiskToolSupport support);

// The file system as the sentences name it: "APFS", "Mac OS Extended",
// "exFAT", "FAT32", "NTFS", or the disk tool's name of another one
// ("ext4"); "these" when nothing names it.
std::string fileSystemTitle(const DiskSegment& segment);

}  // namespace dravik
