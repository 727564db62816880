/*
 * Plays diskutil over a model of disks, partitions and volumes whose contents are real folders
 * below one root. A command line is recorded, checked against the scripted faults and then matched
 * by its shape; queries derive property lists from the model at that moment, and changes edit it
 * and move folders. Calls from outside take the one mutex, while helpers such as find() and call()
 * expect it to be held. Device names change when a disk is replugged or mounted again, so
 * partition UUIDs are the lasting handle. The fake resizer at the end edits the same model through
 * locked calls.
 */
#include "SimulatedDiskTool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "exfatgrow/GrowError.h"
#include "platform/Plist.h"

namespace dravik::test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The one executable apply() stands in for; call() refuses any other unless a scripted fault
// answers first.
constexpr const char* kDiskutil = "/usr/sbin/diskutil";

DiskToolResult ok(std::string output = {}) { return {0, std::move(output)}; }
DiskToolResult notFound(const std::string& device) { return {1, "Could not find disk: " + device + "\n"}; }

std::string xml(PlistValue::Dictionary dictionary) { return PlistValue(std::move(dictionary)).xml(); }

// The size test comes first: std::equal would read past the end of a shorter command line.
bool startsWith(const Args& arguments, const Args& prefix) {
    return arguments.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), arguments.begin());
}

// exFAT, FAT and NTFS share one type name, so a reader of the list can't tell them apart by it;
// infoPlist() adds the file system type for that.
std::string content(PartitionFormat format) {
    switch (format) {
        case PartitionFormat::apfs: return "Apple_APFS";
        case PartitionFormat::hfs: return "Apple_HFS";
        case PartitionFormat::efi: return "EFI";
        case PartitionFormat::exfat:
        case PartitionFormat::fat:
        case PartitionFormat::ntfs: return "Microsoft Basic Data";
        default: return "Linux Filesystem";
    }
}

// APFS falls to the default: infoPlist() gives "apfs" to a volume of the container, and the
// partition that holds it gets no file system type.
std::optional<std::string> filesystemType(PartitionFormat format) {
    switch (format) {
        case PartitionFormat::hfs: return "hfs";
        case PartitionFormat::exfat: return "exfat";
        case PartitionFormat::fat:
        case PartitionFormat::efi: return "msdos";
        case PartitionFormat::ntfs: return "ntfs";
        default: return std::nullopt;
    }
}

// An unknown personality gives nothing, which addAfter() turns into a failed command.
std::optional<PartitionFormat> formatOfPersonality(const std::string& personality) {
    if (personality == "ExFAT") return PartitionFormat::exfat;
    if (personality == "APFS") return PartitionFormat::apfs;
    if (personality == "JHFS+") return PartitionFormat::hfs;
    if (personality == "MS-DOS FAT32") return PartitionFormat::fat;
    return std::nullopt;
}

// "<n>B" as bytes; nothing for anything else.
std::optional<std::int64_t> bytesArgument(const std::string& text) {
    // At least one digit and the unit are needed: "4096B" gives 4096, while "B", "4096" and "-1B"
    // give nothing.
    if (text.size() < 2 || text.back() != 'B') return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A program that prints `output` and exits with `status`, the text passed
// as an argument so that nothing in it is read as shell.
DiskToolLaunch transcript(const std::string& output, int status) {
    // The "sh" after the script becomes $0, so the output is $1 and the status $2. The '%s' format
    // prints percent signs and backslashes as they are and adds no newline.
    return {{"/bin/sh", "-c", "printf '%s' \"$1\"; exit \"$2\"", "sh", output, std::to_string(status)}, {}};
}

}  // namespace

// Mounted volumes live in Volumes under their names, unmounted ones in .aside under their UUIDs.
// Mounting and unmounting rename a folder from one to the other, so both must exist before the
// first volume.
SimulatedDiskTool::SimulatedDiskTool(std::string root) : m_root(std::move(root)) {
    fs::create_directories(m_root + "/Volumes");
    fs::create_directories(m_root + "/.aside");
}

// ---- building the model ----

std::string SimulatedDiskTool::addDisk(const std::string& name, std::int64_t size, bool gpt) {
    std::lock_guard lock(m_mutex);
    Disk disk;
    disk.name = name;
    disk.size = size;
    disk.gpt = gpt;
    // Disks and APFS containers draw from the same counter, so a new number can't clash with a
    // name of either kind.
    disk.number = m_nextNumber++;
    m_disks.push_back(disk);
    return "disk" + std::to_string(disk.number);
}

