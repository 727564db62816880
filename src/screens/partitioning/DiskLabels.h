#pragma once

// How the Partitioning page tells disks apart: each disk goes by its name
// (a disk image by its file's, a drive by its maker and model), shortened
// in the middle past kLongestName characters; where two listed disks would
// read alike, each of them adds its size, and where the size is alike too,
// its device ("/dev/sdb"). And the order of the disk tabs: a disk keeps
// its place while it is listed, and disks that come are added at the end,
// by device.
//
// Threads: pure functions.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "partitioning/DiskLayout.h"

namespace dravik {

inline constexpr std::size_t kLongestName = 32;

struct DiskLabel {
    std::string name;                   // the disk's name on one line, shortened
    std::optional<std::string> size;    // where another disk reads alike
    std::optional<std::string> device;  // "/dev/sdb", where another has the same size too

    // "<name> · <size> · <device>", each part that is there.
    std::string text() const;
    bool operator==(const DiskLabel&) const = default;
};

// The label of each disk of `disks`, in its order.
std::vector<DiskLabel> diskLabels(const std::vector<DiskLayout>& disks);
// The label of `disk` among `disks`; a disk that is no longer listed
// among those that are.
DiskLabel diskLabel(const DiskLayout& disk, const std::vector<DiskLayout>& disks);

// The ids of `disks` in the order the tabs show them, from `shown`, the
// order shown before.
std::vector<std::string> stableDiskOrder(const std::vector<std::string>& shown, const std::vector<DiskLayout>& disks);
// Device names in their natural order: "loop2" before "loop10", "sda" before "sdb".
bool deviceBefore(const std::string& a, const std::string& b);

}  // namespace dravik
