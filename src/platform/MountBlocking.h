#pragma once

// Holds off automatic mounts of a whole disk and its partitions while the
// disk's table and volumes are rewritten. Linux: an exclusive flock on the
// whole disk's node, which systemd-udevd (and so udisks) honours by not
// probing the disk, so nothing of it is announced or automounted; a mount(8)
// typed by hand is not held off. Within this process, LinuxDiskTool refuses
// to mount a blocked disk or any of its partitions.
//
// Threads: start() blocks its caller for up to 5 s while another holder has
// the lock; a blocking is stopped on the thread that uses it. isBlocked() may
// be called from any thread.

#include <memory>
#include <string>

namespace dravik {

class MountBlocking {
public:
    virtual ~MountBlocking() = default;
    // Ends the blocking; further calls do nothing.
    virtual void stop() = 0;

    // Blocks `wholeDisk` (a kernel name, "sdb") through its node under
    // `dev`. A node that cannot be opened, or a lock not had within 5 s,
    // blocks nothing (a blocking that only stops).
    static std::unique_ptr<MountBlocking> start(const std::string& wholeDisk, const std::string& dev = "/dev");
    // Whether `name` is a disk blocked in this process or one of its partitions.
    static bool isBlocked(const std::string& name);
};

// Whether kernel name `name` is a partition of the whole disk `whole`: the
// disk's name, then "p" when it ends in a digit, then the partition's
// number (sdb1, loop3p1, nvme0n1p2; not nvme0n10 of nvme0n1, nor sdba).
bool isPartition(const std::string& name, const std::string& whole);

}  // namespace dravik
