#pragma once

// A diskutil whose disks change with each verb, for steps that must be safe
// to run again after a stop anywhere. It models whole disks, their GUID
// partitions, APFS containers with their volumes, and mounts; "list",
// "info", "apfs list" and the resize limits are derived from the model, and
// every verb of finding, mounting, making room, shrinking and removing is
// applied to it. Each volume is a real folder: at its mount point under
// root/Volumes while mounted, moved aside to root/.aside while not, so
// nothing reaches an unmounted volume. Device identifiers follow GPT entry
// numbers, and a disk gets a new number each time it is mounted again
// ("mountDisk") or plugged in again.
//
// Streaming verbs (those a runner starts itself) apply their change when
// asked for the command and hand back a small shell program that prints a
// transcript and exits with the verb's status.
//
// Faults: a call (by its place in the log) or the next calls starting with
// given arguments fail with given output and status, changing nothing; a
// call can be applied and then end in SimulatedCrash, as if the process
// died there; the limits can lose their values.
//
// Threads: every member may be called from any thread (one lock).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RecordedDiskTool.h"
#include "partitioning/PartitionFormat.h"
#include "partitioning/conversion/ConversionServices.h"
#include "platform/DiskTool.h"
#include "platform/VolumeSpace.h"

namespace dravik::test {

// The process "died" after the call was applied. Derived from nothing, so
// no handler in the code under test can catch it.
struct SimulatedCrash {
    std::size_t call = 0;  // 1-based place in the log
};

class SimulatedDiskTool final : public DiskTool {
public:
    // A file system that can be mounted: an APFS volume, or the one volume
    // of any other partition.
    struct Volume {
        std::string name;
        std::string uuid;
        std::vector<std::string> roles;
        bool encrypted = false;  // FileVault
        std::int64_t blockSize = 4096;
        enum class Mount { none, writable, readOnly } mount = Mount::none;
        std::string mountPoint;  // while mounted
        int number = 0;          // an APFS volume's place in its container disk (s<number>)
    };
    struct Partition {
        std::string uuid;  // "DiskUUID"
        std::int64_t offset = 0;
        std::int64_t size = 0;
        PartitionFormat format = PartitionFormat::exfat;
        int entry = 0;          // the GPT entry: disk<N>s<entry>
        int containerDisk = 0;  // an APFS container's synthesised disk number
        std::vector<Volume> volumes;  // one for a plain file system, none for EFI
        std::optional<std::int64_t> minimum;  // the limits' smallest size; else its data
    };
    struct Disk {
        std::string name;
        std::int64_t size = 0;
        bool internal = false;
        bool gpt = true;
        bool connected = true;
        int number = 0;
        std::vector<Partition> partitions;  // by offset
    };
    // What a test asks for when it adds a partition.
    struct PartitionSpec {
        std::int64_t offset = 0;
        std::int64_t size = 0;
        PartitionFormat format = PartitionFormat::exfat;
        std::string name;                      // the volume name (an APFS container's first volume)
        std::vector<std::string> apfsVolumes;  // more volumes of an APFS container, after the first
        std::optional<std::string> uuid;       // made up when absent
        bool mounted = true;
        bool readOnly = false;
        bool encrypted = false;
    };

    static constexpr std::int64_t kSector = 512;
    static constexpr std::int64_t kReserved = 34 * kSector;  // GPT's room at each end

    // Volume folders live under `root`.
    explicit SimulatedDiskTool(std::string root);

    // A whole disk; gives its identifier ("disk<N>").
    std::string addDisk(const std::string& name, std::int64_t size, bool gpt = true);
    // A partition of the disk `disk`; gives its unique identifier.
    std::string addPartition(const std::string& disk, const PartitionSpec& spec);
    // One more volume in an APFS container; gives its device identifier.
    std::string addAPFSVolume(const std::string& partitionUUID, const std::string& name);

    void unplug(const std::string& disk);
    // Back again under a new number; gives the new identifier.
    std::string replug(const std::string& diskUUIDOrId);

    // The partition with this unique identifier, as the model holds it now.
    std::optional<Partition> partition(const std::string& uuid) const;
    // Its device identifier now; empty when it is not connected.
    std::string deviceOf(const std::string& uuid) const;
    // The whole disk's identifier now.
    std::string diskOf(const std::string& uuid) const;
    // The device identifier of a partition's (first) volume.
    std::string volumeDeviceOf(const std::string& uuid) const;
    // Where the partition's (first) volume's folder is now, mounted or aside.
    std::string folderOf(const std::string& uuid) const;
    // Its mount point, or empty.
    std::string mountPointOf(const std::string& uuid) const;
    Volume::Mount mountOf(const std::string& uuid) const;
    // The partition table of the disk that holds `uuid`, partitions only,
    // as (name, format, offset, size) lines, for comparing before and after.
    std::vector<std::string> table(const std::string& uuid) const;

    // The limits' smallest size for the partition.
    void setMinimum(const std::string& uuid, std::int64_t minimum);
    // The limits lose "MinimumSizeNoGuard" and "CurrentSize".
    void dropLimitValues(bool drop = true);
    // The `call`-th call (1-based, counting every call) fails unapplied.
    void failCall(std::size_t call, int status, std::string output);
    // The next `times` calls whose arguments begin with `prefix` fail unapplied.
    void failNext(std::vector<std::string> prefix, int status, std::string output, int times = 1);
    // The `call`-th call is applied, then SimulatedCrash is thrown.
    void crashAfterCall(std::size_t call);
    // The disk is unplugged right after the `call`-th call.
    void unplugAfterCall(std::size_t call, const std::string& disk);

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override;

