#include "LoopMacDiskTool.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/GrowError.h"
#include "platform/DiskTools.h"
#include "platform/MountTable.h"
#include "platform/Plist.h"
#include "platform/Processes.h"

namespace dravik::test {
namespace {

using Dictionary = PlistValue::Dictionary;

constexpr std::int64_t kMiB = 1'048'576;

// The shrink as one program: the volume unmounted (the folders the tool
// made for it removed), checked, shrunk, its partition ended earlier under
// the same unique GUID, a partition added after it and made exFAT. The
// phrases before each stage are those a runner reads diskutil's stage from.
constexpr const char* kShrinkScript = R"(set -e
node=$1 disk=$2 number=$3 first=$4 last=$5 guid=$6 sectors=$7 added=$8 addedFirst=$9 addedNode=${10} media=${11}
shift 11
for point in "$@"; do
  umount "$point"
  case "$point" in "$media"/*) rmdir "$point" 2>/dev/null || true ;; esac
done
echo "Verifying file system"
e2fsck -f -p "$node" || [ $? -le 1 ]
echo "Resizing file system"
resize2fs "$node" "${sectors}s"
echo "Shrinking partition"
sgdisk -d "$number" -n "$number:$first:$last" -t "$number:AF00" -u "$number:$guid" \
  -n "$added:$addedFirst:0" -t "$added:0700" "$disk"
partx -u "$disk"
tries=0
while [ ! -b "$addedNode" ] && [ "$tries" -lt 100 ]; do sleep 0.05; tries=$((tries + 1)); done
mkfs.exfat -L Converting "$addedNode"
echo "Initialized $addedNode as exFAT"
)";

bool isDiskutil(const std::string& executable) {
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so a bare "diskutil" matches as
    // well as a full path.
    return executable.substr(executable.rfind('/') + 1) == "diskutil";
}

std::string text(const Dictionary& dictionary, const char* key) {
    const auto found = dictionary.find(key);
    // A missing key and a value that isn't a string both give an empty string, which callers test
    // for, as with an absent MountPoint.
    return found != dictionary.end() && found->second.string() ? *found->second.string() : std::string();
}

std::optional<std::int64_t> integer(const Dictionary& dictionary, const char* key) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second.integer() : std::nullopt;
}

// ext4 in a partition typed Apple_HFS: the stand-in for Mac OS Extended.
bool isMacStandIn(const Dictionary& info) {
    return text(info, "Content") == "Apple_HFS" && text(info, "FilesystemType") == "ext4";
}

std::optional<std::int64_t> digits(const std::string& value) {
    // Eighteen digits always fit in 64 bits, so stoll() can't throw. A sign, a space or a unit
    // letter gives no number.
    if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), ::isdigit)) return std::nullopt;
    return std::stoll(value);
}

// The number that follows the first `label` in `output`.
std::optional<std::int64_t> numberAfter(const std::string& output, const std::string& label) {
    // For example "Block size:               4096" with the label "Block size:" gives 4096. If no
    // digit follows the spaces, digits() gets an empty string and returns nothing.
    const auto at = output.find(label);
    if (at == std::string::npos) return std::nullopt;
    std::size_t start = at + label.size();
    while (start < output.size() && output[start] == ' ') ++start;
    std::size_t end = start;
    while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) ++end;
    return digits(output.substr(start, end - start));
}

std::optional<int> partitionNumber(const std::string& partition) {
    // The kernel has this file for partitions only, so a whole disk or an unknown name gives no
    // number.
    std::ifstream in("/sys/class/block/" + partition + "/partition");
    int number = 0;
    if (in >> number && number > 0) return number;
    return std::nullopt;
}

// The device identifiers of the partitions of diskutil's list of one disk.
std::vector<std::string> partitionsListed(const Dictionary& listing) {
    std::vector<std::string> found;
    const auto disks = listing.find("AllDisksAndPartitions");
    if (disks == listing.end() || !disks->second.array()) return found;
    for (const PlistValue& disk : *disks->second.array()) {
        const PlistValue* partitions = disk.find("Partitions");
        // A disk listed without a partition array is skipped, not treated as an error.
        if (!partitions || !partitions->array()) continue;
        for (const PlistValue& partition : *partitions->array())
            if (const PlistValue* id = partition.find("DeviceIdentifier"); id && id->string()) found.push_back(*id->string());
    }
    return found;
}

DiskToolResult plist(Dictionary values) { return {0, PlistValue(std::move(values)).xml()}; }
DiskToolResult failure(const std::string& sentence) { return {1, sentence + "\n"}; }

}  // namespace

LoopMacDiskTool::LoopMacDiskTool(const LoopDisk& disk, std::string media)
    : m_linux(
          ProcessRunner::system(),
          [&] {
              LinuxDiskRoots roots;
              roots.media = media;
              // The same name as in `m_mountFolder` below, so that the Linux tool's mounts and
              // those made here share one folder.
              roots.user = "person";
              return roots;
          }(),
          // By name and image: a number another test let go may be someone else's disk by now.
          [name = disk.name(), image = disk.image()](const std::string& whole) {
              // Read anew on each check, as a loop number can be given another image. A detached
              // loop has no such file, so getline() fails and the disk is refused. The comparison
              // is plain text, so the image path must be written just as the kernel reports it.
              std::ifstream backing("/sys/block/" + whole + "/loop/backing_file");
              std::string file;
              return whole == name && std::getline(backing, file) && file == image;
          }),
      m_mountFolder(media + "/person") {
    std::filesystem::create_directories(m_mountFolder);
}

DiskToolResult LoopMacDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& input) {
    if (!isDiskutil(executable)) return m_linux.run(executable, arguments, input);
    std::vector<std::string> operands;
    // "-plist" is dropped only for recognising the verb; the Linux tool still gets the arguments
    // as they came.
    for (const std::string& argument : arguments)
        if (argument != "-plist") operands.push_back(argument);
    if (operands.size() == 3 && operands[0] == "resizeVolume" && operands[2] == "limits") return limits(operands[1]);
    if (operands.size() == 3 && operands[0] == "mount" && operands[1] == "readOnly") return mountReadOnly(operands[2]);
    DiskToolResult result = m_linux.run(executable, arguments, input);
    // Only a successful "info" on one operand can need rewriting. Every other result, failures
    // included, goes back untouched.
    if (operands.size() != 2 || operands[0] != "info" || result.status != 0) return result;
    auto info = PlistValue::parse(result.output);
    if (!info || !info->dictionary() || !isMacStandIn(*info->dictionary())) return result;
    Dictionary& values = *info->dictionary();
    // Only the file system's names change. Content, sizes, offsets and identifiers stay those of
    // the real partition, so arithmetic on them still fits the disk.
    values["FilesystemType"] = "hfs";
    values["FilesystemName"] = "Journaled HFS+";
    values["FilesystemUserVisibleName"] = "Mac OS Extended (Journaled)";
    return plist(std::move(values));
}

DiskToolResult LoopMacDiskTool::limits(const std::string& partition) {
    const DiskUtility utility(m_linux);
    Dictionary info;
    try {
        info = utility.info(partition);
    } catch (const GrowError& error) {
        return failure(error.description());
    }
    // Any other partition gets the Linux tool's own answer, without a look at its file system
    // here.
    if (!isMacStandIn(info)) return m_linux.run(DiskUtility::kExecutable, {"resizeVolume", partition, "limits"}, {});
    const std::string node = "/dev/" + text(info, "DeviceIdentifier");
    // A mounted ext4 writes its free counts to the superblock only when synced.
    if (!text(info, "MountPoint").empty()) DiskTools::run(ProcessRunner::system(), {"sync"});
    // The estimate is counted in file system blocks, so the block size from dumpe2fs is needed to
    // turn it into bytes: 25,600 blocks of 4,096 bytes are 104,857,600 bytes.
    const DiskToolResult estimate = DiskTools::run(ProcessRunner::system(), {"resize2fs", "-P", node});
    const DiskToolResult header = DiskTools::run(ProcessRunner::system(), {"dumpe2fs", "-h", node});
    const auto blocks = numberAfter(estimate.output, "Estimated minimum size of the filesystem:");
    // The status of dumpe2fs isn't tested by itself; a run that printed no block size leaves this
    // empty and ends in the failure below.
    const auto blockSize = numberAfter(header.output, "Block size:");
    const auto offset = integer(info, "PartitionMapPartitionOffset");
    const auto size = integer(info, "Size");
    if (estimate.status != 0 || !blocks || !blockSize || !offset || !size)
        return failure("resize2fs couldn’t estimate how far " + partition + " shrinks. " + estimate.output);

    // Up to the next partition, or to the backup GUID table at the end.
    const std::string whole = text(info, "ParentWholeDisk");
    std::int64_t end = 0;
    try {
        const Dictionary disk = utility.info(whole);
        const std::int64_t sector = integer(disk, "DeviceBlockSize").value_or(512);
        // The backup table takes one header sector plus 16,384 bytes of entries, rounded up to
        // whole sectors. With 512-byte sectors that is 1 + 32 = 33 sectors, or 16,896 bytes; with
        // 4,096-byte sectors it is 1 + 4 = 5 sectors, or 20,480 bytes.
        end = integer(disk, "Size").value_or(0) - (1 + (16384 + sector - 1) / sector) * sector;
        for (const std::string& other : partitionsListed(utility.list(whole))) {
            const auto start = integer(utility.info(other), "PartitionMapPartitionOffset");
            // Partitions may be listed in any order, so the nearest start after this one wins. The
            // strict comparison leaves out the partition itself. Starting at 1 MiB with the next
            // partition at 101 MiB, the maximum size is 100 MiB.
            if (start && *start > *offset) end = std::min(end, *start);
        }
    } catch (const GrowError& error) {
        return failure(error.description());
    }
    return plist({{"MinimumSizeNoGuard", *blocks * *blockSize},
                  {"MaximumSize", end - *offset},
                  {"CurrentSize", *size}});
}

DiskToolResult LoopMacDiskTool::mountReadOnly(const std::string& partition) {
    Dictionary info;
    try {
        info = DiskUtility(m_linux).info(partition);
    } catch (const GrowError& error) {
        return failure(error.description());
    }
    if (!isMacStandIn(info)) return m_linux.run(DiskUtility::kExecutable, {"mount", "readOnly", partition}, {});
    const std::string id = text(info, "DeviceIdentifier");
    // An existing mount counts as success and is left as it is, whatever options it was mounted
    // with.
    if (!text(info, "MountPoint").empty()) return {0, "Volume on " + id + " is already mounted\n"};
    const std::string folder =
        m_mountFolder + "/" +
        LinuxDiskTool::mountFolderName(text(info, "VolumeName"), id, [this](const std::string& name) {
            return std::filesystem::exists(m_mountFolder + "/" + name);
        });
    std::filesystem::create_directories(folder);
    const DiskToolResult mounted =
        DiskTools::run(ProcessRunner::system(), {"mount", "-t", "ext4", "-o", "ro", "/dev/" + id, folder});
    if (mounted.status != 0) {
        // Takes away the folder made above, so a failed mount leaves no empty folder behind to
        // occupy the name.
        std::filesystem::remove(folder);
        return {1, "Volume on " + id + " failed to mount: " + DiskTools::lastLines(mounted.output)};
    }
    return {0, "Volume " + text(info, "VolumeName") + " on " + id + " mounted read-only\n"};
}

DiskToolLaunch LoopMacDiskTool::launchCommand(const std::string& executable,
                                              const std::vector<std::string>& arguments) {
    // The match is exact, in count and order; arguments 1 and 2 are the partition and its new
    // size. Any other command line, even another resize, is the Linux tool's to launch.
    const bool shrink = isDiskutil(executable) && arguments.size() == 7 && arguments[0] == "resizeVolume" &&
                        arguments[3] == "1" && arguments[4] == "ExFAT" && arguments[5] == "Converting" &&
                        arguments[6] == "0";
    if (!shrink) return m_linux.launchCommand(executable, arguments);
    const DiskUtility utility(m_linux);
    Dictionary info, disk, listing;
    try {
        info = utility.info(arguments[1]);
        disk = utility.info(text(info, "ParentWholeDisk"));
        listing = utility.list(text(info, "ParentWholeDisk"));
    } catch (const GrowError& error) {
        // An empty argv with a sentence tells the caller that there is nothing to start.
        return {{}, error.description()};
    }
    if (!isMacStandIn(info)) return m_linux.launchCommand(executable, arguments);

    const std::string id = text(info, "DeviceIdentifier");
    const std::string whole = text(info, "ParentWholeDisk");
    const std::int64_t sector = integer(disk, "DeviceBlockSize").value_or(512);
    const auto offset = integer(info, "PartitionMapPartitionOffset");
    const auto size = integer(info, "Size");
    std::string sizeText = arguments[2];
    // The trailing B is optional: "104857600B" and "104857600" are the same size. Another unit, as
    // in "100M", fails in digits() and is refused below.
    if (!sizeText.empty() && sizeText.back() == 'B') sizeText.pop_back();
    const auto bytes = digits(sizeText);
    const auto number = partitionNumber(id);
    // The DiskUUID is required because the script deletes and recreates the partition entry and
    // must give it back the same GUID.
    if (!offset || !size || !number || text(info, "DiskUUID").empty()) return {{}, "Could not find disk: " + id};
    // The size must be a positive whole number of sectors and below the present size. An equal
    // size is refused too, since it would leave no room for the second partition.
    if (!bytes || *bytes <= 0 || *bytes % sector != 0 || *bytes >= *size)
        return {{}, "The size " + arguments[2] + " isn’t a smaller size for " + id + "."};

    // The new partition takes the lowest free entry, 1 MiB aligned after the shrunk one.
    std::set<int> taken;
    for (const std::string& other : partitionsListed(listing))
        if (auto used = partitionNumber(other)) taken.insert(*used);
    // Entry numbers needn't follow the order on the disk: with 1, 2 and 4 taken, the new partition
    // becomes 3.
    int added = 1;
    while (taken.contains(added)) ++added;
    const std::int64_t first = *offset / sector;
    // sgdisk takes the last sector as inclusive, hence the minus one. With 512-byte sectors, a
    // partition at 1 MiB cut to 104,857,600 bytes runs from sector 2,048 to 206,847.
    const std::int64_t last = first + *bytes / sector - 1;
    const std::int64_t align = kMiB / sector;
    // Rounds the first sector after the shrunk partition up to a multiple of 1 MiB. After a last
    // sector of 206,847 the next one, 206,848, is already aligned and is used; after 206,848 the
    // result is 208,896.
    const std::int64_t addedFirst = (last + 1 + align - 1) / align * align;
    // Linux puts a "p" before the number when the disk's name ends in a digit: loop7 gives
    // loop7p2, while sda gives sda2.
    const std::string addedNode =
        "/dev/" + whole + (std::isdigit(static_cast<unsigned char>(whole.back())) ? "p" : "") + std::to_string(added);

    const std::string node = "/dev/" + id;
    // The "sh" after the script fills $0, so the node is $1 and the mount folder is the eleventh
    // argument; the order must match the script's first line. `first`, `last` and `addedFirst`
    // count the disk's own sectors, but the file system size is divided by 512 because the "s"
    // suffix of resize2fs means 512-byte units on any disk. The script shrinks the file system
    // before the partition; the other way round would cut off data still in use.
    std::vector<std::string> argv{"/bin/sh",
                                  "-c",
                                  kShrinkScript,
                                  "sh",
                                  node,
                                  "/dev/" + whole,
                                  std::to_string(*number),
                                  std::to_string(first),
                                  std::to_string(last),
                                  text(info, "DiskUUID"),
                                  std::to_string(*bytes / 512),
                                  std::to_string(added),
                                  std::to_string(addedFirst),
                                  addedNode,
                                  m_mountFolder};
    // What follows the eleven fixed arguments are mount points for the script to unmount. They go
    // in reverse order of the mount table, so that where one mount covers another the later one is
    // undone first. With no readable table or no mount there are none, and the script's loop does
    // nothing.
    if (const auto mounts = MountTable::current())
        for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
            if (mount->source == node) argv.push_back(mount->mountPoint);
    return {argv, {}};
}

}  // namespace dravik::test
