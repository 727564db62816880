#pragma once

// A diskutil for the conversion's root tier: the Linux disk tool over one
// loop disk, plus what it lacks for a Mac-format source. Linux can't make
// Mac OS Extended, so an ext4 file system in a partition typed Apple_HFS
// stands in for one:
// - "info" reports such a partition as journaled Mac OS Extended;
// - "resizeVolume <partition> limits" is answered from `resize2fs -P`;
// - "mount readOnly <partition>" mounts it read-only;
// - "resizeVolume <partition> <size>B 1 ExFAT Converting 0", handed to a
//   runner that starts it itself (launchCommand), is one shell script:
//   the volume unmounted, `e2fsck -f`, `resize2fs`, `sgdisk` shrinking the
//   partition under the same unique GUID and adding one after it, and
//   `mkfs.exfat -L Converting` there.
// Everything else, and every other partition, is the Linux tool's. Only
// the given loop disk is admitted; volumes are mounted in <media>/person.
//
// The exFAT resizer that goes with it is the real one (ExFATResizing)
// given this tool.
//
// Threads: as LinuxDiskTool; two verbs on the disk at once are the
// caller's to avoid.

#include <string>

#include "LoopDisk.h"
#include "partitioning/conversion/ConversionServices.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik::test {

class LoopMacDiskTool final : public DiskTool {
public:
    // `disk` must outlive the tool; `media` is made when missing.
    LoopMacDiskTool(const LoopDisk& disk, std::string media);

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override;

    // Where volumes are mounted: <media>/person.
    const std::string& mountFolder() const { return m_mountFolder; }

private:
    DiskToolResult limits(const std::string& partition);
    DiskToolResult mountReadOnly(const std::string& partition);

    LinuxDiskTool m_linux;
    std::string m_mountFolder;
};

}  // namespace dravik::test