    std::vector<RecordedDiskTool::Call> calls() const;
    std::vector<std::vector<std::string>> arguments() const;
    void clearCalls();

    // The facts of the volume mounted at `path`: total = its partition's
    // size (an APFS volume's: its container's), available = that less its
    // files in whole blocks, and the read-only flag; nothing elsewhere.
    std::optional<VolumeSpace> volumeSpace(const std::string& path) const;
    VolumeSpaceReading volumeSpaceReading() const;
    // For benches over hundreds of thousands of files: the files of a folder
    // are counted again only when the folder itself changed (an entry added,
    // removed or renamed), so a file growing in place isn't seen. Off, every
    // reading counts every file.
    void countUseByChangedFolders(bool on);

    // Resizing an exFAT partition's start in the model, for a fake resizer.
    void moveStart(const std::string& device, std::int64_t newOffset);
    std::int64_t offsetOf(const std::string& device);
    // Where the free space directly before the partition starts.
    std::int64_t freeStartBefore(const std::string& device);

private:
    struct Fault {
        std::vector<std::string> prefix;
        int status = 1;
        std::string output;
        int times = 1;
    };
    struct Where {
        Disk* disk = nullptr;
        Partition* partition = nullptr;
        Volume* volume = nullptr;
    };

    DiskToolResult call(const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                        const std::string& executable);
    DiskToolResult apply(const std::vector<std::string>& arguments);

    Where find(const std::string& device);
    Where findUUID(const std::string& uuid);
    const Partition* findUUID(const std::string& uuid, const Disk** disk) const;
    std::string partitionId(const Disk& disk, const Partition& partition) const;
    std::string volumeId(const Disk& disk, const Partition& partition, const Volume& volume) const;

    std::string listPlist() const;
    std::optional<std::string> infoPlist(const std::string& device);
    std::string apfsPlist() const;
    DiskToolResult limits(const std::string& device);
    DiskToolResult resize(const std::string& device, const std::string& size,
                          const std::vector<std::string>& newPartition);
    DiskToolResult addAfter(Disk& disk, std::size_t index, const std::string& personality, const std::string& name,
                            const std::string& size);
    Partition& insertPartition(Disk& disk, const PartitionSpec& spec);
    std::int64_t freeAfter(const Disk& disk, std::size_t index) const;

    void mountVolume(Volume& volume, bool readOnly);
    void unmountVolume(Volume& volume);
    void unplugLocked(const std::string& disk);
    std::string asidePath(const Volume& volume) const;
    std::int64_t dataBytes(const Volume& volume) const;
    std::int64_t dataBytes(const Partition& partition) const;
    std::int64_t blocksBelow(int fd, std::int64_t blockSize) const;

    // A folder's own files in whole blocks and its subfolders, as last
    // counted, by the folder's identity, with its change stamp then.
    struct FolderUse {
        std::int64_t changed = 0;
        std::int64_t modified = 0;
        std::int64_t blockSize = 0;
        std::int64_t bytes = 0;
        std::vector<std::string> folders;
    };
    bool m_countByFolders = false;
    mutable std::map<std::pair<std::uint64_t, std::uint64_t>, FolderUse> m_folderUse;

    const std::string m_root;
    mutable std::mutex m_mutex;
    std::vector<Disk> m_disks;
    int m_nextNumber = 4;
    int m_nextUUID = 1;
    bool m_dropLimits = false;
    std::map<std::size_t, Fault> m_callFaults;
    std::vector<Fault> m_prefixFaults;
    std::optional<std::size_t> m_crashAfter;
    std::map<std::size_t, std::string> m_unplugAfter;
    std::vector<RecordedDiskTool::Call> m_calls;
};

// The exFAT resizer over the simulated disk: grow moves the start back to
// the start of the free space in front; shrinkFront moves it later by the
// bytes freed, after reporting the given byte counts. Either can be made to
// fail with a text, changing nothing.
class SimulatedExFATResizing final : public ExFATResizing {
public:
    explicit SimulatedExFATResizing(SimulatedDiskTool& disk) : m_disk(disk) {}

    ExFATGrowOutcome grow(const std::string& partition, const std::string& snapshotURL,
                          const ExFATGrower::OpenDisk& openDisk, const ExFATGrower::Confirm& confirm,
                          const ExFATGrower::Progress& progress) override;
    ExFATGrowOutcome shrinkFront(const std::string& partition, std::uint64_t freeing, const std::string& snapshotURL,
                                 const ExFATGrower::OpenDisk& openDisk, const ExFATGrower::Moved& moved,
                                 const ExFATGrower::Progress& progress) override;

    // Every later call fails with `text`; nothing: they succeed again.
    void fail(std::optional<std::string> text);
    // The (done, total) pairs shrinkFront reports.
    void reportMoved(std::vector<std::pair<std::uint64_t, std::uint64_t>> steps);
    // "grow <device>" and "shrinkFront <device> <bytes>", in order.
    std::vector<std::string> requests() const;

private:
    SimulatedDiskTool& m_disk;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_failure;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_moved;
    std::vector<std::string> m_requests;
};

}  // namespace dravik::test
