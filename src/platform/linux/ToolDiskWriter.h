#pragma once

// DiskWriter through the partitioning and file-system tools: sfdisk (never
// re-reading the table itself), then, unless only a partition's type
// changed, the PartitionRescanner and a wait of up to 5 s until the kernel
// shows the new table; mkfs.exfat, mkfs.vfat,
// exfatlabel, fatlabel, fsck.exfat, fsck.vfat; mount(8), or
// mount.exfat-fuse where the kernel has no exFAT; umount; partx and
// losetup for loop devices. A failing step is one sentence of ours that
// says what could not be done, with the tool's last line after it in
// brackets for the details.
//
// Threads: as DiskWriter. Holds only references and settings.

#include <string>

#include "platform/DiskWriter.h"

namespace dravik {

class Clock;
class PartitionRescanner;
class ProcessRunner;

struct ToolDiskWriterRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string fileSystems = "/proc/filesystems";
    // Folders made for mounts inside it are removed again on unmount.
    std::string media = "/media";
};

class ToolDiskWriter final : public DiskWriter {
public:
    ToolDiskWriter(ProcessRunner& runner, PartitionRescanner& rescanner, Clock& clock, ToolDiskWriterRoots roots = {});

    DiskWriteResult createTable(const std::string& disk) override;
    DiskWriteResult createPartition(const std::string& disk, std::int64_t offset, std::int64_t bytes,
                                    const std::string& type, const std::string& fileSystem,
                                    const std::string& label) override;
    DiskWriteResult deletePartition(const std::string& disk, const std::string& partition, int number) override;
    DiskWriteResult setType(const std::string& disk, const std::string& partition, int number,
                            const std::string& type) override;
    DiskWriteResult format(const std::string& partition, const std::string& fileSystem,
                           const std::string& label) override;
    DiskWriteResult setLabel(const std::string& partition, const std::string& fileSystem,
                             const std::string& label) override;
    DiskWriteResult repair(const std::string& partition, const std::string& fileSystem) override;
    DiskWriteResult mount(const std::string& partition, const std::string& fileSystem,
                          const std::string& folder) override;
    DiskWriteResult unmount(const std::string& partition, const std::string& folder) override;
    DiskWriteResult detachLoop(const std::string& disk) override;
    // No tool powers a drive down; status 1.
    DiskWriteResult powerOff(const std::string& disk) override;

    // How long the kernel is given to show a changed table.
    static constexpr double kSettleSeconds = 5.0;
    // How long a volume that is busy for a moment is tried again to unmount.
    static constexpr double kBusySeconds = 5.0;

private:
    // `failed` is the sentence a failure reads as.
    DiskWriteResult tool(const std::string& failed, const std::vector<std::string>& argv,
                         const std::optional<std::string>& input = std::nullopt);
    // tool() tried again while refused, for up to kBusySeconds.
    DiskWriteResult toolOnceFree(const std::string& failed, const std::vector<std::string>& argv);
    // sfdisk on `disk`, then, when partitions may have come, gone or
    // moved, the rescan and the wait.
    DiskWriteResult changeTable(const std::string& failed, const std::string& disk, std::vector<std::string> arguments,
                                const std::optional<std::string>& input, bool movesPartitions = true);
    std::int64_t sectorSize(const std::string& disk) const;

    ProcessRunner& m_runner;          // not owned
    PartitionRescanner& m_rescanner;  // not owned
    Clock& m_clock;                   // not owned
    ToolDiskWriterRoots m_roots;
};

}  // namespace dravik