// Doesn't check that the spec overlaps no other partition and ends within the disk. The returned
// reference lasts until the next insert or erase on this disk.
SimulatedDiskTool::Partition& SimulatedDiskTool::insertPartition(Disk& disk, const PartitionSpec& spec) {
    Partition partition;
    // value_or() evaluates its argument in any case, so the counter moves on even when the spec
    // brings its own UUID.
    partition.uuid = spec.uuid.value_or("5A0E" + std::to_string(1000 + m_nextUUID++) + "-0000-4000-8000-00000000CAFE");
    partition.offset = spec.offset;
    partition.size = spec.size;
    partition.format = spec.format;
    // The lowest free number becomes the entry, whatever the offset: with entries 1 and 3 in use
    // the new partition is entry 2, even if it lies behind both.
    int entry = 1;
    while (std::any_of(disk.partitions.begin(), disk.partitions.end(),
                       [entry](const Partition& p) { return p.entry == entry; }))
        ++entry;
    partition.entry = entry;
    auto volumeNamed = [&](const std::string& name) {
        Volume volume;
        volume.name = name;
        volume.uuid = "V0" + std::to_string(1000 + m_nextUUID++) + "-0000-4000-8000-0000000000AA";
        volume.encrypted = spec.encrypted;
        return volume;
    };
    // An APFS partition gets a container disk with volumes numbered from 1, the spec's own name
    // first. Other formats hold one volume that shares the partition's UUID, and EFI holds none,
    // so code that takes volumes.front() must test for empty first.
    if (spec.format == PartitionFormat::apfs) {
        partition.containerDisk = m_nextNumber++;
        partition.volumes.push_back(volumeNamed(spec.name));
        for (const std::string& name : spec.apfsVolumes) partition.volumes.push_back(volumeNamed(name));
        for (std::size_t i = 0; i < partition.volumes.size(); ++i) partition.volumes[i].number = static_cast<int>(i) + 1;
    } else if (spec.format != PartitionFormat::efi) {
        Volume volume = volumeNamed(spec.name);
        volume.uuid = partition.uuid;
        partition.volumes.push_back(volume);
    }
    // mountVolume() renames this folder into place, so it has to exist before the mounting below.
    for (const Volume& volume : partition.volumes) fs::create_directories(asidePath(volume));
    // Inserted before the first partition with a larger offset, which keeps the vector in disk
    // order. freeAfter() and freeStartBefore() take the neighbouring index for the neighbour on
    // the disk and depend on this.
    const auto at = std::find_if(disk.partitions.begin(), disk.partitions.end(),
                                 [&](const Partition& p) { return p.offset > spec.offset; });
    Partition& placed = *disk.partitions.insert(at, std::move(partition));
    // `partition` has been moved from by now, so the mounting works on the stored element, which
    // must carry the mount state.
    if (spec.mounted)
        for (Volume& volume : placed.volumes) mountVolume(volume, spec.readOnly);
    return placed;
}

std::string SimulatedDiskTool::addPartition(const std::string& disk, const PartitionSpec& spec) {
    std::lock_guard lock(m_mutex);
    Where where = find(disk);
    // A partition's name is refused as well, since find() fills in `partition` for it; so is a
    // disk that is unplugged.
    if (!where.disk || where.partition) throw std::invalid_argument("no disk " + disk);
    return insertPartition(*where.disk, spec).uuid;
}

// The volume starts unmounted, with its folder aside. The result is a device name on the container
// disk and not a UUID.
std::string SimulatedDiskTool::addAPFSVolume(const std::string& partitionUUID, const std::string& name) {
    std::lock_guard lock(m_mutex);
    Where where = findUUID(partitionUUID);
    if (!where.partition || where.partition->format != PartitionFormat::apfs)
        throw std::invalid_argument("no APFS partition " + partitionUUID);
    Volume volume;
    volume.name = name;
    volume.uuid = "V0" + std::to_string(1000 + m_nextUUID++) + "-0000-4000-8000-0000000000AA";
    volume.number = static_cast<int>(where.partition->volumes.size()) + 1;
    fs::create_directories(asidePath(volume));
    where.partition->volumes.push_back(volume);
    return volumeId(*where.disk, *where.partition, where.partition->volumes.back());
}

void SimulatedDiskTool::unplug(const std::string& disk) {
    std::lock_guard lock(m_mutex);
    unplugLocked(disk);
}

// For callers that already hold the lock, such as call() after a scripted unplugging. Unmounting
// moves the folders aside, so the files survive until replug() mounts them again; clearing
// `connected` then hides the disk from find().
void SimulatedDiskTool::unplugLocked(const std::string& disk) {
    Where where = find(disk);
    if (!where.disk) throw std::invalid_argument("no disk " + disk);
    for (Partition& partition : where.disk->partitions)
        for (Volume& volume : partition.volumes) unmountVolume(volume);
    where.disk->connected = false;
}

std::string SimulatedDiskTool::replug(const std::string& diskUUIDOrId) {
    std::lock_guard lock(m_mutex);
    Disk* disk = nullptr;
    // Searches the list itself because find() passes over unplugged disks.
    for (Disk& candidate : m_disks) {
        if ("disk" + std::to_string(candidate.number) == diskUUIDOrId) disk = &candidate;
        for (const Partition& partition : candidate.partitions)
            if (partition.uuid == diskUUIDOrId) disk = &candidate;
    }
    if (!disk) throw std::invalid_argument("no disk " + diskUUIDOrId);
    disk->connected = true;
    disk->number = m_nextNumber++;
    // New numbers for the disk and its APFS containers make the old device names stop working.
    // Volumes come back writable, even those that were mounted read-only before the unplugging.
    for (Partition& partition : disk->partitions) {
        if (partition.format == PartitionFormat::apfs) partition.containerDisk = m_nextNumber++;
        for (Volume& volume : partition.volumes) mountVolume(volume, false);
    }
    return "disk" + std::to_string(disk->number);
}

// ---- looking up ----

std::string SimulatedDiskTool::partitionId(const Disk& disk, const Partition& partition) const {
    // Disk 4 with entry 2 gives "disk4s2".
    return "disk" + std::to_string(disk.number) + "s" + std::to_string(partition.entry);
}

// An APFS volume is named after its container and not its partition: volume 1 of container 5 on
// disk4s2 is "disk5s1". Other volumes share the partition's name.
std::string SimulatedDiskTool::volumeId(const Disk& disk, const Partition& partition, const Volume& volume) const {
    if (partition.format != PartitionFormat::apfs) return partitionId(disk, partition);
    return "disk" + std::to_string(partition.containerDisk) + "s" + std::to_string(volume.number);
}

// Resolves a device name among the connected disks. A whole disk fills in `disk` alone, an
// ordinary partition its one volume too, an APFS partition no volume, and an APFS volume all
// three. A container's own name, such as "disk5", finds nothing. The pointers lead into the model
// and go stale when partitions are inserted or erased.
SimulatedDiskTool::Where SimulatedDiskTool::find(const std::string& device) {
    for (Disk& disk : m_disks) {
        if (!disk.connected) continue;
        if ("disk" + std::to_string(disk.number) == device) return {&disk, nullptr, nullptr};
        for (Partition& partition : disk.partitions) {
            if (partitionId(disk, partition) == device) {
                const bool plain = partition.format != PartitionFormat::apfs && !partition.volumes.empty();
                return {&disk, &partition, plain ? &partition.volumes.front() : nullptr};
            }
            if (partition.format != PartitionFormat::apfs) continue;
            for (Volume& volume : partition.volumes)
                if (volumeId(disk, partition, volume) == device) return {&disk, &partition, &volume};
        }
    }
    return {};
}

