#pragma once

// The disk utility's stand-in on Linux: answers the listing and info
// commands of the disk layer with the same property lists, built from
// lsblk, sysfs, udev's device data and libblkid ("list physical" leaves out
// loop, device-mapper, RAID, network-block and zram disks; a SATA disk's
// info carries its SMART verdict when the drive may be asked). Every call reads afresh;
// nothing is kept. Verbs that need a Mac are refused with status 1, and
// any other program than the disk utility is run as it is.
//
// Threads: as DiskTool. The tool holds only its settings and a reference to
// the process runner; the admission predicate must be safe to call from any
// thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DiskTool.h"
#include "platform/DriveSmart.h"

namespace dravik {

class ProcessRunner;

// Where the system's facts are read; tests point them at fake trees.
struct LinuxDiskRoots {
    std::string sys = "/sys";
    std::string udevData = "/run/udev/data";
    std::string dev = "/dev";
    std::string mountInfo = "/proc/self/mountinfo";
};

class LinuxDiskTool final : public DiskTool {
public:
    using Roots = LinuxDiskRoots;
    // Which whole disks (by kernel name) the tool may speak of; a partition
    // goes with its disk. Empty: all of them.
    using Admission = std::function<bool(const std::string& wholeDisk)>;

    // `smart` answers the SATA disks' self-check verdict; null: the drives
    // under `roots`.
    explicit LinuxDiskTool(ProcessRunner& runner, Roots roots = {}, Admission admit = {},
                           std::shared_ptr<DriveSmart> smart = nullptr);

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;
    // Refuses every verb: there is no program on Linux to hand over.
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override;

    // "<verb> isn’t available on Linux."
    static std::string unavailable(const std::string& verb);

private:
    DiskToolResult answer(const std::vector<std::string>& arguments) const;

    ProcessRunner& m_runner;  // not owned; outlives the tool
    Roots m_roots;
    Admission m_admit;
    std::shared_ptr<DriveSmart> m_smart;
};

}  // namespace dravik
