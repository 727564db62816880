#pragma once

// The disk utility's stand-in on Linux: answers the listing and info
// commands of the disk layer with the same property lists, built from
// lsblk, sysfs, udev's device data and libblkid ("list physical" leaves out
// loop, device-mapper, RAID, network-block and zram disks; a SATA disk's
// info carries its SMART verdict when the drive may be asked). A drive's
// info names it by the maker and model sysfs or udev give ("MediaName"); a
// loop device's by the file behind it as the kernel names it now, under a
// key of its own ("DiskImageFileName"); an unmounted volume's carries what
// its file system's records say is in use ("UsedBytes", FileSystemUsage.h).
// Every call reads afresh; nothing is kept. The partition verbs (eraseVolume, addPartition,
// eraseDisk, rename, repairVolume, mount, unmount, eject, unmountDisk,
// mountDisk) are carried out through a DiskWriter on exFAT and FAT32
// volumes, after the DiskWriteGuard let the disk be written; a read-only
// device, and renaming or repairing another file system, are refused
// before anything is unmounted; a disk under a MountBlocking is not mounted. verifyVolume runs fsck.exfat or fsck.vfat
// with -n and passes its status and output on. Verbs that need a Mac are refused with status 1,
// and any other program than the disk utility is run as it is.
//
// Threads: as DiskTool. The tool holds only its settings, its writers and a
// reference to the process runner; the admission predicate must be safe to
// call from any thread. Two verbs on one disk at once are the caller's to
// avoid.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DiskTool.h"
#include "platform/DiskWriter.h"
#include "platform/DriveSmart.h"

namespace dravik {

class ProcessRunner;

// Where the system's facts are read; tests point them at fake trees.
struct LinuxDiskRoots {
    std::string sys = "/sys";
    std::string udevData = "/run/udev/data";
    std::string dev = "/dev";
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    std::string home;                 // empty: $HOME
    std::string media = "/media";     // volumes are mounted in <media>/<user>/<label>
    std::string user;                 // empty: this process's user name
};

// Who writes the disks: `tools` where this process may open the disk's
// node for writing, `service` (udisks2) otherwise; `service` also mounts
// for a process that may write the disk but is not root, and powers
// ejected drives down. Null: the Linux defaults.
struct LinuxDiskWriters {
    std::shared_ptr<DiskWriter> tools;
    std::shared_ptr<DiskWriter> service;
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
                           std::shared_ptr<DriveSmart> smart = nullptr, LinuxDiskWriters writers = {});

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;
    // Refuses every verb: there is no program on Linux to hand over.
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override;
    DiskToolSupport support() const override { return DiskToolSupport::exFATAndFAT32Only(); }

    // "<verb> isn’t available on Linux."
    static std::string unavailable(const std::string& verb);

    // The folder name a volume labelled `label` is mounted under: "/",
    // control characters and a leading "." become "_", an empty label is
    // `fallback`, and a name `taken` is followed by " 1", " 2"…
    static std::string mountFolderName(const std::string& label, const std::string& fallback,
                                       const std::function<bool(const std::string&)>& taken);

private:
    DiskToolResult answer(const std::vector<std::string>& arguments) const;
    DiskToolResult write(const std::vector<std::string>& operands);
    DiskToolResult verify(const std::vector<std::string>& arguments) const;

    ProcessRunner& m_runner;  // not owned; outlives the tool
    Roots m_roots;
    Admission m_admit;
    std::shared_ptr<DriveSmart> m_smart;
    LinuxDiskWriters m_writers;
    std::shared_ptr<void> m_owned;  // what the default writers lean on
};

}  // namespace dravik
