/*
 * Ties the steps of a conversion to the objects that touch the disk. Moves of an exFAT partition's
 * start are forwarded to ExFATGrower through the resizer's own disk tool. A services value holds
 * pointers to shared objects beside its own volume reader, and each storage question goes through
 * that one reader.
 */
#include "partitioning/conversion/ConversionServices.h"

#include "core/ScanSnapshot.h"
#include "partitioning/DiskutilLayoutReader.h"

namespace dravik {

ExFATGrowOutcome ExFATResizing::grow(const std::string& partition, const std::string& snapshotURL,
                                     const ExFATGrower::OpenDisk& openDisk, const ExFATGrower::Confirm& confirm,
                                     const ExFATGrower::Progress& progress) {
    return ExFATGrower::grow(partition, snapshotURL, openDisk, confirm, progress, DiskUtility(m_tool));
}

ExFATGrowOutcome ExFATResizing::shrinkFront(const std::string& partition, std::uint64_t freeing,
                                            const std::string& snapshotURL, const ExFATGrower::OpenDisk& openDisk,
                                            const ExFATGrower::Moved& moved, const ExFATGrower::Progress& progress) {
    return ExFATGrower::shrinkFront(partition, freeing, snapshotURL, openDisk, moved, progress, DiskUtility(m_tool));
}

ExFATResizing& ExFATResizing::system() {
    // Built on first use and kept until the process ends, so the pointer a services value keeps to
    // it stays valid.
    static ExFATResizing resizing;
    return resizing;
}

ConversionServices::ConversionServices(DiskTool& tool, const DiskLayoutReading& layouts, ExFATResizing& resizing,
                                       VolumeSpaceReading volumeSpace, Clock& clock, std::string sysfsRoot,
                                       ConversionSupport support)
    : m_tool(&tool),
      m_layouts(&layouts),
      m_resizing(&resizing),
      m_volumeSpace(std::move(volumeSpace)),
      m_clock(&clock),
      m_sysfsRoot(std::move(sysfsRoot)),
      m_support(support) {}

ConversionServices ConversionServices::system() {
    // Static because the returned value stores only the reader's address; a local reader would
    // dangle after the return.
    static const DiskutilLayoutReader reader{DiskUtility(DiskTool::system(), Clock::system())};
    return ConversionServices(DiskTool::system(), reader, ExFATResizing::system(),
                              [](const std::string& path) { return dravik::readVolumeSpace(path); }, Clock::system(),
                              kSysfsRoot, ConversionSupport::thisMachine());
}

std::optional<VolumeSpace> ConversionServices::readVolumeSpace(const std::string& path) const {
    // Calling an empty std::function throws std::bad_function_call, so a missing reader counts as
    // unreadable facts instead.
    return m_volumeSpace ? m_volumeSpace(path) : std::nullopt;
}

StorageSnapshot ConversionServices::storage(const std::string& path) const {
    return StorageSnapshot::from(readVolumeSpace(path));
}

FormatConversion::DiskutilRunOptions ConversionServices::runOptions() const {
    FormatConversion::DiskutilRunOptions options;
    // Only the tool and the sysfs root are set; the other options keep their defaults.
    options.tool = m_tool;
    options.sysfsRoot = m_sysfsRoot;
    return options;
}

}  // namespace dravik
