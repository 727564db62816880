#pragma once

// How every step of a conversion reaches the machine: the disk tool behind
// every diskutil call, the disk layouts, the exFAT resizer, the facts of a
// mounted volume, the clock, the sysfs root of the disk counters and what
// this machine can convert. The application uses system(); tests hand in a
// simulated disk and a resizer that edits it.
//
// Threads: a services value is copied freely; what it refers to must be
// safe to use from the conversion's worker and the check's worker at once
// (every default is). The referenced objects must outlive every copy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/ExFATGrower.h"
#include "partitioning/DiskLayoutReading.h"
#include "partitioning/conversion/ConversionMethod.h"
#include "partitioning/conversion/DiskutilRunner.h"
#include "platform/Clock.h"
#include "platform/DiskTool.h"
#include "platform/VolumeSpace.h"

namespace dravik {

struct StorageSnapshot;

// Moving an exFAT partition's start, both ways, with the volume's data in
// place. The default is the real resizer (ExFATGrower), working through the
// given disk tool.
class ExFATResizing {
public:
    explicit ExFATResizing(DiskTool& tool = DiskTool::system()) : m_tool(tool) {}
    virtual ~ExFATResizing() = default;

    // Moves the start back over the free space in front of the partition.
    virtual ExFATGrowOutcome grow(const std::string& partition, const std::string& snapshotURL,
                                  const ExFATGrower::OpenDisk& openDisk, const ExFATGrower::Confirm& confirm,
                                  const ExFATGrower::Progress& progress);
    // Empties the first `freeing` bytes and moves the start later by that much.
    virtual ExFATGrowOutcome shrinkFront(const std::string& partition, std::uint64_t freeing,
                                         const std::string& snapshotURL, const ExFATGrower::OpenDisk& openDisk,
                                         const ExFATGrower::Moved& moved, const ExFATGrower::Progress& progress);

    static ExFATResizing& system();

private:
    DiskTool& m_tool;
};

// The statfs facts of the volume mounted at a path: sizes, block size and
// the read-only flag; nothing when statfs fails.
using VolumeSpaceReading = std::function<std::optional<VolumeSpace>(const std::string& path)>;

class ConversionServices {
public:
    ConversionServices(DiskTool& tool, const DiskLayoutReading& layouts, ExFATResizing& resizing,
                       VolumeSpaceReading volumeSpace, Clock& clock, std::string sysfsRoot,
                       ConversionSupport support);

    // The machine itself: DiskTool::system(), a DiskutilLayoutReader over it,
    // the real resizer, statvfs, the system clock, "/sys" and
    // ConversionSupport::thisMachine().
    static ConversionServices system();

    DiskTool& tool() const { return *m_tool; }
    // Every diskutil call goes through this.
    DiskUtility diskUtility() const { return DiskUtility(*m_tool, *m_clock); }
    const DiskLayoutReading& layouts() const { return *m_layouts; }
    ExFATResizing& resizing() const { return *m_resizing; }
    Clock& clock() const { return *m_clock; }
    const std::string& sysfsRoot() const { return m_sysfsRoot; }
    ConversionSupport support() const { return m_support; }

    // The volume facts at `path`; nothing when they can't be read.
    std::optional<VolumeSpace> readVolumeSpace(const std::string& path) const;
    // The same as total and available bytes; both 0 when they can't be read.
    StorageSnapshot storage(const std::string& path) const;
    // A long diskutil run over this tool and sysfs root.
    FormatConversion::DiskutilRunOptions runOptions() const;

private:
    DiskTool* m_tool;                   // not owned
    const DiskLayoutReading* m_layouts;  // not owned
    ExFATResizing* m_resizing;           // not owned
    VolumeSpaceReading m_volumeSpace;
    Clock* m_clock;                      // not owned
    std::string m_sysfsRoot;
    ConversionSupport m_support;
};

}  // namespace dravik
