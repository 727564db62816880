#pragma once

// Drive health pages and identity facts on Linux: the NVMe log through the
// admin command ioctl, the ATA SMART pages through SG_IO's ATA
// PASS-THROUGH(16), and the facts from the drive's sysfs ancestry. Both
// commands need privileges (CAP_SYS_ADMIN, CAP_SYS_RAWIO): without them the
// readers answer code 2 and only the sysfs facts remain. A fact sysfs
// lacks is taken from udev's database ("ID_MODEL", "ID_SERIAL_SHORT").
//
// Threads: as DriveSmart. The reader keeps only its roots and a reference
// to the device calls, which must be safe to call from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DriveSmart.h"

namespace dravik {

// The device calls under the readers, so that tests can answer them.
class DriveDeviceCalls {
public:
    virtual ~DriveDeviceCalls() = default;
    // Opens the block device at `path` read-only without following a link:
    // its descriptor, or -errno (-ENOTBLK for anything but a block device).
    virtual int open(const std::string& path) = 0;
    // The ioctl's result, or -errno when it fails.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void close(int fd) = 0;

    static DriveDeviceCalls& system();
};

struct LinuxDriveRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string udev = "/run/udev";  // udev's device database, where it runs
};

class LinuxDriveSmart final : public DriveSmart {
public:
    // Every device command gives up after this long.
    static constexpr std::uint32_t kTimeoutMilliseconds = 5000;
    // The registry walk visits the disk and at most 39 of its ancestors.
    static constexpr int kMaxLevels = 40;

    explicit LinuxDriveSmart(LinuxDriveRoots roots = {}, DriveDeviceCalls& calls = DriveDeviceCalls::system());

    int readNVMe(const std::string& name, DriveSmartPage& log) override;
    int readATA(const std::string& name, DriveSmartPage& data, DriveSmartPage& thresholds) override;
    DriveSmartRegistry registry(const std::string& name) override;
    std::optional<std::string> returnStatus(const std::string& name) override;

    // A kernel disk name that may be joined to /dev and /sys: [A-Za-z0-9]+.
    static bool plainDiskName(const std::string& name);
    // "Verified" (LBA mid/high 4F/C2) or "Failing" (F4/2C) from the ATA
    // Status Return descriptor of descriptor-format sense data; nothing for
    // any other sense.
    static std::optional<std::string> returnStatusFromSense(std::span<const std::uint8_t> sense);

private:
    // The disk's sysfs folder and its ancestors below the sysfs root,
    // nearest first, at most kMaxLevels; none when it does not resolve.
    std::vector<std::string> levels(const std::string& name) const;
    bool nvmeCapable(const std::string& name) const;
    bool ataCapable(const std::string& name) const;
    // One ATA PASS-THROUGH(16) SMART READ of 512 bytes with `feature`.
    int readSmartPage(int fd, std::uint8_t feature, DriveSmartPage& page);

    LinuxDriveRoots m_roots;
    DriveDeviceCalls& m_calls;  // not owned; outlives the reader
};

}  // namespace dravik
