#pragma once

// A drive's own health pages and its identity facts, by the kernel name of
// a whole disk ("nvme0n1", "sda"): the 512-byte NVMe SMART / Health
// Information log, or the 512-byte ATA SMART data and thresholds, and the
// facts the system's device tree keeps about the drive and its connection.
//
// Threads: every member may be called from any thread, several calls at
// once included. Reads block their caller (each device command for at most
// five seconds), so callers keep them off the main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dravik {

// What the device tree tells of a drive, every fact optional.
struct DriveSmartRegistry {
    std::optional<std::string> model;
    std::optional<std::string> serialNumber;
    std::optional<std::string> firmware;
    // The connection's protocol name ("PCI-Express", "SATA", "USB", ...).
    std::optional<std::string> interconnect;
    std::optional<bool> supportsTRIM;
    // 0 = 1.5 Mb/s, 1 = 12 Mb/s, 2 = 480 Mb/s, 3 = 5 Gb/s, 4 = 10 Gb/s,
    // 5 = 20 Gb/s, 6 = 40 Gb/s; 7 any other speed.
    std::optional<std::int64_t> usbSpeed;
    // A PCI Express link status: generation in bits 0-3, width in bits 4-9.
    std::optional<std::int64_t> pcieLinkStatus;

    bool operator==(const DriveSmartRegistry&) const = default;
};

using DriveSmartPage = std::array<std::uint8_t, 512>;

class DriveSmart {
public:
    // What a read answers.
    enum Code : int {
        succeeded = 0,   // the pages were read into the buffers
        notCapable = 1,  // the drive has no such interface (or the name is no disk name)
        noAccess = 2,    // the device cannot be opened or asked (no privilege)
        refused = 3,     // the drive refused the command or answered a bad page
    };

    virtual ~DriveSmart() = default;

    // The NVMe SMART / Health Information log. `log` is written only on success.
    virtual int readNVMe(const std::string& name, DriveSmartPage& log) = 0;
    // The ATA SMART data (validated by its checksum) and thresholds. Both
    // buffers are written only on success.
    virtual int readATA(const std::string& name, DriveSmartPage& data, DriveSmartPage& thresholds) = 0;
    // Every fact absent when the name is no disk the system knows.
    virtual DriveSmartRegistry registry(const std::string& name) = 0;
    // The drive's own verdict from SMART RETURN STATUS: "Verified" or
    // "Failing"; nothing when it cannot be asked or gave no clear answer.
    virtual std::optional<std::string> returnStatus(const std::string& name) = 0;

    // The system's drives (LinuxDriveSmart over /sys and /dev).
    static DriveSmart& system();
};

}  // namespace dravik