// Finds partitions on unplugged disks too, unlike find(). For APFS the volume given is the first
// of the container.
SimulatedDiskTool::Where SimulatedDiskTool::findUUID(const std::string& uuid) {
    for (Disk& disk : m_disks)
        for (Partition& partition : disk.partitions)
            if (partition.uuid == uuid)
                return {&disk, &partition, partition.volumes.empty() ? nullptr : &partition.volumes.front()};
    return {};
}

// `disk` may be null when the caller has no use for it, and what it points to is left untouched if
// nothing is found.
const SimulatedDiskTool::Partition* SimulatedDiskTool::findUUID(const std::string& uuid, const Disk** disk) const {
    for (const Disk& candidate : m_disks)
        for (const Partition& partition : candidate.partitions)
            if (partition.uuid == uuid) {
                if (disk) *disk = &candidate;
                return &partition;
            }
    return nullptr;
}

std::optional<SimulatedDiskTool::Partition> SimulatedDiskTool::partition(const std::string& uuid) const {
    // The result is a copy, so the caller can keep it after the lock is gone; later changes don't
    // show in it.
    std::lock_guard lock(m_mutex);
    const Partition* found = findUUID(uuid, nullptr);
    return found ? std::optional<Partition>(*found) : std::nullopt;
}

// Empty for an unknown UUID or an unplugged disk. A name goes out of date when the disk is
// replugged or mounted again with mountDisk.
std::string SimulatedDiskTool::deviceOf(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Disk* disk = nullptr;
    const Partition* found = findUUID(uuid, &disk);
    return found && disk->connected ? partitionId(*disk, *found) : std::string();
}

std::string SimulatedDiskTool::diskOf(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Disk* disk = nullptr;
    return findUUID(uuid, &disk) && disk->connected ? "disk" + std::to_string(disk->number) : std::string();
}

// Names the first volume, which for APFS differs from deviceOf(). The connection isn't tested, so
// an unplugged disk still gives the last name its volume had.
std::string SimulatedDiskTool::volumeDeviceOf(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Disk* disk = nullptr;
    const Partition* found = findUUID(uuid, &disk);
    if (!found || found->volumes.empty()) return {};
    return volumeId(*disk, *found, found->volumes.front());
}

// Leads to the volume's files in either state, so a test can fill or check a volume without
// mounting it. The path changes with mounting and unmounting, so ask again after either.
std::string SimulatedDiskTool::folderOf(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Partition* found = findUUID(uuid, nullptr);
    if (!found || found->volumes.empty()) return {};
    const Volume& volume = found->volumes.front();
    return volume.mount == Volume::Mount::none ? asidePath(volume) : volume.mountPoint;
}

std::string SimulatedDiskTool::mountPointOf(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Partition* found = findUUID(uuid, nullptr);
    return found && !found->volumes.empty() ? found->volumes.front().mountPoint : std::string();
}

// An unknown UUID and a partition without volumes read as not mounted.
SimulatedDiskTool::Volume::Mount SimulatedDiskTool::mountOf(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Partition* found = findUUID(uuid, nullptr);
    return found && !found->volumes.empty() ? found->volumes.front().mount : Volume::Mount::none;
}

// Gives one line for each partition of the whole disk that holds `uuid`, in disk order: name,
// number of the format, offset and size. Device names and UUIDs are left out, so replugging alone
// doesn't change the table.
std::vector<std::string> SimulatedDiskTool::table(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const Disk* disk = nullptr;
    std::vector<std::string> lines;
    if (!findUUID(uuid, &disk)) return lines;
    for (const Partition& partition : disk->partitions)
        lines.push_back((partition.volumes.empty() ? std::string() : partition.volumes.front().name) + " " +
                        std::to_string(static_cast<int>(partition.format)) + " " + std::to_string(partition.offset) + " " +
                        std::to_string(partition.size));
    return lines;
}

// ---- faults ----

void SimulatedDiskTool::setMinimum(const std::string& uuid, std::int64_t minimum) {
    std::lock_guard lock(m_mutex);
    // The set value takes the place of the space used by files in limits() and resize(). It can be
    // set on an unplugged disk too.
    Where where = findUUID(uuid);
    if (!where.partition) throw std::invalid_argument("no partition " + uuid);
    where.partition->minimum = minimum;
}

// While on, limits() still succeeds but gives the largest size alone, without the minimum and the
// current size.
void SimulatedDiskTool::dropLimitValues(bool drop) {
    std::lock_guard lock(m_mutex);
    m_dropLimits = drop;
}

// Calls are numbered from 1 by the length of the record, so clearCalls() starts the count again.
// The entry isn't used up: after clearCalls() the same number fails once more.
void SimulatedDiskTool::failCall(std::size_t call, int status, std::string output) {
    std::lock_guard lock(m_mutex);
    m_callFaults[call] = Fault{{}, status, std::move(output), 1};
}

// Applies to the next `times` calls whose arguments begin with `prefix`; an empty prefix fits any
// call. Zero or less still fails one call, as the count is lowered after a match.
void SimulatedDiskTool::failNext(std::vector<std::string> prefix, int status, std::string output, int times) {
    std::lock_guard lock(m_mutex);
    m_prefixFaults.push_back(Fault{std::move(prefix), status, std::move(output), times});
}

// Counts as failCall() does but fires once, since call() clears it before throwing.
void SimulatedDiskTool::crashAfterCall(std::size_t call) {
    std::lock_guard lock(m_mutex);
    m_crashAfter = call;
}

