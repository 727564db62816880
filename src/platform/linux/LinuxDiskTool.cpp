#include "platform/linux/LinuxDiskTool.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/FaultInjection.h"
#include "platform/MountTable.h"
#include "platform/Plist.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDriveSmart.h"

namespace dravik {
namespace {

using Json = nlohmann::json;
using Dictionary = PlistValue::Dictionary;

constexpr std::chrono::seconds kListingTimeout{60};

// One block device as lsblk and the fallbacks tell it.
struct Device {
    std::string name;
    std::string type;
    std::string majMin;
    std::string parent;  // the whole disk; the disk itself for a whole disk
    std::optional<std::string> model, tran;
    std::optional<std::string> pttype, fstype, label, partuuid, parttype;
    std::int64_t size = 0;
    std::optional<std::int64_t> start;  // 512-byte units
    std::int64_t logicalSector = 512;
    bool ro = false, rm = false, hotplug = false;
    std::vector<Device> partitions;
};

struct Inventory {
    std::vector<Device> disks;
    std::vector<MountEntry> mounts;
};

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    text.resize(1u << 20);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string trimmed(std::string text) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    return text.substr(first);
}

// Text as valid UTF-8 that a property list can carry: bytes that are not
// UTF-8, and control characters other than tab and new line, become U+FFFD.
std::string displayable(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += kReplacement;
            else if (c == 0x7F) out += kReplacement;
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (c >= 0xC2 && c <= 0xDF) length = 2, point = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, point = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, point = c & 0x07;
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            point = (point << 6) | (next & 0x3F);
        }
        // No overlong forms, surrogates or points past U+10FFFF.
        if (valid && ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
                      (length == 4 && (point < 0x10000 || point > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::string> textField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    std::string value = it->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> numberField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_string()) {  // older lsblk prints numbers as text
        const std::string text = it->get<std::string>();
        if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

bool flagField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->get<std::int64_t>() != 0;
    if (it->is_string()) return it->get<std::string>() == "1";
    return false;
}

// udev's "\x20" escapes in the encoded values.
std::string decodeUdevEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The "E:KEY=value" lines of udev's data on one device; nothing when udev
// keeps none.
std::optional<std::map<std::string, std::string>> udevProperties(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::map<std::string, std::string> properties;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("E:", 0) != 0) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 2) continue;
        properties.emplace(line.substr(2, equals - 2), line.substr(equals + 1));
    }
    return properties;
}

// What libblkid finds on a device node it may read.
std::map<std::string, std::string> probe(const std::string& path) {
    std::map<std::string, std::string> values;
    if (::access(path.c_str(), R_OK) != 0 || fault::check(fault::Operation::read, path) != 0) return values;
    blkid_probe handle = ::blkid_new_probe_from_filename(path.c_str());
    if (handle == nullptr) return values;
    ::blkid_probe_enable_superblocks(handle, 1);
    ::blkid_probe_set_superblocks_flags(handle, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    ::blkid_probe_enable_partitions(handle, 1);
    ::blkid_probe_set_partitions_flags(handle, BLKID_PARTS_ENTRY_DETAILS);
    if (::blkid_do_safeprobe(handle) == 0) {
        const int count = ::blkid_probe_numof_values(handle);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            const char* data = nullptr;
            std::size_t length = 0;
            if (::blkid_probe_get_value(handle, i, &name, &data, &length) == 0 && name && data)
                values.emplace(name, std::string(data, ::strnlen(data, length)));
        }
    }
    ::blkid_free_probe(handle);
    return values;
}

