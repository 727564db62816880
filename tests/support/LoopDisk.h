#pragma once

// A disk image attached to a loop device, for tests that must see a real
// block device: the image is made with truncate and partitioned with
// sgdisk, attached with losetup, its partitions announced with partx (some
// kernels parse no tables on loop devices) and formatted with mkfs (a test
// that asks for ext4 looks for mkfs.ext4 itself). The
// partitions are removed and the loop device detached again, always. Needs
// root and those programs; reason() says why a test must skip.
//
// Threads: one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik::test {

class LoopDisk {
public:
    struct Partition {
        std::uint64_t firstSector = 0;  // in the disk's sectors
        std::uint64_t sectors = 0;
        std::string typeCode;    // sgdisk's code: "EF00", "0700", …
        std::string fileSystem;  // "exfat", "vfat", "ext4" or empty for none
        std::string label;
    };

    // Why loop disks cannot be made here; nothing when they can.
    static std::optional<std::string> reason();

    // Makes `image` (`bytes` long) with a GUID table of `partitions` and
    // attaches it with `sectorSize`-byte logical sectors (losetup
    // --sector-size). Throws std::runtime_error naming the command that
    // failed; nothing stays attached then.
    LoopDisk(std::string image, std::uint64_t bytes, const std::vector<Partition>& partitions, int sectorSize = 512);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    const std::string& device() const { return m_device; }  // "/dev/loop3"
    std::string name() const;                                // "loop3"
    std::string partition(int number) const;                 // "loop3p1"
    const std::string& image() const { return m_image; }

    // For a test that detached the device itself: the destructor leaves the
    // device's number alone, which another disk may already have taken.
    void markDetached() { m_device.clear(); }

    // Detaches the device and attaches the image again read-only (losetup
    // -r), under whatever number is free, with its partitions announced.
    void reattachReadOnly();

private:
    void detach() noexcept;
    void announcePartitions();
    std::string kernelPartitions() const;  // this device's entries in /proc/partitions

    std::string m_image;
    std::string m_device;
    int m_partitions = 0;
};

// The standard output of `argv` (argv[0] found on PATH) when it exits with
// status 0; throws std::runtime_error with its output otherwise.
std::string runOrThrow(const std::vector<std::string>& argv);

// runOrThrow() tried again for up to ten seconds while it fails: for steps
// (partx -d, umount) that another program's brief look at the device or
// volume refuses. Throws the last failure.
std::string runOrThrowOnceFree(const std::vector<std::string>& argv);

// Unmounts `mountPoint` and waits until the file system on `device` has let
// the device go: a mount another test's new mount namespace copied keeps the
// file system alive, its records on the device unwritten, after our umount.
void unmountAndRelease(const std::string& mountPoint, const std::string& device);

}  // namespace dravik::test