// `disk` is looked up after the call has run, so give the name it has by then; an unknown one
// throws std::invalid_argument.
void SimulatedDiskTool::unplugAfterCall(std::size_t call, const std::string& disk) {
    std::lock_guard lock(m_mutex);
    m_unplugAfter[call] = disk;
}

// ---- the tool ----

DiskToolResult SimulatedDiskTool::call(const std::vector<std::string>& arguments,
                                       const std::optional<std::string>& input, const std::string& executable) {
    // Recorded before anything can fail, so faulted and refused calls are in the record and count
    // too.
    m_calls.push_back({executable, arguments, input});
    const std::size_t number = m_calls.size();
    // A scripted fault answers in place of the command: the model stays as it was, and neither an
    // unplugging nor a crash planned for this call takes place.
    if (const auto fault = m_callFaults.find(number); fault != m_callFaults.end())
        return {fault->second.status, fault->second.output};
    // The first matching fault in the order of setting wins. Its result is copied out before the
    // erase, and the loop is left at once because the iterator is no longer usable.
    for (auto fault = m_prefixFaults.begin(); fault != m_prefixFaults.end(); ++fault) {
        if (!startsWith(arguments, fault->prefix)) continue;
        DiskToolResult result{fault->status, fault->output};
        if (--fault->times <= 0) m_prefixFaults.erase(fault);
        return result;
    }
    // Stands behind the faults, so a test can still script an answer for another program.
    if (executable != kDiskutil) return {1, executable + " isn’t simulated\n"};
    DiskToolResult result = apply(arguments);
    if (const auto unplug = m_unplugAfter.find(number); unplug != m_unplugAfter.end()) unplugLocked(unplug->second);
    // The crash comes after the command has taken effect: the model has changed, yet the caller
    // never gets the result. Clearing the number first keeps it from firing again when the count
    // restarts.
    if (m_crashAfter == number) {
        m_crashAfter.reset();
        throw SimulatedCrash{number};
    }
    return result;
}

DiskToolResult SimulatedDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& input) {
    std::lock_guard lock(m_mutex);
    return call(arguments, input, executable);
}

// The command takes effect here, when its launch is asked for, and the process started later
// merely prints the outcome. Asking twice applies it twice, and never starting the process undoes
// nothing.
DiskToolLaunch SimulatedDiskTool::launchCommand(const std::string& executable,
                                                const std::vector<std::string>& arguments) {
    std::lock_guard lock(m_mutex);
    const DiskToolResult result = call(arguments, std::nullopt, executable);
    return transcript(result.output, result.status);
}

std::vector<RecordedDiskTool::Call> SimulatedDiskTool::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::vector<std::string>> SimulatedDiskTool::arguments() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<std::string>> result;
    for (const auto& call : m_calls) result.push_back(call.arguments);
    return result;
}