void fillFromFallbacks(Device& device, const LinuxDiskTool::Roots& roots, bool whole) {
    const bool complete = device.fstype && device.label && device.partuuid && (whole ? device.pttype.has_value()
                                                                                        : device.parttype.has_value());
    if (complete) return;
    auto take = [](std::optional<std::string>& field, const std::map<std::string, std::string>& from,
                   const char* key) {
        if (field) return;
        const auto it = from.find(key);
        if (it != from.end() && !it->second.empty()) field = it->second;
    };
    if (const auto udev = udevProperties(roots.udevData + "/b" + device.majMin)) {
        take(device.fstype, *udev, "ID_FS_TYPE");
        if (!device.label) {
            const auto encoded = udev->find("ID_FS_LABEL_ENC");
            if (encoded != udev->end() && !encoded->second.empty()) device.label = decodeUdevEscapes(encoded->second);
        }
        take(device.label, *udev, "ID_FS_LABEL");
        if (whole) {
            take(device.pttype, *udev, "ID_PART_TABLE_TYPE");
        } else {
            take(device.partuuid, *udev, "ID_PART_ENTRY_UUID");
            take(device.parttype, *udev, "ID_PART_ENTRY_TYPE");
        }
        return;
    }
    const auto found = probe(roots.dev + "/" + device.name);
    take(device.fstype, found, "TYPE");
    take(device.label, found, "LABEL");
    if (whole) {
        take(device.pttype, found, "PTTYPE");
    } else {
        // A partition's own table type is not its disk's: exFAT probes as "dos".
        take(device.partuuid, found, "PART_ENTRY_UUID");
        take(device.parttype, found, "PART_ENTRY_TYPE");
    }
}

// A kernel name that is safe to join to a folder.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

Device deviceFrom(const Json& entry, const LinuxDiskTool::Roots& roots) {
    Device device;
    device.name = textField(entry, "name").value_or("");
    if (!plainName(device.name)) return device;
    device.type = textField(entry, "type").value_or("");
    device.majMin = textField(entry, "maj:min").value_or("");
    device.model = textField(entry, "model");
    if (device.model) device.model = trimmed(*device.model);
    if (device.model && device.model->empty()) device.model.reset();
    device.tran = textField(entry, "tran");
    device.pttype = textField(entry, "pttype");
    device.fstype = textField(entry, "fstype");
    device.label = textField(entry, "label");
    device.partuuid = textField(entry, "partuuid");
    device.parttype = textField(entry, "parttype");
    device.size = std::max<std::int64_t>(numberField(entry, "size").value_or(0), 0);
    device.start = numberField(entry, "start");
    if (!device.start && !device.name.empty()) {
        const std::string text = trimmed(readSmallFile(roots.sys + "/class/block/" + device.name + "/start"));
        if (!text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), ::isdigit))
            device.start = std::stoll(text);
    }
    if (const auto sector = numberField(entry, "log-sec"); sector && *sector > 0) device.logicalSector = *sector;
    device.ro = flagField(entry, "ro");
    device.rm = flagField(entry, "rm");
    device.hotplug = flagField(entry, "hotplug");
    return device;
}

bool hasBackingFile(const std::string& name, const LinuxDiskTool::Roots& roots) {
    return !trimmed(readSmallFile(roots.sys + "/block/" + name + "/loop/backing_file")).empty();
}

struct Listing {
    std::optional<Inventory> inventory;
    std::string failure;
};

std::string lastLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!trimmed(line).empty()) last = trimmed(line);
    return last;
}

