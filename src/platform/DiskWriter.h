#pragma once

// The steps that change a disk, for the disk utility's Linux stand-in
// (LinuxDiskTool), which resolves identifiers, checks, and orders them.
// Two backends: ToolDiskWriter runs the partitioning and file-system tools
// when this process may write the device itself; UDisksDiskWriter asks
// udisks2 on the system bus, which may prompt for an administrator.
//
// Devices are kernel names ("loop0", "loop0p2"); offsets and sizes are
// bytes. A failure is status 1 (or the tool's own status) with the failing
// tool's last lines, or the service's message, as output.
//
// Threads: a writer may be used from any thread; calls block while the
// change is made. Changes to one disk are the caller's to serialise.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/DiskTool.h"

namespace dravik {

// File systems are named as blkid names them: "exfat", "vfat" (FAT32).
struct DiskWriteResult {
    int status = 0;
    std::string output;
    std::string created;  // createPartition: the new partition; mount: the folder it is mounted at
};

class DiskWriter {
public:
    virtual ~DiskWriter() = default;

    // A new, empty GUID partition table in place of whatever `disk` held.
    virtual DiskWriteResult createTable(const std::string& disk) = 0;
    // A partition of `bytes` at `offset` with partition type `type` (a GUID,
    // or a two-digit code on an MBR disk), formatted as `fileSystem` with
    // `label`; `created` names it.
    virtual DiskWriteResult createPartition(const std::string& disk, std::int64_t offset, std::int64_t bytes,
                                            const std::string& type, const std::string& fileSystem,
                                            const std::string& label) = 0;
    // `number` is the partition's number in its table.
    virtual DiskWriteResult deletePartition(const std::string& disk, const std::string& partition, int number) = 0;
    virtual DiskWriteResult setType(const std::string& disk, const std::string& partition, int number,
                                    const std::string& type) = 0;
    virtual DiskWriteResult format(const std::string& partition, const std::string& fileSystem,
                                   const std::string& label) = 0;
    virtual DiskWriteResult setLabel(const std::string& partition, const std::string& fileSystem,
                                     const std::string& label) = 0;
    virtual DiskWriteResult repair(const std::string& partition, const std::string& fileSystem) = 0;
    // Mounts at `folder`; a backend whose service picks folders itself may
    // mount elsewhere. `created` is where it did.
    virtual DiskWriteResult mount(const std::string& partition, const std::string& fileSystem,
                                  const std::string& folder) = 0;
    virtual DiskWriteResult unmount(const std::string& partition, const std::string& folder) = 0;
    // Detaches a loop device with its partitions.
    virtual DiskWriteResult detachLoop(const std::string& disk) = 0;
    // Powers the drive down so it may be unplugged.
    virtual DiskWriteResult powerOff(const std::string& disk) = 0;

    // udisks2 on the system bus (UDisksDiskWriter); it connects on first need.
    static std::shared_ptr<DiskWriter> udisks();
};

}  // namespace dravik