// Also restarts the numbering that failCall(), crashAfterCall() and unplugAfterCall() go by.
void SimulatedDiskTool::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Tells commands apart by their words and their number of arguments; a form that fits none ends in
// the error at the bottom. A refused command is a result with status 1 and not an exception.
DiskToolResult SimulatedDiskTool::apply(const std::vector<std::string>& a) {
    // The whole command line has to match, so a shape with a free argument repeats that argument
    // from `a` itself.
    const auto is = [&a](const Args& shape) { return a.size() == shape.size() && startsWith(a, shape); };
    if (is({"list", "-plist"})) return ok(listPlist());
    if (a.size() == 3 && a[0] == "info" && a[1] == "-plist") {
        auto info = infoPlist(a[2]);
        return info ? ok(*info) : notFound(a[2]);
    }
    if (is({"apfs", "list", "-plist"})) return ok(apfsPlist());
    if (a.size() == 4 && a[0] == "resizeVolume" && a[2] == "limits") return limits(a[1]);
    if (a.size() == 5 && startsWith(a, {"apfs", "resizeContainer"}) && a[3] == "limits") return limits(a[2]);
    if (a.size() >= 3 && a[0] == "resizeVolume") {
        if (a.size() == 3) return resize(a[1], a[2], {});
        // The "1" is the number of partitions to add, followed by personality, name and size. The
        // APFS form below has no such count, yet also comes to seven words because its verb takes
        // two.
        if (a.size() == 7 && a[3] == "1") return resize(a[1], a[2], {a[4], a[5], a[6]});
    }
    if (a.size() >= 4 && startsWith(a, {"apfs", "resizeContainer"})) {
        if (a.size() == 4) return resize(a[2], a[3], {});
        if (a.size() == 7) return resize(a[2], a[3], {a[4], a[5], a[6]});
    }
    if (a.size() == 5 && a[0] == "addPartition") {
        Where where = find(a[1]);
        if (!where.partition) return notFound(a[1]);
        // Turned into an index because the insert in addAfter() can move the vector's elements and
        // leave `where.partition` dangling.
        const auto index = static_cast<std::size_t>(where.partition - where.disk->partitions.data());
        return addAfter(*where.disk, index, a[2], a[3], a[4]);
    }
    // Both forms remove the whole partition named by the last word. The conditional guards a[3] on
    // shorter command lines, since the list is built before the sizes are compared.
    if (is({"eraseVolume", "free", "none", a.size() == 4 ? a[3] : ""}) ||
        (a.size() == 3 && startsWith(a, {"apfs", "deleteContainer"}))) {
        Where where = find(a.back());
        // find() also leads from an APFS volume to its partition. Without the comparison, naming
        // one volume would delete the container with all its volumes.
        if (!where.partition || partitionId(*where.disk, *where.partition) != a.back()) return notFound(a.back());
        // Unmounting brings the folder back to its aside path, so one removal there covers mounted
        // and unmounted volumes.
        for (Volume& volume : where.partition->volumes) {
            unmountVolume(volume);
            fs::remove_all(asidePath(volume));
        }
        const auto index = where.partition - where.disk->partitions.data();
        where.disk->partitions.erase(where.disk->partitions.begin() + index);
        return ok("Finished erase\n");
    }
    if (a.size() == 3 && a[0] == "rename") {
        Where where = find(a[1]);
        if (!where.volume) return notFound(a[1]);
        where.volume->name = a[2];
        // A mount point is made from the volume's name, so a mounted volume is unmounted and
        // mounted again in the same mode: "Photos" renamed to "Trips" moves from Volumes/Photos to
        // Volumes/Trips if that is free.
        if (where.volume->mount != Volume::Mount::none) {
            const bool readOnly = where.volume->mount == Volume::Mount::readOnly;
            unmountVolume(*where.volume);
            mountVolume(*where.volume, readOnly);
        }
        return ok("Volume on " + a[1] + " renamed to " + a[2] + "\n");
    }
    if ((a.size() == 2 && a[0] == "mount") || is({"mount", "readOnly", a.size() == 3 ? a[2] : ""})) {
        Where where = find(a.back());
        // EFI partitions and APFS partitions named as such come with no volume, so mounting them
        // fails.
        if (!where.volume) return {1, "Volume on " + a.back() + " failed to mount\n"};
        // A mounted volume stays as it is: asking for read-only doesn't change one mounted
        // writable, though the command succeeds.
        if (where.volume->mount == Volume::Mount::none) mountVolume(*where.volume, a.size() == 3);
        return ok("Volume " + where.volume->name + " on " + a.back() + " mounted\n");
    }
    if (a.size() == 2 && a[0] == "unmount") {
        Where where = find(a[1]);
        if (!where.volume) return notFound(a[1]);
        unmountVolume(*where.volume);
        return ok("Volume " + where.volume->name + " on " + a[1] + " unmounted\n");
    }
    if (a.size() == 2 && (a[0] == "unmountDisk" || a[0] == "mountDisk")) {
        Where where = find(a[1]);
        // Whole disks only; a partition's name is turned away.
        if (!where.disk || where.partition) return notFound(a[1]);
        for (Partition& partition : where.disk->partitions)
            for (Volume& volume : partition.volumes)
                a[0] == "unmountDisk" ? unmountVolume(volume) : mountVolume(volume, false);
        // Entries and volume numbers stay, but the old device names fail from the next call on, so
        // a caller has to find the disk again, for instance by a partition's UUID.
        if (a[0] == "mountDisk") {
            // A disk mounted again may come back under new numbers.
            where.disk->number = m_nextNumber++;
            for (Partition& partition : where.disk->partitions)
                if (partition.format == PartitionFormat::apfs) partition.containerDisk = m_nextNumber++;
            return ok("Volume(s) mounted successfully\n");
        }
        return ok("Unmount of all volumes on " + a[1] + " was successful\n");
    }
    // Looks at no contents: a partition that resolves passes, and a scripted fault is the way to a
    // failed verification.
    if (a.size() == 2 && a[0] == "verifyVolume") {
        Where where = find(a[1]);
        if (!where.partition) return notFound(a[1]);
        return ok("The volume " + a[1] + " appears to be OK\n");
    }
    return {1, "diskutil: unknown verb\n"};
}

// ---- derived property lists ----

std::string SimulatedDiskTool::listPlist() const {
    // Container disks aren't listed as disks of their own; they appear in apfsPlist().
    PlistValue::Array disks;
    for (const Disk& disk : m_disks) {
        if (!disk.connected) continue;
        PlistValue::Array partitions;
        for (const Partition& partition : disk.partitions)
            partitions.push_back(PlistValue::Dictionary{{"DeviceIdentifier", partitionId(disk, partition)},
                                                        {"DiskUUID", partition.uuid},
                                                        {"Size", partition.size},
                                                        {"Content", content(partition.format)}});
        disks.push_back(PlistValue::Dictionary{{"DeviceIdentifier", "disk" + std::to_string(disk.number)},
                                               {"Size", disk.size},
                                               {"Content", disk.gpt ? "GUID_partition_scheme" : "FDisk_partition_scheme"},
                                               {"Partitions", partitions}});
    }
    return xml({{"AllDisksAndPartitions", disks}});
}

// Answers in one of three shapes, for a whole disk, a partition or an APFS volume, and gives
// nothing for a name find() doesn't resolve, container disks included.
std::optional<std::string> SimulatedDiskTool::infoPlist(const std::string& device) {
    Where where = find(device);
    if (!where.disk) return std::nullopt;
    const Disk& disk = *where.disk;
    const std::string diskId = "disk" + std::to_string(disk.number);
    if (!where.partition) {
        return xml({{"DeviceIdentifier", diskId},
                    {"ParentWholeDisk", diskId},
                    {"Size", disk.size},
                    {"TotalSize", disk.size},
                    {"DeviceBlockSize", static_cast<std::int64_t>(kSector)},
                    {"Content", disk.gpt ? "GUID_partition_scheme" : "FDisk_partition_scheme"},
                    {"Internal", disk.internal},
                    {"MediaName", disk.name},
                    {"BusProtocol", "USB"},
                    {"VirtualOrPhysical", "Physical"},
                    {"WritableMedia", true}});
    }
    const Partition& partition = *where.partition;
    // The volume is null when the APFS partition itself is named, and that case is described as a
    // partition.
    const bool apfsVolume = partition.format == PartitionFormat::apfs && where.volume;
    PlistValue::Dictionary info{{"DeviceIdentifier", device},
                                {"Size", partition.size},
                                {"ParentWholeDisk", apfsVolume ? "disk" + std::to_string(partition.containerDisk)
                                                               : diskId}};
    // The way from the volume to the disk runs through the physical store: disk5s1 names disk5 as
    // its parent and disk4s2 as its store, which in turn leads to disk4.
    if (apfsVolume) {
        info["FilesystemType"] = "apfs";
        info["APFSPhysicalStores"] =
            PlistValue::Array{PlistValue::Dictionary{{"APFSPhysicalStore", partitionId(disk, partition)}}};
    } else {
        info["PartitionMapPartitionOffset"] = partition.offset;
        info["Content"] = content(partition.format);
        info["DiskUUID"] = partition.uuid;
        if (auto type = filesystemType(partition.format)) info["FilesystemType"] = *type;
    }
    // Skipped for EFI and APFS partitions, which leaves the mount point out altogether instead of
    // giving an empty one.
    if (where.volume) {
        info["VolumeName"] = where.volume->name;
        info["MountPoint"] = where.volume->mountPoint;  // empty when unmounted, as diskutil gives it
        info["FileVault"] = where.volume->encrypted;
        info["Encryption"] = where.volume->encrypted;
        // False for an unmounted volume as well as for a read-only one.
        info["WritableVolume"] = where.volume->mount == Volume::Mount::writable;
    }
    return xml(std::move(info));
}

