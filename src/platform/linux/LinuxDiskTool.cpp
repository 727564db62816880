/*
 * Answers diskutil commands on Linux. LinuxDiskTool::run sends changing verbs to write,
 * verifyVolume to verify and the rest to answer; programs other than diskutil are run through
 * ProcessDiskTool. Commands that need to know the disks take a fresh Inventory from lsblk, whose
 * gaps are filled from sysfs, udev, libblkid and the mount table, so no listing is kept between
 * calls. answer turns the Inventory into property lists with diskutil's keys. write checks the
 * arguments, the resize block and the write guard before it unmounts anything, then works through
 * a DiskWriter.
 */
#include "platform/linux/LinuxDiskTool.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include <pwd.h>

#include "platform/Clock.h"
#include "platform/DiskTools.h"
#include "platform/DiskWriteGuard.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/MountBlocking.h"
#include "platform/PartitionRescanner.h"
#include "platform/linux/ToolDiskWriter.h"
#include "platform/MountTable.h"
#include "platform/Plist.h"
#include "platform/Processes.h"
#include "platform/linux/FileSystemUsage.h"
#include "platform/linux/LinuxDriveSmart.h"
#include "platform/linux/SysfsEntries.h"

namespace dravik {
namespace {

using Json = nlohmann::json;
using Dictionary = PlistValue::Dictionary;

// Time limit given to the lsblk run. A run that doesn't end by exiting becomes a failed Listing,
// so a hang is not mistaken for a machine without disks.
constexpr std::chrono::seconds kListingTimeout{60};

// One block device as lsblk and the fallbacks tell it.
struct Device {
    // Kernel name such as "sda1". It is joined to folders under sys and dev, so it has to pass
    // plainName first.
    std::string name;
    std::string type;
    // "major:minor" as text, for example "8:1". It names udev's record ("/b8:1") and is parsed to
    // match the device numbers in the mount table.
    std::string majMin;
    std::string parent;  // the whole disk; the disk itself for a whole disk
    std::optional<std::string> model, tran;
    std::optional<std::string> shownName;  // a whole disk's name for people
    // No value means unknown or absent: textField turns an empty string into no value, so later
    // fallbacks can test the optional alone.
    std::optional<std::string> pttype, fstype, label, partuuid, parttype;
    // In bytes, because lsblk is run with -b; deviceFrom raises a negative number to 0.
    std::int64_t size = 0;
    // The unit stays 512 bytes on a disk with 4096-byte sectors too, so don't multiply it by
    // logicalSector.
    std::optional<std::int64_t> start;  // 512-byte units
    std::int64_t logicalSector = 512;
    bool ro = false, rm = false, hotplug = false;
    // Filled for whole disks only; the children of a partition are not read.
    std::vector<Device> partitions;
};

// The pointers that findDevice and firstMountOf hand out lead into these vectors, so an Inventory
// must outlive them and must not be changed while they are in use.
struct Inventory {
    std::vector<Device> disks;
    std::vector<MountEntry> mounts;
};

// Reads at most 1 MiB in one go instead of asking for the file's size, since sysfs and proc files
// don't report a useful one. A file that can't be opened gives the same empty text as an empty
// file, and callers treat both as "not known".
std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    text.resize(1u << 20);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Drops white space at both ends. Text of nothing but blanks is emptied by the first loop, so the
// result is "".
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
            // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
            // allows; any other would make the property list unreadable.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += kReplacement;
            else if (c == 0x7F) out += kReplacement;
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        // The first byte gives the sequence's length and the top bits of the code point. Bytes
        // 0x80 to 0xC1 and those above 0xF4 can't start a valid sequence, so they leave length at
        // 0 and are replaced.
        if (c >= 0xC2 && c <= 0xDF) length = 2, point = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, point = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, point = c & 0x07;
        // The length is compared with what is left before the loop reads on, so a sequence cut off
        // at the end of the text is not read past it.
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            // Each following byte adds six bits. For E2 82 AC the point goes 0x2, 0x82, 0x20AC,
            // which is the euro sign.
            point = (point << 6) | (next & 0x3F);
        }
        // No overlong forms, surrogates or points past U+10FFFF.
        if (valid && ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
                      (length == 4 && (point < 0x10000 || point > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out += kReplacement;
            // Only the first byte of a bad sequence is skipped, so a good character right behind
            // it survives: E2 followed by "A" becomes U+FFFD and "A".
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

// A missing key, a JSON null, a value of another type and an empty string all give no value, so
// callers need just one test for "lsblk doesn't know".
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
        // Eighteen digits fit in 64 bits whatever they are, so stoll can't throw here. A sign, a
        // decimal point or a unit makes the whole value unknown: "512" gives 512, "1.5G" gives
        // nothing.
        if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

// Takes the three ways a flag may be written: true, a number other than 0, or the text "1".
// Anything else, a missing key included, counts as not set.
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
    // Turns "My\x20Disk" into "My Disk". The decoded bytes need not be valid UTF-8, so text meant
    // for a property list still has to go through displayable.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs four characters, a backslash, "x" and two hex digits. One that is cut
        // short or malformed is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            // Together with the loop's own step this passes the four characters of the escape.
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
        // The key starts at index 2, so an equals sign there means an empty key, and the line is
        // skipped.
        if (equals == std::string::npos || equals == 2) continue;
        // For "E:ID_FS_TYPE=vfat" the sign is at 12, which gives the ten characters "ID_FS_TYPE"
        // and the value "vfat". Only the first sign splits, so a value may hold more of them, and
        // the first of two lines with the same key wins.
        properties.emplace(line.substr(2, equals - 2), line.substr(equals + 1));
    }
    return properties;
}

// What libblkid finds on a device node it may read.
std::map<std::string, std::string> probe(const std::string& path) {
    // Stays empty when the node can't be read or opened or when nothing is recognised; the caller
    // then just leaves its fields unset.
    std::map<std::string, std::string> values;
    // The fault check lets a test make this read fail as if the device couldn't be read.
    if (::access(path.c_str(), R_OK) != 0 || fault::check(fault::Operation::read, path) != 0) return values;
    blkid_probe handle = ::blkid_new_probe_from_filename(path.c_str());
    if (handle == nullptr) return values;
    ::blkid_probe_enable_superblocks(handle, 1);
    ::blkid_probe_set_superblocks_flags(handle, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    ::blkid_probe_enable_partitions(handle, 1);
    ::blkid_probe_set_partitions_flags(handle, BLKID_PARTS_ENTRY_DETAILS);
    // Only 0 means a clear answer. When libblkid finds nothing, fails, or sees signatures that
    // contradict each other, it returns something else and no value is taken.
    if (::blkid_do_safeprobe(handle) == 0) {
        const int count = ::blkid_probe_numof_values(handle);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            const char* data = nullptr;
            std::size_t length = 0;
            // The reported length may count a closing null byte, so the text is cut at the first
            // null, and never read beyond the given length.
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
    // Saves reading udev's record, and perhaps opening the device, when lsblk has already told
    // everything.
    if (complete) return;
    auto take = [](std::optional<std::string>& field, const std::map<std::string, std::string>& from,
                   const char* key) {
        // A field that already has a value is kept, so the order of the calls is the order of
        // preference: lsblk first, then udev or the probe.
        if (field) return;
        const auto it = from.find(key);
        if (it != from.end() && !it->second.empty()) field = it->second;
    };
    // The record is found by device number, for example "/b8:1". If udev has one, it is the last
    // word: the function returns below without probing, even when some fields stay unknown.
    if (const auto udev = udevProperties(roots.udevData + "/b" + device.majMin)) {
        take(device.fstype, *udev, "ID_FS_TYPE");
        if (!device.label) {
            // The encoded label comes first because udev's plain one has blanks and odd characters
            // replaced; the plain one is used only when no encoded label was found.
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
    // Reached only when udev has no record of the device. This opens the device itself, so it
    // depends on the process being allowed to read it.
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
    // Returned before any path is built from the name. Callers must test plainName again to tell
    // such a half-filled Device from a good one.
    if (!plainName(device.name)) return device;
    device.type = textField(entry, "type").value_or("");
    device.majMin = textField(entry, "maj:min").value_or("");
    device.model = textField(entry, "model");
    // Sysfs pads models with blanks. Trimming comes first so that a model of blanks only counts as
    // none in the next step.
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
    // The lsblk call doesn't ask for this column, so the value normally comes from sysfs. A whole
    // disk has no "start" file there, and its start stays unset.
    if (!device.start && !device.name.empty()) {
        const std::string text = trimmed(readSmallFile(roots.sys + "/class/block/" + device.name + "/start"));
        if (!text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), ::isdigit))
            device.start = std::stoll(text);
    }
    // Zero, negative or missing sizes leave the default of 512. The sector is a divisor in
    // usableEnd and addPartition, so it must stay above 0.
    if (const auto sector = numberField(entry, "log-sec"); sector && *sector > 0) device.logicalSector = *sector;
    device.ro = flagField(entry, "ro");
    device.rm = flagField(entry, "rm");
    device.hotplug = flagField(entry, "hotplug");
    return device;
}

// A name on one line: control characters (line breaks too) are blanks,
// a run of blanks one, none at either end.
std::string oneLineName(std::string_view text) {
    // "  WDC \n WD10 " becomes "WDC WD10": a blank is added only after some text that doesn't
    // already end in one, and the last one is removed at the end.
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are passed on untouched here, as they may belong to a UTF-8
        // character; displayable judges them once the line is whole.
        if (byte <= 0x20 || byte == 0x7F) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return displayable(out);
}

// The name of the file behind loop device `name` as the kernel tells it
// now: a renamed file by its new name, a deleted one with " (deleted)"
// after it. Nothing when the device has no backing file (or went).
std::optional<std::string> backingFileName(const std::string& name, const LinuxDiskTool::Roots& roots) {
    std::string path = readSmallFile(roots.sys + "/block/" + name + "/loop/backing_file");
    // Only the one line break that sysfs adds is taken off, because a file's name may itself end
    // in white space.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (trimmed(path).empty()) return std::nullopt;
    std::string file = oneLineName(sysfs::baseName(path));
    // A file whose name is only blanks would leave nothing to show, so the whole path is shown
    // instead.
    if (file.empty()) file = oneLineName(path);
    return file;
}

// A drive's maker and model as sysfs (padded with blanks) or udev tell
// them; the listing's model when neither does. SATA disks report "ATA" as
// their maker, and a model that begins with its maker's name keeps it once.
std::optional<std::string> driveName(const Device& disk, const LinuxDiskTool::Roots& roots) {
    const std::string device = roots.sys + "/block/" + disk.name + "/device/";
    const auto udev = udevProperties(roots.udevData + "/b" + disk.majMin);
    // Gives "" when udev has no record or neither key, so the caller can go on to its next source.
    // An encoded value is used even when it is blank after decoding. The plain value has "_" where
    // blanks were, hence the replacement.
    auto fromUdev = [&](const char* encoded, const char* plain) -> std::string {
        if (!udev) return {};
        if (const auto it = udev->find(encoded); it != udev->end()) return oneLineName(decodeUdevEscapes(it->second));
        if (const auto it = udev->find(plain); it != udev->end()) {
            std::string value = it->second;
            std::replace(value.begin(), value.end(), '_', ' ');
            return oneLineName(value);
        }
        return {};
    };
    // Maker and model are looked up apart, sysfs before udev, so one may come from each. The
    // listing's model is the last resort; it has no counterpart for the maker.
    std::string vendor = oneLineName(readSmallFile(device + "vendor"));
    if (vendor.empty()) vendor = fromUdev("ID_VENDOR_ENC", "ID_VENDOR");
    std::string model = oneLineName(readSmallFile(device + "model"));
    if (model.empty()) model = fromUdev("ID_MODEL_ENC", "ID_MODEL");
    if (model.empty() && disk.model) model = oneLineName(*disk.model);
    // A PCI vendor number ("0x144d") names nobody.
    if (vendor == "ATA" || vendor.rfind("0x", 0) == 0) vendor.clear();
    // Compared without regard to case: maker "Samsung" with model "SAMSUNG SSD 870" gives just the
    // model, while maker "SanDisk" with model "Ultra" gives "SanDisk Ultra".
    if (!vendor.empty() && upper(model).rfind(upper(vendor), 0) == 0) vendor.clear();
    std::string name = vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model;
    if (name.empty()) return std::nullopt;
    return name;
}

// Either an inventory or the reason there is none. An inventory with no disks is a success, so
// test the optional and not the list. The failure has no line break; callers add it.
struct Listing {
    std::optional<Inventory> inventory;
    std::string failure;
};

// The last line that isn't blank, which is where command-line tools usually put the reason they
// gave up; "" when there is none.
std::string lastLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!trimmed(line).empty()) last = trimmed(line);
    return last;
}

// Tells by the start of the kernel name, as lsblk may give such devices the type "disk" like a
// real drive: "zram0" and "nbd0" match, "nvme0n1" doesn't.
bool isVirtualName(const std::string& name) {
    for (const char* prefix : {"dm-", "md", "nbd", "zram"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// The tables below are constant arrays, never destroyed: a drive read still
// running while the process exits may look into them.
template <typename Value, std::size_t N>
const Value* lookUp(const std::array<std::pair<std::string_view, Value>, N>& table, std::string_view key) {
    // The comparison is exact, so callers must bring the key to the table's case first. The result
    // points into the table, or is null for an unknown key.
    for (const auto& [name, value] : table)
        if (name == key) return &value;
    return nullptr;
}

using Names = std::pair<std::string_view, std::string_view>;

std::optional<std::string> busProtocol(const Device& disk) {
    // Tested before the transport, so a loop device counts as a disk image whatever lsblk says of
    // its bus. An unknown bus gives no value, and deviceInfo then leaves the key out. answer also
    // compares this result with "SATA" before it asks for a SMART verdict.
    if (disk.type == "loop") return "Disk Image";
    static constexpr std::array<Names, 4> kBuses{
        {{"usb", "USB"}, {"sata", "SATA"}, {"nvme", "PCI-Express"}, {"mmc", "Secure Digital"}}};
    if (!disk.tran) return std::nullopt;
    const std::string_view* bus = lookUp(kBuses, *disk.tran);
    if (!bus) return std::nullopt;
    return std::string(*bus);
}

std::string tableContent(const Device& disk) {
    // Comparing an optional without a value to text is false, so a disk without a table falls
    // through to "". Tables other than these two keep the name they were found by.
    if (disk.pttype == "gpt") return "GUID_partition_scheme";
    if (disk.pttype == "dos") return "FDisk_partition_scheme";
    return disk.pttype.value_or("");
}

std::string partitionContent(const Device& partition) {
    static constexpr std::array<Names, 7> kTypes{{
        {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI"},
        {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft Basic Data"},
        {"48465300-0000-11AA-AA11-00306543ECAC", "Apple_HFS"},
        {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple_APFS"},
        {"426F6F74-0000-11AA-AA11-00306543ECAC", "Apple_Boot"},
        {"69646961-6700-11AA-AA11-00306543ECAC", "Apple_APFS_ISC"},
        {"52637672-7900-11AA-AA11-00306543ECAC", "Apple_APFS_Recovery"}}};
    // The table holds upper-case GUIDs while lsblk prints them in lower case, hence upper below.
    // An MBR type such as "0x7" isn't in the table and is passed on as it is.
    if (!partition.parttype) return "";
    const std::string_view* type = lookUp(kTypes, upper(*partition.parttype));
    return type ? std::string(*type) : displayable(*partition.parttype);
}

void addFileSystem(Dictionary& info, const Device& device) {
    // With no known file system the three keys are left out altogether, instead of being written
    // empty.
    if (!device.fstype) return;
    struct FileSystemNames {
        const char* type;
        const char* name;
        const char* visible;
    };
    // The visible names "ExFAT" and "MS-DOS FAT32" are also the ones fileSystemOf accepts when a
    // volume is erased or added, so change them in both places.
    static constexpr std::array<std::pair<std::string_view, FileSystemNames>, 5> kKnown{{
        {"exfat", {"exfat", "exfat", "ExFAT"}},
        {"vfat", {"msdos", "msdos", "MS-DOS FAT32"}},
        {"ntfs", {"ntfs", "ntfs", "ntfs"}},
        {"hfsplus", {"hfs", "hfsplus", "hfsplus"}},
        {"apfs", {"apfs", "apfs", "apfs"}}}};
    const std::string type = displayable(*device.fstype);
    if (const FileSystemNames* known = lookUp(kKnown, type)) {
        info["FilesystemType"] = known->type;
        info["FilesystemName"] = known->name;
        info["FilesystemUserVisibleName"] = known->visible;
    } else {
        info["FilesystemType"] = type;
        info["FilesystemName"] = type;
        info["FilesystemUserVisibleName"] = type;
    }
}

// The first mount of `device`; null when it is not mounted.
const MountEntry* firstMountOf(const Device& device, const std::vector<MountEntry>& mounts) {
    unsigned major = 0, minor = 0;
    // Without two numbers in majMin only the source path can match, which keeps 0:0 from being
    // compared with the mounts.
    const bool numbered = std::sscanf(device.majMin.c_str(), "%u:%u", &major, &minor) == 2;
    const std::string path = "/dev/" + device.name;
    for (const MountEntry& mount : mounts) {
        // FUSE mounts carry a device of their own; their source names the node.
        if ((numbered && mount.device == makedev(major, minor)) || mount.source == path) return &mount;
    }
    return nullptr;
}

std::string mountPointOf(const Device& device, const std::vector<MountEntry>& mounts) {
    const MountEntry* mount = firstMountOf(device, mounts);
    return mount ? displayable(mount->mountPoint) : "";
}

// The file system of a mounted device that neither lsblk, udev nor a probe
// could name (a disk the process may not read): the kernel's own type.
// FUSE names only its helper.
void fillFromMount(Device& device, const std::vector<MountEntry>& mounts) {
    if (device.fstype) return;
    const MountEntry* mount = firstMountOf(device, mounts);
    // The test for "fuse" at the start covers both "fuseblk" and names such as "fuse.sshfs".
    if (mount && !mount->fileSystemType.empty() && mount->fileSystemType.rfind("fuse", 0) != 0)
        device.fstype = mount->fileSystemType;
}

// A file system written on the whole disk, with no partition table.
bool holdsWholeDiskFileSystem(const Device& disk) {
    // All three conditions matter: a partitioned disk can show a type too, but its volumes are
    // described by its partitions.
    return !disk.pttype && disk.partitions.empty() && disk.fstype.has_value();
}

// The keys every device has; `device` may be the disk itself.
Dictionary deviceInfo(const Device& device, const Device& disk) {
    Dictionary info;
    info["DeviceIdentifier"] = device.name;
    info["ParentWholeDisk"] = disk.name;
    // Compares addresses, not names: for a whole disk the caller must pass the very same object
    // twice, as a copy would be described as a partition.
    info["WholeDisk"] = &device == &disk;
    if (auto bus = busProtocol(disk)) info["BusProtocol"] = *bus;
    info["WritableMedia"] = !device.ro;
    info["TotalSize"] = device.size;
    info["Size"] = device.size;
    // Taken from the whole disk also for a partition, since the sector size belongs to the drive.
    info["DeviceBlockSize"] = disk.logicalSector;
    return info;
}

Dictionary wholeDiskInfo(const Device& disk, const Inventory& inventory) {
    Dictionary info = deviceInfo(disk, disk);
    info["VirtualOrPhysical"] = disk.type == "loop" || isVirtualName(disk.name) ? "Virtual" : "Physical";
    info["Content"] = tableContent(disk);
    // One sign is enough to count as external. A SATA drive that the kernel marks as hotpluggable
    // is therefore not internal, although its bus alone wouldn't say so.
    const bool removable = disk.type == "loop" || disk.tran == "usb" || disk.tran == "mmc" || disk.rm || disk.hotplug;
    info["Internal"] = !removable;
    // A loop device's file name under a key of this stand-in's own: the
    // media name of a Mac's disk image is its format's.
    if (disk.shownName && disk.type == "loop") {
        info["DiskImageFileName"] = *disk.shownName;
    } else if (disk.shownName) {
        info["MediaName"] = *disk.shownName;
        info["IORegistryEntryName"] = *disk.shownName + " Media";
    }
    if (holdsWholeDiskFileSystem(disk)) {
        addFileSystem(info, disk);
        info["VolumeName"] = displayable(disk.label.value_or(""));
        info["Encryption"] = disk.fstype == "crypto_LUKS";
    }
    info["MountPoint"] = mountPointOf(disk, inventory.mounts);
    return info;
}

// What an unmounted volume's own records say is in use ("UsedBytes", a key
// of this stand-in); a mounted one is measured where it is mounted.
void addUsedSpace(Dictionary& info, const Device& device, const Inventory& inventory,
                  const LinuxDiskTool::Roots& roots) {
    // Without a file system type there is nothing to read the records by. When usedBytesOnDevice
    // has no answer the key is left out, so "unknown" can't be read as 0 bytes.
    if (!device.fstype || firstMountOf(device, inventory.mounts)) return;
    if (const auto used = usedBytesOnDevice(roots.dev + "/" + device.name, *device.fstype)) info["UsedBytes"] = *used;
}

Dictionary partitionInfo(const Device& partition, const Device& disk, const Inventory& inventory) {
    Dictionary info = deviceInfo(partition, disk);
    // The upper bound keeps the multiplication from overflowing. A start of 2048 gives 2048 * 512
    // = 1048576 bytes; an unknown start leaves the key out.
    if (partition.start && *partition.start >= 0 && *partition.start <= INT64_MAX / 512)
        info["PartitionMapPartitionOffset"] = *partition.start * 512;
    info["Content"] = partitionContent(partition);
    addFileSystem(info, partition);
    info["VolumeName"] = displayable(partition.label.value_or(""));
    // In upper case here and in the list answer, so the same partition can be matched between the
    // two by plain comparison.
    if (partition.partuuid) info["DiskUUID"] = upper(displayable(*partition.partuuid));
    info["Encryption"] = partition.fstype == "crypto_LUKS";
    info["MountPoint"] = mountPointOf(partition, inventory.mounts);
    return info;
}

// The whole disk and, when `name` is a partition, the partition itself.
std::optional<std::pair<const Device*, const Device*>> findDevice(const Inventory& inventory, const std::string& name) {
    // Names must match exactly. The second pointer is null when the name is a whole disk's, and
    // callers use that to tell the two cases apart. Both point into `inventory`.
    for (const Device& disk : inventory.disks) {
        if (disk.name == name) return std::pair{&disk, static_cast<const Device*>(nullptr)};
        for (const Device& partition : disk.partitions)
            if (partition.name == name) return std::pair{&disk, &partition};
    }
    return std::nullopt;
}

using sysfs::baseName;
using sysfs::entriesOf;
using sysfs::linkTarget;

// The kernel's name of the device node at `devicePath` ("/dev/…"): where a
// link there points (/dev/mapper/vg-root is dm-0), else its own name.
std::string kernelName(const std::string& devicePath, const LinuxDiskTool::Roots& roots) {
    // Cuts off the five characters of "/dev/"; callers must have checked that the path starts with
    // them, or substr may throw or cut a name in two.
    const std::string rest = devicePath.substr(5);
    const auto target = linkTarget(roots.dev + "/" + rest);
    return baseName(target ? *target : rest);
}

// The listed disk or partition that `name` is, or that a device-mapper or
// RAID device of that name sits on, followed down through sysfs.
std::optional<std::string> listedDeviceUnder(std::optional<std::string> name, const Inventory& inventory,
                                             const LinuxDiskTool::Roots& roots) {
    // A logical volume on a RAID may go dm-0, md0, sda1, one hop at a time. The limit of 8 ends
    // the search even if the links never reach a listed device. Where a device sits on several
    // others, only the first entry is followed.
    for (int hop = 0; name && hop < 8; ++hop) {
        if (findDevice(inventory, *name)) return name;
        const auto below = entriesOf(roots.sys + "/class/block/" + *name + "/slaves");
        // Nothing lies below, and the device itself isn't listed, so there is no answer; a loop
        // device without a file ends here, for example.
        if (below.empty()) return std::nullopt;
        name = below.front();
    }
    return std::nullopt;
}

// The device that holds `path`: its own block device when the kernel names
// one, else the source of the mount holding it; a device-mapper or RAID
// device is followed down to the partition under it.
std::optional<std::string> deviceHolding(const std::string& path, const Inventory& inventory,
                                         const LinuxDiskTool::Roots& roots) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    // For device number 8:1 the link is looked up at /sys/dev/block/8:1, and the last part of its
    // target is the kernel name.
    const std::string majMin = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    std::optional<std::string> name;
    // File systems such as btrfs and FUSE report a device number that belongs to no block device,
    // so there is no link and the mount table below has to name the source.
    if (const auto target = linkTarget(roots.sys + "/dev/block/" + majMin)) name = baseName(*target);
    if (!name) {
        for (const MountEntry& mount : inventory.mounts) {
            if (mount.device != status.st_dev || mount.source.rfind("/dev/", 0) != 0) continue;
            // The loop goes on after a match, so the last fitting mount in the table decides.
            name = kernelName(mount.source, roots);
        }
    }
    return listedDeviceUnder(std::move(name), inventory, roots);
}

DiskToolResult plistResult(Dictionary dictionary) { return {0, PlistValue(std::move(dictionary)).xml()}; }

DiskToolResult missing(const std::string& argument) { return {1, "Could not find disk: " + argument + "\n"}; }

}  // namespace

// Holds no state: the runner, the roots and the filter come in as arguments, so answer, write and
// verify all see the disks read in the same way.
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
    // Only the columns read below: the file system columns would have lsblk
    // statfs every mount on the machine, which for a FUSE volume waits on
    // its daemon and meanwhile keeps it from being unmounted. A partition's
    // start is read from sysfs: older lsblk versions have no column for it.
    request.launch.arguments = {"-J", "-b", "-o",
                                "NAME,TYPE,MAJ:MIN,MODEL,TRAN,PTTYPE,FSTYPE,LABEL,PARTUUID,PARTTYPE,SIZE,LOG-SEC,RO,RM,"
                                "HOTPLUG"};
    request.launch.environment = currentEnvironment();
    // Warnings on the error stream would otherwise land in the JSON and make it unreadable. Kept
    // apart, they also supply the reason when lsblk fails.
    request.mergeOutput = false;
    request.timeout = kListingTimeout;
    ProcessResult result;
    try {
        // A program that can't be started throws; one that starts and then fails is dealt with
        // below by its status. Both end as a Listing with a reason, so callers need no try block.
        result = runner.run(request, std::stop_token());
    } catch (const std::system_error& error) {
        return {std::nullopt, std::string("lsblk couldn’t be started: ") + error.what()};
    }
    if (result.end != ProcessEnd::exited || !result.status || !result.status->succeeded()) {
        const std::string reason = lastLine(result.errorOutput);
        return {std::nullopt, reason.empty() ? "lsblk couldn’t list the disks." : displayable(reason)};
    }
    // The last argument turns parse exceptions off: bad JSON yields a discarded value instead,
    // which the next test catches.
    Json document = Json::parse(result.output, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("blockdevices") ||
        !document["blockdevices"].is_array())
        return {std::nullopt, "lsblk printed a listing that couldn’t be read."};

    Inventory inventory;
    // Read before the disks, because fillFromMount needs the mounts. An unreadable table just
    // means that nothing counts as mounted.
    if (auto mounts = readSmallFile(roots.mountInfo); !mounts.empty()) inventory.mounts = MountTable::parseMountInfo(mounts);
    for (const Json& entry : document["blockdevices"]) {
        if (!entry.is_object()) continue;
        Device disk = deviceFrom(entry, roots);
        if (!plainName(disk.name)) continue;
        // Asked for loop devices only. An existing loop node with no file attached gives no value
        // and is dropped by the next test.
        const std::optional<std::string> backing =
            disk.type == "loop" ? backingFileName(disk.name, roots) : std::nullopt;
        // Other top-level types, such as optical drives ("rom"), are left out of the inventory.
        const bool whole = disk.type == "disk" || (disk.type == "loop" && disk.size > 0 && backing);
        // An empty filter admits every disk. It is asked before driveName and the fallbacks, so a
        // disk it turns down is never probed.
        if (!whole || (admit && !admit(disk.name))) continue;
        disk.parent = disk.name;
        // A disk image by its file's name, a drive by its maker and model.
        disk.shownName = backing ? backing : driveName(disk, roots);
        fillFromFallbacks(disk, roots, true);
        if (const auto children = entry.find("children"); children != entry.end() && children->is_array()) {
            for (const Json& child : *children) {
                // Only real partitions are kept. What lsblk shows right under a disk with another
                // type, such as an opened encrypted device or a RAID, is skipped.
                if (!child.is_object() || textField(child, "type") != "part") continue;
                Device partition = deviceFrom(child, roots);
                if (!plainName(partition.name)) continue;
                partition.parent = disk.name;
                fillFromFallbacks(partition, roots, false);
                // Comes after the fallbacks, as it only fills a type that lsblk, udev and the
                // probe all left open.
                fillFromMount(partition, inventory.mounts);
                disk.partitions.push_back(std::move(partition));
            }
        }
        fillFromMount(disk, inventory.mounts);
        inventory.disks.push_back(std::move(disk));
    }
    return {std::move(inventory), {}};
}

LinuxDiskTool::LinuxDiskTool(ProcessRunner& runner, Roots roots, Admission admit, std::shared_ptr<DriveSmart> smart,
                             LinuxDiskWriters writers)
    : m_runner(runner), m_roots(std::move(roots)), m_admit(std::move(admit)), m_smart(std::move(smart)),
      m_writers(std::move(writers)) {
    // What the caller passes in wins; these steps only fill what was left empty. That lets a test
    // supply its own roots, drives and writers.
    if (!m_smart) m_smart = std::make_shared<LinuxDriveSmart>(LinuxDriveRoots{m_roots.sys, m_roots.dev});
    if (m_roots.home.empty())
        if (const char* home = ::getenv("HOME")) m_roots.home = home;
    // The name becomes the folder under the media root where volumes are mounted. A user ID
    // without an account entry is used as a number, so the name is not left empty.
    if (m_roots.user.empty()) {
        const passwd* entry = ::getpwuid(::geteuid());
        m_roots.user = entry && entry->pw_name ? entry->pw_name : std::to_string(::geteuid());
    }
    if (!m_writers.tools) {
        auto rescanner = std::make_shared<PartxPartitionRescanner>(m_runner, Clock::system(), m_roots.sys, m_roots.dev);
        m_writers.tools = std::make_shared<ToolDiskWriter>(
            m_runner, *rescanner, Clock::system(),
            ToolDiskWriterRoots{m_roots.sys, m_roots.dev, "/proc/filesystems", m_roots.media});
        // ToolDiskWriter is handed the rescanner by reference, so the tool keeps it alive here;
        // without this it would be destroyed at the end of the block.
        m_owned = rescanner;
    }
    // The other methods still test this pointer before use, so they also work when there is no
    // such service.
    if (!m_writers.service) m_writers.service = DiskWriter::udisks();
}

std::string LinuxDiskTool::unavailable(const std::string& verb) { return verb + " isn’t available on Linux."; }

DiskToolResult LinuxDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& input) {
    // Only the last part of the path counts, so "/usr/sbin/diskutil" is answered here too and no
    // diskutil is ever started. Other programs are really run, with the input passed on.
    if (baseName(executable) != "diskutil") return ProcessDiskTool(m_runner).run(executable, arguments, input);
    // A new changing verb needs an entry here as well as a shape and a branch in write; without
    // the entry it reaches answer, which refuses it with status 1.
    static constexpr std::array<std::string_view, 10> kWriting{"eraseVolume", "addPartition", "eraseDisk", "rename",
                                                               "repairVolume", "mount",        "unmount",   "eject",
                                                               "unmountDisk", "mountDisk"};
    if (!arguments.empty() && std::find(kWriting.begin(), kWriting.end(), arguments.front()) != kWriting.end())
        return write(arguments);
    if (!arguments.empty() && arguments.front() == "verifyVolume") return verify(arguments);
    return answer(arguments);
}

DiskToolLaunch LinuxDiskTool::launchCommand(const std::string&, const std::vector<std::string>& arguments) {
    // The answers are made inside this process, so there is no command line to offer; the caller
    // gets the reason in its place.
    return {{}, unavailable(arguments.empty() ? "diskutil" : arguments.front())};
}

DiskToolResult LinuxDiskTool::answer(const std::vector<std::string>& arguments) const {
    std::vector<std::string> operands;
    // The option may stand anywhere and changes nothing, as the answers to list, info and apfs
    // list are property lists anyway.
    for (const std::string& argument : arguments)
        if (argument != "-plist") operands.push_back(argument);
    const std::string verb = operands.empty() ? "diskutil" : operands.front();

    // Answered without reading the disks: an empty list of containers, with status 0, lets callers
    // go on as on a machine that has none.
    if (verb == "apfs" && operands.size() == 2 && operands[1] == "list")
        return plistResult(Dictionary{{"Containers", PlistValue::Array{}}});
    const bool list = verb == "list" && operands.size() <= 2;
    const bool info = verb == "info" && operands.size() == 2;
    if (!list && !info) {
        // Names both words for apfs, so "apfs resizeContainer" is refused under its full name.
        const std::string named = verb == "apfs" && operands.size() > 1 ? "apfs " + operands[1] : verb;
        return {1, unavailable(named) + "\n"};
    }

    const Listing listing = LinuxDiskToolInventoryReader::read(m_runner, m_roots, m_admit);
    if (!listing.inventory) return {1, listing.failure + "\n"};
    const Inventory& inventory = *listing.inventory;

    if (info) {
        // Takes three forms. A path under /dev/ is resolved through links and device-mapper or
        // RAID layers, any other absolute path means the device holding that file, and a bare name
        // must be a listed one exactly.
        const std::string& argument = operands[1];
        std::optional<std::string> name;
        if (argument.rfind("/dev/", 0) == 0)
            name = listedDeviceUnder(kernelName(argument, m_roots), inventory, m_roots);
        else if (!argument.empty() && argument.front() == '/') name = deviceHolding(argument, inventory, m_roots);
        else name = argument;
        const auto found = name ? findDevice(inventory, *name) : std::nullopt;
        if (!found) return missing(argument);
        const auto [disk, partition] = *found;
        if (partition) {
            Dictionary details = partitionInfo(*partition, *disk, inventory);
            addUsedSpace(details, *partition, inventory, m_roots);
            return plistResult(std::move(details));
        }
        Dictionary whole = wholeDiskInfo(*disk, inventory);
        // A partitioned disk has no usage of its own; that is told for its partitions one by one.
        if (holdsWholeDiskFileSystem(*disk)) addUsedSpace(whole, *disk, inventory, m_roots);
        // Only a SATA drive gives a verdict; NVMe drives have no self-check one.
        if (busProtocol(*disk) == "SATA")
            if (auto verdict = m_smart->returnStatus(disk->name)) whole["SMARTStatus"] = *verdict;
        return plistResult(std::move(whole));
    }

    const bool physical = operands.size() == 2 && operands[1] == "physical";
    // The word "physical" is a filter and can't be used as a device name; any other operand picks
    // one device.
    const std::optional<std::string> only =
        operands.size() == 2 && !physical ? std::optional(operands[1]) : std::nullopt;
    // Checked here so that the lookup inside the loop is sure to find something and can be
    // dereferenced without a test.
    if (only && !findDevice(inventory, *only)) return missing(*only);
    PlistValue::Array entries, all, wholes;
    for (const Device& disk : inventory.disks) {
        // The type alone isn't enough, as zram and network block devices are listed as "disk" too.
        if (physical && (disk.type != "disk" || isVirtualName(disk.name))) continue;
        if (only) {
            const auto found = findDevice(inventory, *only);
            // Naming a partition lists the whole disk it is on, with all its partitions.
            if (found->first != &disk) continue;
        }
        Dictionary entry;
        entry["DeviceIdentifier"] = disk.name;
        entry["Size"] = disk.size;
        entry["Content"] = tableContent(disk);
        PlistValue::Array partitions;
        // The order is kept: a whole disk goes into AllDisks right before its own partitions.
        all.push_back(disk.name);
        wholes.push_back(disk.name);
        for (const Device& partition : disk.partitions) {
            Dictionary part;
            part["DeviceIdentifier"] = partition.name;
            part["Size"] = partition.size;
            part["Content"] = partitionContent(partition);
            if (partition.label) part["VolumeName"] = displayable(*partition.label);
            // What a partition is found again by after its number changed.
            if (partition.partuuid) part["DiskUUID"] = upper(displayable(*partition.partuuid));
            if (auto mount = mountPointOf(partition, inventory.mounts); !mount.empty()) part["MountPoint"] = mount;
            partitions.push_back(std::move(part));
            all.push_back(partition.name);
        }
        // A disk with an empty partition table gets an empty array, while one with no table gets
        // no key, so a reader can tell the two apart.
        if (disk.pttype || !partitions.empty()) entry["Partitions"] = std::move(partitions);
        entries.push_back(std::move(entry));
    }
    return plistResult(Dictionary{
        {"AllDisksAndPartitions", std::move(entries)}, {"AllDisks", std::move(all)}, {"WholeDisks", std::move(wholes)}});
}

namespace {

// 1048576 bytes, the unit that new partitions are aligned to.
constexpr std::int64_t kMiB = 1 << 20;
// The same GUID as in partitionContent, so a partition made with it is listed as "Microsoft Basic
// Data" afterwards.
constexpr const char* kBasicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
constexpr const char* kEFISystem = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";

DiskToolResult failed(std::string sentence) { return {1, std::move(sentence) + "\n"}; }
// The writer's own status may be any number; callers of this tool see just 0 or 1, with the
// writer's words as output.
DiskToolResult wrote(const DiskWriteResult& result) { return {result.status == 0 ? 0 : 1, result.output}; }
DiskToolResult finished(const std::string& verb, const std::string& id) { return {0, "Finished " + verb + " on " + id + "\n"}; }

// A file system as people call it; a kind nobody knows by name as "these".
std::string fileSystemTitle(const std::string& type) {
    static constexpr std::array<Names, 5> kTitles{{{"exfat", "exFAT"},
                                                   {"vfat", "FAT32"},
                                                   {"ntfs", "NTFS"},
                                                   {"hfsplus", "Mac OS Extended"},
                                                   {"apfs", "APFS"}}};
    // Fits the sentences it is put into: an unknown type reads "Renaming these volumes isn’t
    // available on Linux."
    if (type.empty()) return "these";
    const std::string_view* title = lookUp(kTitles, type);
    return title ? std::string(*title) : displayable(type);
}

// "ExFAT" and "MS-DOS FAT32" as file-system types; nothing for the others.
std::optional<std::string> fileSystemOf(const std::string& personality) {
    // The names must be spelled exactly so. No value also serves as the test for "can't be made
    // here" in write.
    if (personality == "ExFAT") return "exfat";
    if (personality == "MS-DOS FAT32") return "vfat";
    return std::nullopt;
}

std::string typeFor(const Device& disk, const std::string& fileSystem) {
    // An MBR table takes a short type code and tells FAT32 from the rest; on a GUID table both
    // file systems share one type.
    if (disk.pttype == "dos") return fileSystem == "vfat" ? "c" : "7";
    return kBasicData;
}

// Matches as firstMountOf does, but returns every mount, in the order of the mount table. The
// paths are left as raw bytes, because they are handed back for unmounting and compared with what
// the caller typed.
std::vector<std::string> mountsOf(const Device& device, const std::vector<MountEntry>& mounts) {
    unsigned major = 0, minor = 0;
    const bool numbered = std::sscanf(device.majMin.c_str(), "%u:%u", &major, &minor) == 2;
    const std::string path = "/dev/" + device.name;
    std::vector<std::string> points;
    for (const MountEntry& mount : mounts)
        if ((numbered && mount.device == makedev(major, minor)) || mount.source == path)
            points.push_back(mount.mountPoint);
    return points;
}

std::optional<int> partitionNumber(const std::string& sys, const std::string& name) {
    // Asks the kernel rather than reading the digits off the name, which differ in form: partition
    // 2 is "sda2" on one drive and "nvme0n1p2" on another. A whole disk has no such file and gives
    // no value.
    const std::string text = trimmed(readSmallFile(sys + "/class/block/" + name + "/partition"));
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
    return std::stoi(text);
}

// Where partitions may end on `disk`: before the backup GUID table (a
// header and 16 KiB of entries) or at the end of an MBR disk.
std::int64_t usableEnd(bool mbr, std::int64_t size, std::int64_t sector) {
    if (mbr) return size;
    // With 512-byte sectors the entries take 32 sectors and the header one, so 33 * 512 = 16896
    // bytes are kept free. With 4096-byte sectors it is 4 + 1 sectors, or 20480 bytes.
    return size - (1 + (16384 + sector - 1) / sector) * sector;
}

// A value already on a multiple stays as it is: with a unit of 1 MiB, 1048576 is kept and 1048577
// becomes 2097152. Meant for values from 0 up.
std::int64_t roundUp(std::int64_t value, std::int64_t unit) { return (value + unit - 1) / unit * unit; }

// "<bytes>B", or "0" for all the room there is.
std::optional<std::int64_t> sizeArgument(const std::string& text) {
    // "1048576B" and "1048576" both give 1048576. A lone "B", a sign or more than 18 digits gives
    // no value; the last rule keeps stoll from throwing.
    std::string digits = text;
    if (!digits.empty() && digits.back() == 'B') digits.pop_back();
    if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
    return std::stoll(digits);
}

std::string withoutDevPrefix(const std::string& id) {
    // The longer prefix must be tried first, or "/dev/rsdb1" would keep its "r". Links are not
    // followed here, unlike in kernelName.
    if (id.rfind("/dev/r", 0) == 0) return id.substr(6);
    if (id.rfind("/dev/", 0) == 0) return id.substr(5);
    return id;
}

}  // namespace

std::string LinuxDiskTool::mountFolderName(const std::string& label, const std::string& fallback,
                                           const std::function<bool(const std::string&)>& taken) {
    std::string name = label.empty() ? fallback : label;
    // A slash would make the label a path with more than one folder, so it and the control
    // characters become "_": "A/B" is mounted as "A_B".
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    // Keeps the folder from being hidden, and also keeps the labels "." and ".." from naming an
    // existing folder: ".." becomes "_.".
    if (!name.empty() && name.front() == '.') name.front() = '_';
    if (name.empty()) name = "_";
    if (!taken(name)) return name;
    // Counts up from 1 until a name is free: with "USB" and "USB 1" taken, the result is "USB 2".
    // It ends only because `taken` says no at some point.
    for (int n = 1;; ++n)
        if (std::string numbered = name + " " + std::to_string(n); !taken(numbered)) return numbered;
}

DiskToolResult LinuxDiskTool::write(const std::vector<std::string>& operands) {
    // run calls this with at least one argument, which front() relies on.
    const std::string& verb = operands.front();
    auto need = [&](std::size_t count) { return operands.size() == count; };
    // The counts include the verb. The orders are: eraseVolume format, name, device; addPartition
    // device, format, name, size; eraseDisk format, name, "GPT", device; rename device, name.
    // Later code indexes the operands without further checks, so a new shape must be added here
    // first.
    const bool shaped = (verb == "eraseVolume" && need(4)) || (verb == "addPartition" && need(5)) ||
                        (verb == "eraseDisk" && need(5)) || (verb == "rename" && need(3)) ||
                        ((verb == "repairVolume" || verb == "mount" || verb == "unmount" || verb == "eject" ||
                          verb == "unmountDisk" || verb == "mountDisk") &&
                         need(2));
    if (!shaped) return failed("diskutil " + verb + ": the arguments aren’t valid.");
    // A disk being resized keeps all its volumes unmounted.
    if ((verb == "mount" || verb == "mountDisk") && MountBlocking::isBlocked(withoutDevPrefix(operands[1])))
        return failed("Volume on " + operands[1] + " failed to mount: This disk is being resized");
    // Only exFAT and FAT32 volumes are made here; the Mac's formats need a Mac.
    const std::string personality = verb == "eraseVolume" || verb == "eraseDisk" ? operands[1]
                                    : verb == "addPartition"                     ? operands[2]
                                                                                 : "ExFAT";
    // Verbs that make no file system were given "ExFAT" above just to pass this test. "free" is no
    // format: it makes eraseVolume delete the partition.
    bool supported = fileSystemOf(personality) || (verb == "eraseVolume" && personality == "free");
    if (verb == "eraseDisk" && operands[3] != "GPT") supported = false;
    if (!supported) return failed(unavailable(verb));

    // Read only after the arguments have passed, so a malformed or blocked command is turned down
    // without running lsblk.
    const Listing listing = LinuxDiskToolInventoryReader::read(m_runner, m_roots, m_admit);
    if (!listing.inventory) return failed(listing.failure);
    const Inventory& inventory = *listing.inventory;

    // The device an identifier or (rename only) a mount point names.
    std::string id = operands[verb == "eraseVolume" ? 3 : verb == "addPartition" ? 1 : verb == "eraseDisk" ? 4 : 1];
    // A path outside /dev/ is taken as a mount point and must equal one in the mount table
    // exactly. Only partitions are searched.
    if (verb == "rename" && !id.empty() && id.front() == '/' && id.rfind("/dev/", 0) != 0) {
        std::optional<std::string> owner;
        for (const Device& disk : inventory.disks)
            for (const Device& partition : disk.partitions)
                for (const std::string& point : mountsOf(partition, inventory.mounts))
                    if (point == id) owner = partition.name;
        if (!owner) return missing(id);
        id = *owner;
    }
    id = withoutDevPrefix(id);
    const auto found = findDevice(inventory, id);
    if (!found) return missing(id);
    // References into `listing`, which therefore has to live until the end of this function. They
    // describe the disk as it was before any change made below.
    const Device& disk = *found->first;
    const Device* partition = found->second;
    // Asked about the whole disk even when a partition is named, and for each verb that gets this
    // far, mounting included. It comes before the first unmount, so a refusal leaves things as
    // they were.
    if (const auto refusal = DiskWriteGuard({m_roots.sys, m_roots.dev, m_roots.mountInfo, m_roots.swaps, m_roots.home})
                                 .refusal(disk.name))
        return failed(*refusal);
    // Refused before anything is unmounted: a read-only device, or a file
    // system no tool here renames or repairs.
    const bool changesContent = verb == "eraseVolume" || verb == "rename" || verb == "repairVolume";
    const bool changesTable = verb == "eraseVolume" || verb == "addPartition" || verb == "eraseDisk";
    // Mounting, unmounting and ejecting are not held back by this, as they don't need to write to
    // the device.
    if ((changesTable || changesContent) && disk.ro) return failed(disk.name + " is read-only, so nothing was changed.");
    if (changesContent && partition && partition->ro)
        return failed(partition->name + " is read-only, so nothing was changed.");
    if ((verb == "rename" || verb == "repairVolume") && partition) {
        const std::string type = partition->fstype.value_or("");
        if (type != "exfat" && type != "vfat")
            return failed((verb == "rename" ? "Renaming " : "First Aid on ") + fileSystemTitle(type) +
                          " volumes isn’t available on Linux.");
    }

    // Three cases follow. If the process may read and write the disk node, the command-line tools
    // write to it; if it also runs as root, they mount as well, otherwise mounting goes to the
    // service. Without that access the service does both. With no service at all the tools are
    // used throughout.
    const bool direct = isAccessible(m_roots.dev + "/" + disk.name, {.read = true, .write = true});
    DiskWriter& writer = direct || !m_writers.service ? *m_writers.tools : *m_writers.service;
    // Writing the device is not mounting: only root mounts with mount(8).
    DiskWriter& mounter = direct && ::geteuid() != 0 && m_writers.service ? *m_writers.service : writer;

    auto unmountAll = [&](const Device& device) -> std::optional<DiskToolResult> {
        // Goes through the mounts from last to first, since a later mount may lie inside or on top
        // of an earlier one. Stops at the first failure and returns it; mounts already undone stay
        // undone. No value means success.
        std::vector<std::string> points = mountsOf(device, inventory.mounts);
        for (auto point = points.rbegin(); point != points.rend(); ++point)
            if (DiskWriteResult result = mounter.unmount(device.name, *point); result.status != 0) return wrote(result);
        return std::nullopt;
    };
    const std::string userFolder = m_roots.media + "/" + m_roots.user;
    auto mountAt = [&](const std::string& name, const std::string& fileSystem, const std::string& label) {
        // The folder is named after the label, or after the device when the label is empty, and
        // gets a number if something of that name already exists in the user's folder.
        const std::string folder = userFolder + "/" + mountFolderName(label, name, [&](const std::string& candidate) {
                                       return ::access((userFolder + "/" + candidate).c_str(), F_OK) == 0;
                                   });
        return mounter.mount(name, fileSystem, folder);
    };
    auto needPartition = [&]() -> std::optional<DiskToolResult> {
        if (!partition) return failed(id + " is a whole disk; diskutil " + verb + " needs a partition here.");
        return std::nullopt;
    };

    if (verb == "eraseVolume") {
        if (auto refused = needPartition()) return *refused;
        // Looked up before the volume is unmounted, so a partition the kernel doesn't number is
        // refused with nothing changed.
        const auto number = partitionNumber(m_roots.sys, partition->name);
        if (!number) return missing(id);
        const bool freeing = operands[1] == "free";
        // Has no value when freeing, and that branch returns before the value is used.
        const auto fileSystem = fileSystemOf(operands[1]);
        if (auto refused = unmountAll(*partition)) return *refused;
        if (freeing) {
            if (DiskWriteResult result = writer.deletePartition(disk.name, partition->name, *number); result.status != 0)
                return wrote(result);
            return finished(verb, id);
        }
        // Formatting comes before the type in the partition table, so if formatting fails the
        // entry still has its old type.
        if (DiskWriteResult result = writer.format(partition->name, *fileSystem, operands[2]); result.status != 0)
            return wrote(result);
        if (DiskWriteResult result = writer.setType(disk.name, partition->name, *number, typeFor(disk, *fileSystem));
            result.status != 0)
            return wrote(result);
        mountAt(partition->name, *fileSystem, operands[2]);  // a volume the kernel can't mount stays erased
        return finished(verb, id);
    }

    if (verb == "addPartition") {
        if (auto refused = needPartition()) return *refused;
        const auto fileSystem = fileSystemOf(operands[2]);
        const auto size = sizeArgument(operands[4]);
        if (!size) return failed("The size “" + operands[4] + "” isn’t a number of bytes.");
        if (!partition->start) return missing(id);
        // The start counts 512-byte units and the size is in bytes. A partition at 2048 of 1 GiB
        // ends at 1048576 + 1073741824 = 1074790400, which is 1025 MiB, so the new one can start
        // right there.
        const std::int64_t afterEnd = *partition->start * 512 + partition->size;
        const std::int64_t start = roundUp(afterEnd, kMiB);
        std::int64_t limit = usableEnd(disk.pttype == "dos", disk.size, disk.logicalSector);
        // The room ends at the nearest partition that starts behind this one, or at the usable end
        // of the disk if there is none. The table's order doesn't matter, as the smallest start
        // wins.
        for (const Device& other : disk.partitions)
            if (other.start && *other.start * 512 >= afterEnd) limit = std::min(limit, *other.start * 512);
        const std::int64_t sector = disk.logicalSector;
        // Rounding the start up can move it past a small gap, so at least one whole sector must
        // still fit.
        if (start + sector > limit) return failed("There’s no room after " + id + " on " + disk.name + ".");
        std::int64_t bytes = *size == 0 ? limit - start : *size;
        if (start + bytes > limit)
            return failed("A partition of " + std::to_string(*size) + " bytes doesn’t fit after " + id + " on " +
                          disk.name + ".");
        // Cut down to whole sectors: 1000000 bytes on 512-byte sectors become 999936. A request
        // below one sector becomes 0 and is refused next.
        bytes -= bytes % sector;
        if (bytes <= 0) return failed("A partition of " + std::to_string(*size) + " bytes is too small.");
        DiskWriteResult created =
            writer.createPartition(disk.name, start, bytes, typeFor(disk, *fileSystem), *fileSystem, operands[3]);
        if (created.status != 0) return wrote(created);
        // The writer tells which name the new partition got; it can't be worked out beforehand. A
        // failed mount doesn't undo the partition or change the answer.
        mountAt(created.created, *fileSystem, operands[3]);
        return finished(verb, created.created);
    }

    if (verb == "eraseDisk") {
        if (partition) return failed(id + " is a partition; diskutil eraseDisk needs a whole disk.");
        const auto fileSystem = fileSystemOf(operands[1]);
        constexpr std::int64_t kEFIBytes = 200 * kMiB;
        // The first MiB is left for the partition table and alignment, and the EFI partition takes
        // 200 MiB, so the volume starts at 201 MiB.
        const std::int64_t restStart = kMiB + kEFIBytes;
        const std::int64_t end = usableEnd(false, disk.size, disk.logicalSector);
        // Rounded down to whole MiB: on a 16 GiB disk the backup table takes a little of the last
        // MiB, so 16384 - 201 leaves 16182 and not 16183 MiB.
        const std::int64_t restBytes = (end - restStart) / kMiB * kMiB;
        if (restBytes < kMiB) return failed(disk.name + " is too small for an EFI partition and a volume.");
        // The size is checked first and all partitions are unmounted next, because from
        // createTable on the old contents are given up.
        for (const Device& each : disk.partitions)
            if (auto refused = unmountAll(each)) return *refused;
        if (DiskWriteResult result = writer.createTable(disk.name); result.status != 0) return wrote(result);
        // The EFI partition is made first so that it becomes the first one on the disk. If a step
        // fails, its message is returned and the steps before it are not undone.
        if (DiskWriteResult result = writer.createPartition(disk.name, kMiB, kEFIBytes, kEFISystem, "vfat", "EFI");
            result.status != 0)
            return wrote(result);
        DiskWriteResult rest = writer.createPartition(disk.name, restStart, restBytes, kBasicData, *fileSystem, operands[2]);
        if (rest.status != 0) return wrote(rest);
        mountAt(rest.created, *fileSystem, operands[2]);
        return finished(verb, disk.name);
    }

    if (verb == "eject") {
        if (partition) return failed(id + " is a partition; diskutil eject needs a whole disk.");
        // Any volume that can't be unmounted stops the eject here, before the device is detached
        // or powered down.
        for (const Device& each : disk.partitions)
            if (auto refused = unmountAll(each)) return *refused;
        ::sync();
        // A loop device has no drive to power down; it is released from its file, and here the
        // result does count.
        if (disk.type == "loop") return wrote(writer.detachLoop(disk.name));
        // The disk is safe to unplug even when the drive can't be powered down.
        if (m_writers.service) m_writers.service->powerOff(disk.name);
        return finished(verb, disk.name);
    }

    if (verb == "unmountDisk") {
        // Stops at the first volume that won't unmount and gives a general sentence in place of
        // the writer's words, unlike "unmount" on a whole disk.
        for (const Device& each : disk.partitions)
            if (unmountAll(each))
                return failed("Unmount of " + disk.name + " failed: at least one volume could not be unmounted");
        return {0, "Unmount of all volumes on " + disk.name + " was successful\n"};
    }

    if (verb == "mountDisk") {
        std::string failures;
        for (const Device& each : disk.partitions) {
            // Partitions without a known file system or mounted already are passed over, so a disk
            // with nothing to mount is a success.
            if (!each.fstype || !mountsOf(each, inventory.mounts).empty()) continue;
            // One failure doesn't keep the other volumes from being mounted; the messages are
            // collected, and any of them makes the whole command fail.
            if (DiskWriteResult result = mountAt(each.name, *each.fstype, each.label.value_or("")); result.status != 0)
                failures += result.output;
        }
        if (!failures.empty()) return {1, failures};
        return {0, "Volume(s) mounted successfully\n"};
    }

    if (verb == "unmount") {
        // A whole disk is accepted too and means all its partitions.
        if (!partition) {
            for (const Device& each : disk.partitions)
                if (auto refused = unmountAll(each)) return *refused;
        } else if (auto refused = unmountAll(*partition)) {
            return *refused;
        }
        return finished(verb, id);
    }

    // mount, rename, repairVolume: a volume with a file system.
    if (auto refused = needPartition()) return *refused;
    const std::string fileSystem = partition->fstype.value_or("");
    // Taken from the listing read at the start, so it still tells after the unmount below whether
    // the volume has to be mounted again.
    const bool mounted = !mountsOf(*partition, inventory.mounts).empty();
    if (verb == "mount") {
        // A volume that is mounted already counts as success and isn't mounted a second time.
        if (mounted) return finished(verb, id);
        if (fileSystem.empty()) return failed(id + " has no file system to mount.");
        DiskWriteResult result = mountAt(partition->name, fileSystem, partition->label.value_or(""));
        return result.status == 0 ? finished(verb, id) : wrote(result);
    }
    // The label and the file system are changed on the device itself, so no mount may be using it;
    // if one mount stays, nothing is changed.
    if (auto refused = unmountAll(*partition)) return *refused;
    // For a repair this is the old label. It is needed after the change as well, to name the
    // folder the volume is mounted at again, so a renamed volume moves to a folder of its new
    // name.
    const std::string label = verb == "rename" ? operands[2] : partition->label.value_or("");
    DiskWriteResult changed =
        verb == "rename" ? writer.setLabel(partition->name, fileSystem, label) : writer.repair(partition->name, fileSystem);
    // Mounted again as it was, also when the change failed.
    if (mounted) mountAt(partition->name, fileSystem, changed.status == 0 ? label : partition->label.value_or(""));
    // The answer tells how the change itself went; the result of mounting again isn't part of it.
    return changed.status == 0 ? finished(verb, id) : wrote(changed);
}

DiskToolResult LinuxDiskTool::verify(const std::vector<std::string>& arguments) const {
    if (arguments.size() != 2) return failed("diskutil verifyVolume: the arguments aren’t valid.");
    const Listing listing = LinuxDiskToolInventoryReader::read(m_runner, m_roots, m_admit);
    if (!listing.inventory) return failed(listing.failure);
    // Accepts "sdb1" as well as "/dev/sdb1"; a mount point isn't looked up here.
    const std::string id = withoutDevPrefix(arguments[1]);
    const auto found = findDevice(*listing.inventory, id);
    // A whole disk gets the same answer as an unknown name, since only partitions are checked.
    if (!found || !found->second) return missing(arguments[1]);
    // An unknown type becomes "", which matches neither checker and ends in the refusal below.
    const std::string fileSystem = found->second->fstype.value_or("");
    const std::string device = m_roots.dev + "/" + found->second->name;
    // Checked only, never changed (-n); the checker's status and words are the answer.
    if (fileSystem == "exfat") return DiskTools::run(m_runner, {"fsck.exfat", "-n", device});
    if (fileSystem == "vfat") return DiskTools::run(m_runner, {"fsck.vfat", "-n", device});
    return failed(id + " has no exFAT or FAT32 volume to verify.");
}

DiskTool& DiskTool::system() {
    // Made at the first call and then shared by the whole process; the language makes sure that
    // two threads calling at once still get one object.
    static LinuxDiskTool tool(ProcessRunner::system());
    return tool;
}

}  // namespace dravik
