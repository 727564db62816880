#pragma once

// The last check before a disk is written: a disk that holds "/", a /boot
// folder, /usr, /var, the home folder or an active swap area is refused,
// whatever a caller above decided. What lies on device-mapper (LVM, LUKS)
// or RAID devices is followed down through sysfs to the disks under it.
//
// Threads: refusal() may be called from any thread; it reads the tables
// afresh each time and keeps nothing.

#include <optional>
#include <string>

namespace dravik {

struct DiskWriteGuardRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    std::string home;  // empty: $HOME
};

class DiskWriteGuard {
public:
    explicit DiskWriteGuard(DiskWriteGuardRoots roots = {});

    // Why `disk` (a whole disk's kernel name) must not be written, as a
    // sentence; nothing when it may be. A table that cannot be read counts
    // as refusing: the disk might hold the system.
    std::optional<std::string> refusal(const std::string& disk) const;

private:
    DiskWriteGuardRoots m_roots;
};

}  // namespace dravik