bool isVirtualName(const std::string& name) {
    for (const char* prefix : {"dm-", "md", "nbd", "zram"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

std::optional<std::string> busProtocol(const Device& disk) {
    if (disk.type == "loop") return "Disk Image";
    static const std::map<std::string, std::string, std::less<>> kBuses{
        {"usb", "USB"}, {"sata", "SATA"}, {"nvme", "PCI-Express"}, {"mmc", "Secure Digital"}};
    if (!disk.tran) return std::nullopt;
    const auto it = kBuses.find(*disk.tran);
    if (it == kBuses.end()) return std::nullopt;
    return it->second;
}

std::string tableContent(const Device& disk) {
    if (disk.pttype == "gpt") return "GUID_partition_scheme";
    if (disk.pttype == "dos") return "FDisk_partition_scheme";
    return disk.pttype.value_or("");
}

std::string partitionContent(const Device& partition) {
    static const std::map<std::string, std::string, std::less<>> kTypes{
        {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI"},
        {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft Basic Data"},
        {"48465300-0000-11AA-AA11-00306543ECAC", "Apple_HFS"},
        {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple_APFS"},
        {"426F6F74-0000-11AA-AA11-00306543ECAC", "Apple_Boot"},
        {"69646961-6700-11AA-AA11-00306543ECAC", "Apple_APFS_ISC"},
        {"52637672-7900-11AA-AA11-00306543ECAC", "Apple_APFS_Recovery"}};
    if (!partition.parttype) return "";
    const auto it = kTypes.find(upper(*partition.parttype));
    return it != kTypes.end() ? it->second : displayable(*partition.parttype);
}

void addFileSystem(Dictionary& info, const Device& device) {
    if (!device.fstype) return;
    struct Names {
        const char* type;
        const char* name;
        const char* visible;
    };
    static const std::map<std::string, Names, std::less<>> kKnown{
        {"exfat", {"exfat", "exfat", "ExFAT"}},
        {"vfat", {"msdos", "msdos", "MS-DOS FAT32"}},
        {"ntfs", {"ntfs", "ntfs", "ntfs"}},
        {"hfsplus", {"hfs", "hfsplus", "hfsplus"}},
        {"apfs", {"apfs", "apfs", "apfs"}}};
    const std::string type = displayable(*device.fstype);
    if (const auto it = kKnown.find(type); it != kKnown.end()) {
        info["FilesystemType"] = it->second.type;
        info["FilesystemName"] = it->second.name;
        info["FilesystemUserVisibleName"] = it->second.visible;
    } else {
        info["FilesystemType"] = type;
        info["FilesystemName"] = type;
        info["FilesystemUserVisibleName"] = type;
    }
}

std::string mountPointOf(const Device& device, const std::vector<MountEntry>& mounts) {
    unsigned major = 0, minor = 0;
    const bool numbered = std::sscanf(device.majMin.c_str(), "%u:%u", &major, &minor) == 2;
    const std::string path = "/dev/" + device.name;
    for (const MountEntry& mount : mounts) {
        // FUSE mounts carry a device of their own; their source names the node.
        if ((numbered && mount.device == makedev(major, minor)) || mount.source == path)
            return displayable(mount.mountPoint);
    }
    return "";
}

// The keys every device has; `device` may be the disk itself.
Dictionary deviceInfo(const Device& device, const Device& disk) {
    Dictionary info;
    info["DeviceIdentifier"] = device.name;
    info["ParentWholeDisk"] = disk.name;
    info["WholeDisk"] = &device == &disk;
    if (auto bus = busProtocol(disk)) info["BusProtocol"] = *bus;
    info["WritableMedia"] = !device.ro;
    info["TotalSize"] = device.size;
    info["Size"] = device.size;
    info["DeviceBlockSize"] = disk.logicalSector;
    return info;
}

Dictionary wholeDiskInfo(const Device& disk, const Inventory& inventory) {
    Dictionary info = deviceInfo(disk, disk);
    info["VirtualOrPhysical"] = disk.type == "loop" || isVirtualName(disk.name) ? "Virtual" : "Physical";
    info["Content"] = tableContent(disk);
    const bool removable = disk.type == "loop" || disk.tran == "usb" || disk.tran == "mmc" || disk.rm || disk.hotplug;
    info["Internal"] = !removable;
    if (disk.model) {
        info["MediaName"] = displayable(*disk.model);
        info["IORegistryEntryName"] = displayable(*disk.model) + " Media";
    }
    info["MountPoint"] = mountPointOf(disk, inventory.mounts);
    return info;
}

Dictionary partitionInfo(const Device& partition, const Device& disk, const Inventory& inventory) {
    Dictionary info = deviceInfo(partition, disk);
    if (partition.start && *partition.start >= 0 && *partition.start <= INT64_MAX / 512)
        info["PartitionMapPartitionOffset"] = *partition.start * 512;
    info["Content"] = partitionContent(partition);
    addFileSystem(info, partition);
    info["VolumeName"] = displayable(partition.label.value_or(""));
    if (partition.partuuid) info["DiskUUID"] = upper(displayable(*partition.partuuid));
    info["Encryption"] = partition.fstype == "crypto_LUKS";
    info["MountPoint"] = mountPointOf(partition, inventory.mounts);
    return info;
}

// The whole disk and, when `name` is a partition, the partition itself.
std::optional<std::pair<const Device*, const Device*>> findDevice(const Inventory& inventory, const std::string& name) {
    for (const Device& disk : inventory.disks) {
        if (disk.name == name) return std::pair{&disk, static_cast<const Device*>(nullptr)};
        for (const Device& partition : disk.partitions)
            if (partition.name == name) return std::pair{&disk, &partition};
    }
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> linkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length <= 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    DIR* handle = ::opendir(folder.c_str());
    if (!handle) return names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(handle);
    std::sort(names.begin(), names.end());
    return names;
}

// The device that holds `path`: its own block device when the kernel names
// one, else the source of the mount holding it; a device-mapper or RAID
// device is followed down to the partition under it.
std::optional<std::string> deviceHolding(const std::string& path, const Inventory& inventory,
                                         const LinuxDiskTool::Roots& roots) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    const std::string majMin = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    std::optional<std::string> name;
    if (const auto target = linkTarget(roots.sys + "/dev/block/" + majMin)) name = baseName(*target);
    if (!name) {
        for (const MountEntry& mount : inventory.mounts) {
            if (mount.device != status.st_dev || mount.source.rfind("/dev/", 0) != 0) continue;
            const std::string rest = mount.source.substr(5);
            const auto target = linkTarget(roots.dev + "/" + rest);
            name = baseName(target ? *target : rest);
        }
    }
    for (int hop = 0; name && hop < 8; ++hop) {
        if (findDevice(inventory, *name)) return name;
        const auto below = entriesOf(roots.sys + "/class/block/" + *name + "/slaves");
        if (below.empty()) return std::nullopt;
        name = below.front();
    }
    return std::nullopt;
}

DiskToolResult plistResult(Dictionary dictionary) { return {0, PlistValue(std::move(dictionary)).xml()}; }

DiskToolResult missing(const std::string& argument) { return {1, "Could not find disk: " + argument + "\n"}; }

}  // namespace

struct LinuxDiskToolInventoryReader {
    static Listing read(ProcessRunner& runner, const LinuxDiskTool::Roots& roots, const LinuxDiskTool::Admission& admit);
};

Listing LinuxDiskToolInventoryReader::read(ProcessRunner& runner, const LinuxDiskTool::Roots& roots,
                                           const LinuxDiskTool::Admission& admit) {
    const char* searchPath = ::getenv("PATH");
    const auto lsblk = findExecutable("lsblk", searchPath ? searchPath : "/usr/bin:/bin:/usr/sbin:/sbin");
    if (!lsblk) return {std::nullopt, "lsblk isn’t installed."};
    ProcessRequest request;
    request.launch.executable = *lsblk;
    request.launch.arguments = {"-J", "-b", "-O"};
    request.launch.environment = currentEnvironment();
    request.mergeOutput = false;
    request.timeout = kListingTimeout;
    ProcessResult result;
    try {
        result = runner.run(request, std::stop_token());
    } catch (const std::system_error& error) {
        return {std::nullopt, std::string("lsblk couldn’t be started: ") + error.what()};
    }
    if (result.end != ProcessEnd::exited || !result.status || !result.status->succeeded()) {
        const std::string reason = lastLine(result.errorOutput);
        return {std::nullopt, reason.empty() ? "lsblk couldn’t list the disks." : displayable(reason)};
    }
    Json document = Json::parse(result.output, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("blockdevices") ||
        !document["blockdevices"].is_array())
        return {std::nullopt, "lsblk printed a listing that couldn’t be read."};

    Inventory inventory;
    if (auto mounts = readSmallFile(roots.mountInfo); !mounts.empty()) inventory.mounts = MountTable::parseMountInfo(mounts);
    for (const Json& entry : document["blockdevices"]) {
        if (!entry.is_object()) continue;
        Device disk = deviceFrom(entry, roots);
        if (!plainName(disk.name)) continue;
        const bool whole = disk.type == "disk" || (disk.type == "loop" && disk.size > 0 && hasBackingFile(disk.name, roots));
        if (!whole || (admit && !admit(disk.name))) continue;
        disk.parent = disk.name;
        fillFromFallbacks(disk, roots, true);
        if (const auto children = entry.find("children"); children != entry.end() && children->is_array()) {
            for (const Json& child : *children) {
                if (!child.is_object() || textField(child, "type") != "part") continue;
                Device partition = deviceFrom(child, roots);
                if (!plainName(partition.name)) continue;
                partition.parent = disk.name;
                fillFromFallbacks(partition, roots, false);
                disk.partitions.push_back(std::move(partition));
            }
        }
        inventory.disks.push_back(std::move(disk));
    }
    return {std::move(inventory), {}};
}

LinuxDiskTool::LinuxDiskTool(ProcessRunner& runner, Roots roots, Admission admit, std::shared_ptr<DriveSmart> smart)
    : m_runner(runner), m_roots(std::move(roots)), m_admit(std::move(admit)), m_smart(std::move(smart)) {
    if (!m_smart) m_smart = std::make_shared<LinuxDriveSmart>(LinuxDriveRoots{m_roots.sys, m_roots.dev});
}

std::string LinuxDiskTool::unavailable(const std::string& verb) { return verb + " isn’t available on Linux."; }

DiskToolResult LinuxDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& input) {
    if (baseName(executable) != "diskutil") return ProcessDiskTool(m_runner).run(executable, arguments, input);
    return answer(arguments);
}

DiskToolLaunch LinuxDiskTool::launchCommand(const std::string&, const std::vector<std::string>& arguments) {
    return {{}, unavailable(arguments.empty() ? "diskutil" : arguments.front())};
}

DiskToolResult LinuxDiskTool::answer(const std::vector<std::string>& arguments) const {
    std::vector<std::string> operands;
    for (const std::string& argument : arguments)
        if (argument != "-plist") operands.push_back(argument);
    const std::string verb = operands.empty() ? "diskutil" : operands.front();

    if (verb == "apfs" && operands.size() == 2 && operands[1] == "list")
        return plistResult(Dictionary{{"Containers", PlistValue::Array{}}});
    const bool list = verb == "list" && operands.size() <= 2;
    const bool info = verb == "info" && operands.size() == 2;
    if (!list && !info) {
        const std::string named = verb == "apfs" && operands.size() > 1 ? "apfs " + operands[1] : verb;
        return {1, unavailable(named) + "\n"};
    }

    const Listing listing = LinuxDiskToolInventoryReader::read(m_runner, m_roots, m_admit);
    if (!listing.inventory) return {1, listing.failure + "\n"};
    const Inventory& inventory = *listing.inventory;

    if (info) {
        const std::string& argument = operands[1];
        std::optional<std::string> name;
        if (argument.rfind("/dev/", 0) == 0) name = argument.substr(5);
        else if (!argument.empty() && argument.front() == '/') name = deviceHolding(argument, inventory, m_roots);
        else name = argument;
        const auto found = name ? findDevice(inventory, *name) : std::nullopt;
        if (!found) return missing(argument);
        const auto [disk, partition] = *found;
        if (partition) return plistResult(partitionInfo(*partition, *disk, inventory));
        Dictionary whole = wholeDiskInfo(*disk, inventory);
        // Only a SATA drive gives a verdict; NVMe drives have no self-check one.
        if (busProtocol(*disk) == "SATA")
            if (auto verdict = m_smart->returnStatus(disk->name)) whole["SMARTStatus"] = *verdict;
        return plistResult(std::move(whole));
    }

    const bool physical = operands.size() == 2 && operands[1] == "physical";
    const std::optional<std::string> only =
        operands.size() == 2 && !physical ? std::optional(operands[1]) : std::nullopt;
    if (only && !findDevice(inventory, *only)) return missing(*only);
    PlistValue::Array entries, all, wholes;
    for (const Device& disk : inventory.disks) {
        if (physical && (disk.type != "disk" || isVirtualName(disk.name))) continue;
        if (only) {
            const auto found = findDevice(inventory, *only);
            if (found->first != &disk) continue;
        }
        Dictionary entry;
        entry["DeviceIdentifier"] = disk.name;
        entry["Size"] = disk.size;
        entry["Content"] = tableContent(disk);
        PlistValue::Array partitions;
        all.push_back(disk.name);
        wholes.push_back(disk.name);
        for (const Device& partition : disk.partitions) {
            Dictionary part;
            part["DeviceIdentifier"] = partition.name;
            part["Size"] = partition.size;
            part["Content"] = partitionContent(partition);
            if (partition.label) part["VolumeName"] = displayable(*partition.label);
            if (auto mount = mountPointOf(partition, inventory.mounts); !mount.empty()) part["MountPoint"] = mount;
            partitions.push_back(std::move(part));
            all.push_back(partition.name);
        }
        if (disk.pttype || !partitions.empty()) entry["Partitions"] = std::move(partitions);
        entries.push_back(std::move(entry));
    }
    return plistResult(Dictionary{
        {"AllDisksAndPartitions", std::move(entries)}, {"AllDisks", std::move(all)}, {"WholeDisks", std::move(wholes)}});
}

DiskTool& DiskTool::system() {
    static LinuxDiskTool tool(ProcessRunner::system());
    return tool;
}

}  // namespace dravik