std::string SimulatedDiskTool::apfsPlist() const {
    PlistValue::Array containers;
    for (const Disk& disk : m_disks) {
        if (!disk.connected) continue;
        for (const Partition& partition : disk.partitions) {
            if (partition.format != PartitionFormat::apfs) continue;
            PlistValue::Array volumes;
            for (const Volume& volume : partition.volumes) {
                PlistValue::Array roles;
                for (const std::string& role : volume.roles) roles.push_back(role);
                volumes.push_back(PlistValue::Dictionary{{"DeviceIdentifier", volumeId(disk, partition, volume)},
                                                         {"Name", volume.name},
                                                         {"APFSVolumeUUID", volume.uuid},
                                                         {"FileVault", volume.encrypted},
                                                         {"Roles", roles},
                                                         {"CapacityInUse", dataBytes(volume)}});
            }
            // The container is as large as its partition, and its volumes share the free space:
            // what is left once the files of all of them are counted.
            containers.push_back(PlistValue::Dictionary{
                {"ContainerReference", "disk" + std::to_string(partition.containerDisk)},
                {"CapacityCeiling", partition.size},
                {"CapacityFree", partition.size - dataBytes(partition)},
                {"PhysicalStores", PlistValue::Array{PlistValue::Dictionary{
                                       {"DeviceIdentifier", partitionId(disk, partition)}, {"Size", partition.size}}}},
                {"Volumes", volumes}});
        }
    }
    return xml({{"Containers", containers}});
}

// ---- resizing ----

std::int64_t SimulatedDiskTool::freeAfter(const Disk& disk, std::size_t index) const {
    // Relies on the partitions being in disk order. A partition at 100 with size 50 and the next
    // at 200 has 50 free behind it; behind the last one the space ends kReserved before the end of
    // the disk.
    const Partition& partition = disk.partitions[index];
    const std::int64_t end = index + 1 < disk.partitions.size() ? disk.partitions[index + 1].offset
                                                                 : disk.size - kReserved;
    return end - (partition.offset + partition.size);
}

DiskToolResult SimulatedDiskTool::limits(const std::string& device) {
    Where where = find(device);
    if (!where.partition) return notFound(device);
    const auto index = static_cast<std::size_t>(where.partition - where.disk->partitions.data());
    const Partition& partition = *where.partition;
    // A resize moves the end alone, so the maximum is the size plus the gap behind; free space in
    // front doesn't count.
    PlistValue::Dictionary values{{"MaximumSize", partition.size + freeAfter(*where.disk, index)}};
    if (!m_dropLimits) {
        // Without a set minimum the files decide, counted in whole blocks at the time of the call.
        values["MinimumSizeNoGuard"] = partition.minimum.value_or(dataBytes(partition));
        values["CurrentSize"] = partition.size;
    }
    return ok(xml(std::move(values)));
}

// Moves the end of the partition and leaves its start. With a new partition given, the resize is
// done first and addAfter() uses the gap: a partition of 100 with no gap behind it, resized to 60
// with a new size of "0", is followed by one of 40. If that second step fails, the changed size
// stays.
DiskToolResult SimulatedDiskTool::resize(const std::string& device, const std::string& size,
                                         const std::vector<std::string>& newPartition) {
    Where where = find(device);
    if (!where.partition) return notFound(device);
    Disk& disk = *where.disk;
    const auto index = static_cast<std::size_t>(where.partition - disk.partitions.data());
    Partition& partition = *where.partition;
    const std::int64_t largest = partition.size + freeAfter(disk, index);
    std::int64_t newSize = 0;
    // Both words ask for all the space up to the next partition or the reserved end.
    if (size == "R" || size == "0") {
        newSize = largest;
    } else if (auto bytes = bytesArgument(size)) {
        newSize = *bytes;
    } else {
        return {1, "Invalid size: " + size + "\n"};
    }
    const std::int64_t minimum = partition.minimum.value_or(dataBytes(partition));
    // Both bounds are allowed values, so a resize to exactly the minimum or the maximum passes.
    if (newSize < minimum || newSize > largest)
        return {1, "Error: -69519: The target disk is too small for this operation\n"};
    partition.size = newSize;
    if (partition.minimum && *partition.minimum > newSize) partition.minimum = newSize;
    if (newPartition.empty()) return ok("Started resize\nResizing\nFinished resize\n");
    return addAfter(disk, index, newPartition[0], newPartition[1], newPartition[2]);
}

// Takes an index because the insert invalidates references into the vector. The new partition
// starts where the indexed one ends, and a size smaller than the room leaves the rest free behind
// it.
DiskToolResult SimulatedDiskTool::addAfter(Disk& disk, std::size_t index, const std::string& personality,
                                           const std::string& name, const std::string& size) {
    const auto format = formatOfPersonality(personality);
    if (!format) return {1, personality + " does not appear to be a valid file system format\n"};
    const std::int64_t room = freeAfter(disk, index);
    std::int64_t bytes = room;
    if (size != "0") {
        const auto asked = bytesArgument(size);
        if (!asked || *asked > room) return {1, "Error: -69519: The target disk is too small for this operation\n"};
        bytes = *asked;
    }
    // Reached with "0" when there is no room, or with an explicit "0B"; neither makes an empty
    // partition.
    if (bytes <= 0) return {1, "Error: -69519: The target disk is too small for this operation\n"};
    PartitionSpec spec;
    spec.offset = disk.partitions[index].offset + disk.partitions[index].size;
    spec.size = bytes;
    spec.format = *format;
    spec.name = name;
    insertPartition(disk, spec);
    return ok("Started partitioning\nFormatting disk\nFinished partitioning\n");
}

// Keeps the end where it is: from offset 100 and size 50, a new offset of 80 gives size 70 and one
// of 120 gives 30. Nothing is checked or sorted again, so the new offset has to lie between the
// end of the partition in front and this one's own end.
void SimulatedDiskTool::moveStart(const std::string& device, std::int64_t newOffset) {
    std::lock_guard lock(m_mutex);
    Where where = find(device);
    if (!where.partition) throw std::invalid_argument("no partition " + device);
    Partition& partition = *where.partition;
    partition.size -= newOffset - partition.offset;
    partition.offset = newOffset;
}

// ---- mounts and volume facts ----

std::string SimulatedDiskTool::asidePath(const Volume& volume) const { return m_root + "/.aside/" + volume.uuid; }

// Moves the aside folder to a mount point. A volume that is already mounted is left alone, its
// mode included.
void SimulatedDiskTool::mountVolume(Volume& volume, bool readOnly) {
    if (volume.mount != Volume::Mount::none) return;
    std::string point = m_root + "/Volumes/" + (volume.name.empty() ? "Untitled" : volume.name);
    // A taken name gets a number: a second "Photos" becomes "Photos 1", a third "Photos 2".
    for (int n = 1; fs::exists(point); ++n)
        point = m_root + "/Volumes/" + (volume.name.empty() ? "Untitled" : volume.name) + " " + std::to_string(n);
    fs::rename(asidePath(volume), point);
    volume.mountPoint = point;
    volume.mount = readOnly ? Volume::Mount::readOnly : Volume::Mount::writable;
}

// The aside folder is named by UUID, so volumes of the same name don't collide there.
void SimulatedDiskTool::unmountVolume(Volume& volume) {
    if (volume.mount == Volume::Mount::none) return;
    fs::rename(volume.mountPoint, asidePath(volume));
    volume.mountPoint.clear();
    volume.mount = Volume::Mount::none;
}

namespace {

// The nanoseconds of a file time.
std::int64_t nanoseconds(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

// The whole blocks the regular files of the open folder `fd` take (a link
// to a file counts as its file) and the names of its subfolders.
void listFolder(int fd, std::int64_t blockSize, std::int64_t& bytes, std::vector<std::string>& folders) {
    // closedir() closes the descriptor it was given, and the caller still opens subfolders
    // relative to `fd`, hence the duplicate. Both share one read position, so a folder can be
    // listed once per opening.
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        struct stat st {};
        // Some file systems don't report the type. A link then counts as a non-folder here, and
        // the size lookup below follows it.
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            folders.emplace_back(name);
        } else if (::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            // Rounds up to whole blocks: with blocks of 4096, 1 byte takes 4096, 4097 bytes take
            // 8192 and an empty file nothing.
            bytes += (static_cast<std::int64_t>(st.st_size) + blockSize - 1) / blockSize * blockSize;
        }
    }
    ::closedir(dir);
}

}  // namespace

// The whole blocks the regular files below the open folder `fd` take
// (links to folders aren't followed); the descriptor is closed. Each entry
// is looked at relative to its folder: a volume of a few hundred thousand
// files is counted on every space reading, and path lookups would make the
// simulation cost more than what it stands in for.
std::int64_t SimulatedDiskTool::blocksBelow(int fd, std::int64_t blockSize) const {
    FolderUse fresh;
    const FolderUse* use = &fresh;
    struct stat self {};
    // A kept count covers the folder's own files and the names of its subfolders, not their
    // contents. A change deeper down leaves this folder's times alone, so the subfolders are
    // visited each time.
    if (m_countByFolders && ::fstat(fd, &self) == 0) {
        FolderUse& known =
            m_folderUse[{static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(self.st_ino)}];
        const std::int64_t changed = nanoseconds(self.st_ctim);
        const std::int64_t modified = nanoseconds(self.st_mtim);
        // The block size is compared too, because the kept bytes are already rounded to it.
        if (known.changed != changed || known.modified != modified || known.blockSize != blockSize) {
            // File times move in clock ticks: a folder changed in the tick it
            // is counted in could change again unseen, so its count isn't kept.
            timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            const bool settled = nanoseconds(now) - std::max(changed, modified) > 100'000'000;
            // A change time of -1 won't match the next look, so an unsettled count is used now and
            // made again then. A folder changed 30 ms ago is such a case; one changed a second ago
            // is kept.
            known = FolderUse{settled ? changed : -1, modified, blockSize, 0, {}};
            listFolder(fd, blockSize, known.bytes, known.folders);
        }
        // The recursion below adds entries to m_folderUse while `use` points into it, so that
        // container has to keep its elements in place as it grows.
        use = &known;
    } else {
        listFolder(fd, blockSize, fresh.bytes, fresh.folders);
    }
    std::int64_t total = use->bytes;
    for (const std::string& name : use->folders) {
        // A subfolder that can't be opened adds nothing to the sum. The recursive call closes
        // `child`, so this loop must not.
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) total += blocksBelow(child, blockSize);
    }
    ::close(fd);
    return total;
}

// An unmounted volume still takes its space, so its aside folder is counted. A folder that can't
// be opened counts as 0.
std::int64_t SimulatedDiskTool::dataBytes(const Volume& volume) const {
    const std::string folder = volume.mount == Volume::Mount::none ? asidePath(volume) : volume.mountPoint;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : blocksBelow(fd, volume.blockSize);
}

std::int64_t SimulatedDiskTool::dataBytes(const Partition& partition) const {
    std::int64_t total = 0;
    for (const Volume& volume : partition.volumes) total += dataBytes(volume);
    return total;
}

// Answers for a mount point given exactly; a path below it, or the aside folder of an unmounted
// volume, gives nothing.
std::optional<VolumeSpace> SimulatedDiskTool::volumeSpace(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    for (const Disk& disk : m_disks)
        for (const Partition& partition : disk.partitions)
            for (const Volume& volume : partition.volumes) {
                if (volume.mount == Volume::Mount::none || volume.mountPoint != path) continue;
                VolumeSpace space;
                space.blockSize = static_cast<std::uint64_t>(volume.blockSize);
                space.blocks = static_cast<std::uint64_t>(partition.size / volume.blockSize);
                const std::int64_t used = dataBytes(partition);
                // Held at 0 before the cast: the files can outgrow the simulated partition, and a
                // negative number would turn into a huge unsigned one.
                space.availableBlocks = static_cast<std::uint64_t>(std::max<std::int64_t>(partition.size - used, 0) /
                                                                   volume.blockSize);
                space.freeBlocks = space.availableBlocks;
                space.readOnly = volume.mount == Volume::Mount::readOnly;
                return space;
            }
    return std::nullopt;
}

// In this mode a folder is listed again when its own times change, which adding, removing or
// renaming an entry does and writing more into an existing file doesn't. It suits trees whose
// files don't change size in place. Switching either way drops the kept counts.
void SimulatedDiskTool::countUseByChangedFolders(bool on) {
    std::lock_guard lock(m_mutex);
    m_countByFolders = on;
    m_folderUse.clear();
}

// The function holds a pointer to this tool, which has to outlive it.
VolumeSpaceReading SimulatedDiskTool::volumeSpaceReading() const {
    return [this](const std::string& path) { return volumeSpace(path); };
}

// ---- the fake resizer ----

ExFATGrowOutcome SimulatedExFATResizing::grow(const std::string& partition, const std::string& /*snapshotURL*/,
                                              const ExFATGrower::OpenDisk& /*openDisk*/,
                                              const ExFATGrower::Confirm& /*confirm*/,
                                              const ExFATGrower::Progress& /*progress*/) {
    {
        // The request is recorded before the failure is thrown, so failed ones are in the list.
        // The block ends this lock before the disk's own calls, which take the disk's mutex.
        std::lock_guard lock(m_mutex);
        m_requests.push_back("grow " + partition);
        if (m_failure) throw GrowError(*m_failure);
    }
    // The partition grows over the gap in front of it. Its old offset has to be read before the
    // move: with a neighbour ending at 60 and the partition at 100, the start goes to 60 and the
    // outcome reports 40.
    const std::int64_t start = m_disk.freeStartBefore(partition);
    const auto before = m_disk.offsetOf(partition);
    m_disk.moveStart(partition, start);
    return {partition, before - start};
}

ExFATGrowOutcome SimulatedExFATResizing::shrinkFront(const std::string& partition, std::uint64_t freeing,
                                                     const std::string& /*snapshotURL*/,
                                                     const ExFATGrower::OpenDisk& /*openDisk*/,
                                                     const ExFATGrower::Moved& moved,
                                                     const ExFATGrower::Progress& /*progress*/) {
    // Copied under the lock and reported without it, so `moved` may call back into this object.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back("shrinkFront " + partition + " " + std::to_string(freeing));
        if (m_failure) throw GrowError(*m_failure);
        steps = m_moved;
    }
    // Reported before the table changes: if `moved` throws, the partition keeps its old start.
    for (const auto& [done, total] : steps) moved(done, total);
    const auto offset = m_disk.offsetOf(partition);
    // Freeing 40 from offset 60 puts the start at 100 and takes 40 off the size.
    m_disk.moveStart(partition, offset + static_cast<std::int64_t>(freeing));
    return {partition, static_cast<std::int64_t>(freeing)};
}

// Stays in force for later requests of both kinds until called with nothing.
void SimulatedExFATResizing::fail(std::optional<std::string> text) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(text);
}

// Pairs of done and total, passed on in this order by each later shrinkFront(); grow() reports
// none.
void SimulatedExFATResizing::reportMoved(std::vector<std::pair<std::uint64_t, std::uint64_t>> steps) {
    std::lock_guard lock(m_mutex);
    m_moved = std::move(steps);
}

std::vector<std::string> SimulatedExFATResizing::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Throws GrowError and not std::invalid_argument, so an unknown partition reaches the caller of
// grow() or shrinkFront() like a scripted failure.
std::int64_t SimulatedDiskTool::offsetOf(const std::string& device) {
    std::lock_guard lock(m_mutex);
    Where where = find(device);
    if (!where.partition) throw GrowError("No partition " + device);
    return where.partition->offset;
}

// With no gap in front the result is the partition's own offset, and growing then moves nothing.
std::int64_t SimulatedDiskTool::freeStartBefore(const std::string& device) {
    std::lock_guard lock(m_mutex);
    Where where = find(device);
    if (!where.partition) throw GrowError("No partition " + device);
    const auto index = static_cast<std::size_t>(where.partition - where.disk->partitions.data());
    // The first partition can grow down to the stretch reserved at the start of the disk.
    if (index == 0) return kReserved;
    const Partition& before = where.disk->partitions[index - 1];
    return before.offset + before.size;
}

}  // namespace dravik::test
