/*
 * Reads a drive's SMART pages and its identity from Linux. A disk name is first checked and
 * resolved to its sysfs folder, and the folders above that one tell which bus the disk hangs on
 * and so which command set it may be asked with. The page reads then open the disk's node through
 * DriveDeviceCalls, send an NVMe admin command or an ATA command wrapped in SCSI, and hand the
 * caller its pages only when everything succeeded. The registry part sends no command: it gathers
 * model, serial, link speed and the like from sysfs, with udev's record as the fallback.
 */
#include "platform/linux/LinuxDriveSmart.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

namespace dravik {
namespace {

// These go into the feature register of the ATA SMART command and choose which operation it
// performs.
constexpr std::uint8_t kSmartReadData = 0xD0;
constexpr std::uint8_t kSmartReadThresholds = 0xD1;
constexpr std::uint8_t kSmartReturnStatus = 0xDA;

// Sysfs attributes are small; nothing larger is read.
std::optional<std::string> readAttribute(const std::string& path, std::size_t limit = 4096) {
    // A file that can't be opened gives nothing, but one that opens and yields no bytes gives an
    // empty string. registry() relies on the difference to test whether an attribute exists.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(limit, '\0');
    // A file shorter than the limit ends this read in a failed state, which is expected; gcount()
    // tells how much arrived.
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string trimmed(std::string text) {
    // NUL counts as blank so that padding in fixed-width fields goes too. The parameter is
    // unsigned because isspace is undefined for negative values.
    auto blank = [](unsigned char c) { return std::isspace(c) != 0 || c == '\0'; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(static_cast<unsigned char>(text[first]))) ++first;
    return text.substr(first);
}

// An attribute's text without surrounding white space; nothing when it is
// missing or empty.
std::optional<std::string> textAttribute(const std::string& path) {
    auto text = readAttribute(path);
    if (!text) return std::nullopt;
    std::string value = trimmed(std::move(*text));
    if (value.empty()) return std::nullopt;
    return value;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> resolved(const std::string& path) {
    // Following the links matters: a disk's entry in class/block is a link into the device tree,
    // and only the real path has the hardware's folders as its parents.
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// The bus or class a sysfs device folder belongs to: its "subsystem" link's
// name. libata's ports ("ata1") have none and count as "ata".
std::string subsystemOf(const std::string& level) {
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length. A target
    // such as "../../../bus/pci" yields "pci"; a missing link returns -1 and falls through to the
    // name test.
    const ssize_t length = ::readlink((level + "/subsystem").c_str(), buffer, sizeof buffer);
    if (length > 0) return baseName(std::string(buffer, static_cast<std::size_t>(length)));
    const std::string name = baseName(level);
    // At least one digit must follow, so "ata1" passes while "ata" and "ata_port" do not.
    if (name.size() > 3 && name.rfind("ata", 0) == 0 &&
        std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return "ata";
    return {};
}

bool directoryExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

using UdevProperties = std::map<std::string, std::string, std::less<>>;

// The "E:KEY=value" lines of udev's record of block device `numbers`
// ("253:0"); none without udev or a record.
UdevProperties udevProperties(const std::string& root, const std::optional<std::string>& numbers) {
    UdevProperties properties;
    if (!numbers) return properties;
    const auto colon = numbers->find(':');
    const auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    // The numbers become part of a file name below, so anything but digits, a colon and digits is
    // turned away.
    if (colon == std::string::npos || !digits(std::string_view(*numbers).substr(0, colon)) ||
        !digits(std::string_view(*numbers).substr(colon + 1)))
        return properties;
    const auto record = readAttribute(root + "/data/b" + *numbers, 64 * 1024);
    if (!record) return properties;
    std::istringstream lines(*record);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        // The first "=" splits the line, so a value may itself contain one. In "E:ID_MODEL=X" it
        // stands at 10, and the key is the 8 characters from 2. Should a key repeat, emplace keeps
        // the first value.
        if (line.rfind("E:", 0) == 0 && equals != std::string::npos)
            properties.emplace(line.substr(2, equals - 2), line.substr(equals + 1));
    }
    return properties;
}

// `encoded` ("\x20" for each blank, as udev writes ID_MODEL_ENC) decoded,
// else `plain` with its underscores as blanks; trimmed, nothing when empty.
std::optional<std::string> udevText(const UdevProperties& properties, std::string_view encoded,
                                    std::string_view plain) {
    std::string text;
    // Once the encoded key exists it decides alone: if its value turns out blank, the plain key is
    // not tried.
    if (const auto it = properties.find(encoded); it != properties.end()) {
        const std::string& value = it->second;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The bound makes sure both hex digits are there; an incomplete or malformed escape is
            // copied as it stands.
            if (value.compare(i, 2, "\\x") == 0 && i + 3 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 2])) &&
                std::isxdigit(static_cast<unsigned char>(value[i + 3]))) {
                text += static_cast<char>(std::stoi(value.substr(i + 2, 2), nullptr, 16));
                // Skips "x20" of "\x20", and the loop's own step then moves past the backslash.
                i += 3;
            } else {
                text += value[i];
            }
        }
    } else if (const auto it = properties.find(plain); !plain.empty() && it != properties.end()) {
        text = it->second;
        std::replace(text.begin(), text.end(), '_', ' ');
    }
    text = trimmed(std::move(text));
    if (text.empty()) return std::nullopt;
    return text;
}

bool isNVMeController(const std::string& subsystem) { return subsystem == "nvme" || subsystem == "nvme-subsystem"; }

// The unit serial number page (VPD 80h): a 4-byte header whose bytes 2-3
// give the length, then the serial in ASCII.
std::optional<std::string> serialOfPage(const std::string& path) {
    // Room for the header and 256 bytes of serial; byte 1 must repeat the page code 80h.
    const auto page = readAttribute(path, 256 + 4);
    if (!page || page->size() < 4 || static_cast<std::uint8_t>((*page)[1]) != 0x80) return std::nullopt;
    const std::size_t length = (static_cast<std::size_t>(static_cast<std::uint8_t>((*page)[2])) << 8) |
                               static_cast<std::uint8_t>((*page)[3]);
    // The stated length is big-endian, so bytes 00 14 mean 20 characters. It is capped by what was
    // actually read, as the page may claim more than it delivers.
    std::string serial = trimmed(page->substr(4, std::min(length, page->size() - 4)));
    if (serial.empty()) return std::nullopt;
    return serial;
}

// USB speeds in Mb/s as sysfs writes them, to the registry's numbers.
std::int64_t usbSpeedNumber(const std::string& text) {
    static const std::map<std::string, std::int64_t, std::less<>> kSpeeds{
        {"1.5", 0}, {"12", 1}, {"480", 2}, {"5000", 3}, {"10000", 4}, {"20000", 5}, {"40000", 6}};
    // The text must match exactly: "480" gives 2, and a speed the table lacks gives 7.
    const auto it = kSpeeds.find(text);
    return it == kSpeeds.end() ? 7 : it->second;
}

// "16.0 GT/s PCIe" (or "16 GT/s") to the PCI Express generation; nothing
// for "Unknown" and speeds no generation has.
std::optional<std::int64_t> pcieGeneration(const std::string& text) {
    static const std::map<std::string, std::int64_t, std::less<>> kGenerations{
        {"2.5", 1}, {"5", 2}, {"5.0", 2}, {"8", 3}, {"8.0", 3}, {"16", 4}, {"16.0", 4},
        {"32", 5},  {"32.0", 5}, {"64", 6}, {"64.0", 6}};
    // Without a blank, find returns npos and the whole text is taken. "16.0 GT/s PCIe" is looked
    // up as "16.0" and gives 4.
    const std::string number = text.substr(0, text.find(' '));
    const auto it = kGenerations.find(number);
    if (it == kGenerations.end()) return std::nullopt;
    return it->second;
}

std::int64_t pcieWidth(const std::optional<std::string>& text) {
    // At most two digits get through, so the conversion below cannot throw. Missing or odd text
    // counts as width 0.
    if (!text || text->empty() || text->size() > 2 ||
        !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return 0;
    const std::int64_t width = std::stoll(*text);
    // The width has to fit six bits, since registry() packs it above the generation; 64 to 99
    // become 0.
    return width <= 0x3F ? width : 0;
}

// Takes a positive errno value, so callers negate what DriveDeviceCalls returned. A node that
// doesn't know the request (ENOTTY) counts as no access, while other errors such as EIO count as a
// refusal.
int codeOfFailure(int error) {
    return error == EACCES || error == EPERM || error == ENOTTY ? DriveSmart::noAccess : DriveSmart::refused;
}

// An open device descriptor, closed through the calls it came from.
class OpenDevice {
public:
    // A failed open leaves a negative error number in m_fd, so fd() must be checked before use.
    // Copying is ruled out because two copies would close one descriptor twice.
    OpenDevice(DriveDeviceCalls& calls, const std::string& path) : m_calls(calls), m_fd(calls.open(path)) {}
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;
    ~OpenDevice() {
        if (m_fd >= 0) m_calls.close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    DriveDeviceCalls& m_calls;
    int m_fd;
};

// ATA PASS-THROUGH(16) of a SMART command (B0h) with `feature`: PIO data-in
// of one block, or non-data with CK_COND so that the registers come back.
std::array<std::uint8_t, 16> smartCommand(std::uint8_t feature, bool readsData) {
    const std::uint8_t protocol = readsData ? 0x08 : 0x06;  // PIO data-in (4) or non-data (3), shifted
    const std::uint8_t flags = readsData ? 0x0E : 0x20;      // T_DIR, BYT_BLOK, length in the count / CK_COND
    const std::uint8_t count = readsData ? 0x01 : 0x00;
    // 4Fh and C2h in the LBA mid and high registers are the signature a drive demands before it
    // accepts B0h as SMART. For the return-status operation the drive answers in these same two
    // registers, which returnStatusFromSense() reads.
    return {0x85, protocol, flags, 0x00, feature, 0x00, count, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
}

// An SG_IO request of `command`, sense data into `sense`, without data.
sg_io_hdr_t passThrough(std::array<std::uint8_t, 16>& command, std::array<std::uint8_t, 32>& sense) {
    // The header keeps pointers into the caller's two arrays, so both must live until the ioctl
    // has returned. The caller sets the transfer direction, and the buffer if there is one.
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(command.size());
    header.mx_sb_len = static_cast<unsigned char>(sense.size());
    header.cmdp = command.data();
    header.sbp = sense.data();
    header.timeout = LinuxDriveSmart::kTimeoutMilliseconds;
    return header;
}

class SystemDriveDeviceCalls final : public DriveDeviceCalls {
public:
    int open(const std::string& path) override {
        // O_NONBLOCK keeps the open from waiting on a drive that isn't ready, and O_NOFOLLOW
        // refuses a symbolic link in place of the node.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return -errno;
        struct stat status {};
        // Checked on the open descriptor rather than the path, so the answer concerns the very
        // thing that was opened.
        if (::fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode)) {
            ::close(fd);
            return -ENOTBLK;
        }
        return fd;
    }
    int ioctl(int fd, unsigned long request, void* argument) override {
        // Positive results pass through unchanged, because the NVMe request reports the command's
        // own status that way.
        const int result = ::ioctl(fd, request, argument);
        return result < 0 ? -errno : result;
    }
    void close(int fd) override { ::close(fd); }
};

}  // namespace

// Plain statics: the application joins every drive read before main returns.
DriveDeviceCalls& DriveDeviceCalls::system() {
    static SystemDriveDeviceCalls calls;
    return calls;
}

DriveSmart& DriveSmart::system() {
    static LinuxDriveSmart smart;
    return smart;
}

LinuxDriveSmart::LinuxDriveSmart(LinuxDriveRoots roots, DriveDeviceCalls& calls)
    : m_roots(std::move(roots)), m_calls(calls) {}

bool LinuxDriveSmart::plainDiskName(const std::string& name) {
    // The name is joined to sysfs and device paths, so "/" and "." must not occur: "sda" and
    // "nvme0n1" pass, "../sda" and "dm-0" don't. Plain ranges keep the test independent of the
    // locale.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// Lists the disk's own folder first and then each parent up to, but not including, the sysfs root.
// Callers take front() as the disk itself. The list is empty for a name that is not plain or not
// present.
std::vector<std::string> LinuxDriveSmart::levels(const std::string& name) const {
    std::vector<std::string> found;
    if (!plainDiskName(name)) return found;
    const auto root = resolved(m_roots.sys);
    auto level = resolved(m_roots.sys + "/class/block/" + name);
    if (!root || !level) return found;
    // The closing slash keeps a sibling such as "/sysother" from passing as a folder under "/sys";
    // a root of "/" already ends in one.
    const std::string below = *root == "/" ? "/" : *root + "/";
    // Only folders inside the sysfs root; a link that leads out of it stops the walk.
    while (level->size() > below.size() && level->rfind(below, 0) == 0 &&
           found.size() < static_cast<std::size_t>(kMaxLevels)) {
        found.push_back(*level);
        level = level->substr(0, level->find_last_of('/'));
    }
    return found;
}

bool LinuxDriveSmart::nvmeCapable(const std::string& name) const {
    const auto all = levels(name);
    return std::any_of(all.begin(), all.end(), [](const std::string& level) { return isNVMeController(subsystemOf(level)); });
}

bool LinuxDriveSmart::ataCapable(const std::string& name) const {
    // A direct-access SCSI device: libata's disks and those behind USB bridges.
    const auto all = levels(name);
    // The type is read from the disk's own folder only, and a missing attribute compares unequal
    // to "0".
    return !all.empty() && textAttribute(all.front() + "/device/type") == "0";
}

int LinuxDriveSmart::readNVMe(const std::string& name, DriveSmartPage& log) {
    if (!plainDiskName(name) || !nvmeCapable(name)) return notCapable;
    const OpenDevice device(m_calls, m_roots.dev + "/" + name);
    if (device.fd() < 0) return noAccess;
    // The command fills a local page, so `log` keeps its old contents on any failure.
    DriveSmartPage page{};
    nvme_admin_cmd command{};
    command.opcode = 0x02;  // Get Log Page
    // All ones asks for the log of the controller as a whole rather than of one namespace.
    command.nsid = 0xFFFFFFFFu;
    command.addr = reinterpret_cast<std::uintptr_t>(page.data());
    command.data_len = static_cast<std::uint32_t>(page.size());
    // The low byte is the log's number, and the dword count from bit 16 up is stored less one: 7Fh
    // is 127, meaning 128 dwords or 512 bytes.
    command.cdw10 = 0x007F0002u;  // log 02h, 128 dwords
    command.timeout_ms = kTimeoutMilliseconds;
    const int result = m_calls.ioctl(device.fd(), NVME_IOCTL_ADMIN_CMD, &command);
    if (result < 0) return codeOfFailure(-result);
    if (result > 0) return refused;  // the NVMe status of the command
    log = page;
    return succeeded;
}

// The kernel writes straight into `page`, which may be altered even when the result is a failure;
// readATA() therefore passes it local pages.
int LinuxDriveSmart::readSmartPage(int fd, std::uint8_t feature, DriveSmartPage& page) {
    auto command = smartCommand(feature, true);
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t header = passThrough(command, sense);
    header.dxfer_direction = SG_DXFER_FROM_DEV;
    header.dxfer_len = static_cast<unsigned int>(page.size());
    header.dxferp = page.data();
    const int result = m_calls.ioctl(fd, SG_IO, &header);
    if (result < 0) return codeOfFailure(-result);
    // A successful ioctl only says the request was carried through; whether the drive, the host
    // adapter and the driver were content stands in these fields.
    if ((header.info & SG_INFO_OK_MASK) != SG_INFO_OK || header.status != 0 || header.host_status != 0 ||
        header.driver_status != 0)
        return refused;
    return succeeded;
}

int LinuxDriveSmart::readATA(const std::string& name, DriveSmartPage& data, DriveSmartPage& thresholds) {
    if (!ataCapable(name)) return notCapable;
    const OpenDevice device(m_calls, m_roots.dev + "/" + name);
    if (device.fd() < 0) return noAccess;
    DriveSmartPage values{}, limits{};
    if (const int code = readSmartPage(device.fd(), kSmartReadData, values); code != succeeded) return code;
    // The data structure's last byte makes the whole sum 0 modulo 256.
    if (std::accumulate(values.begin(), values.end(), 0u) % 256 != 0) return refused;
    if (const int code = readSmartPage(device.fd(), kSmartReadThresholds, limits); code != succeeded) return code;
    // Handed over together, so the caller never holds new values beside old thresholds.
    data = values;
    thresholds = limits;
    return succeeded;
}

std::optional<std::string> LinuxDriveSmart::returnStatus(const std::string& name) {
    if (!ataCapable(name)) return std::nullopt;
    const OpenDevice device(m_calls, m_roots.dev + "/" + name);
    if (device.fd() < 0) return std::nullopt;
    auto command = smartCommand(kSmartReturnStatus, false);
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t header = passThrough(command, sense);
    header.dxfer_direction = SG_DXFER_NONE;
    // Only the ioctl's own failure is tested. With CK_COND set, the drive's registers come back as
    // sense data under a check condition, so a non-zero SCSI status is the normal outcome here.
    if (m_calls.ioctl(device.fd(), SG_IO, &header) < 0) return std::nullopt;
    // Only the bytes the kernel reports as written are parsed; if there are none, the parser
    // returns nothing.
    const std::size_t written = std::min<std::size_t>(header.sb_len_wr, sense.size());
    return returnStatusFromSense(std::span<const std::uint8_t>(sense.data(), written));
}

std::optional<std::string> LinuxDriveSmart::returnStatusFromSense(std::span<const std::uint8_t> sense) {
    // Only the descriptor formats, 72h and 73h, are understood; the top bit is masked off before
    // comparing.
    if (sense.size() < 8 || ((sense[0] & 0x7F) != 0x72 && (sense[0] & 0x7F) != 0x73)) return std::nullopt;
    // Byte 7 counts what follows the 8-byte header. With 14 there, the end is 22, just enough for
    // one ATA status descriptor at 8, unless fewer bytes were written.
    const std::size_t end = std::min<std::size_t>(sense.size(), 8 + static_cast<std::size_t>(sense[7]));
    std::size_t at = 8;
    while (at + 2 <= end) {
        const std::uint8_t code = sense[at];
        // A descriptor's second byte leaves out the first two, so 0Ch means 14 in all. The length
        // is thus at least 2, and the walk always moves forward.
        const std::size_t length = 2 + static_cast<std::size_t>(sense[at + 1]);
        if (code == 0x09 && length >= 14 && at + 14 <= end) {
            const std::uint8_t mid = sense[at + 9];
            const std::uint8_t high = sense[at + 11];
            // A healthy drive returns the signature as it was sent, and one past a threshold
            // returns F4h and 2Ch. For a descriptor at 8 these are bytes 17 and 19. Any other pair
            // gives no verdict.
            if (mid == 0x4F && high == 0xC2) return "Verified";
            if (mid == 0xF4 && high == 0x2C) return "Failing";
            return std::nullopt;
        }
        at += length;
    }
    return std::nullopt;
}

// Walks from the disk upwards and fills each field from the nearest folder that supplies it, so a
// USB disk is called USB and not after the PCI controller further up. What the walk leaves open is
// then sought in the disk's own folder and udev's record.
DriveSmartRegistry LinuxDriveSmart::registry(const std::string& name) {
    DriveSmartRegistry registry;
    const std::vector<std::string> all = levels(name);
    for (const std::string& level : all) {
        const std::string subsystem = subsystemOf(level);
        if (!registry.model) {
            // The raw read tests that the file exists, even if blank. Serial and firmware are
            // taken from the same folder, so that they describe the same device as the model.
            if (isNVMeController(subsystem) && readAttribute(level + "/model")) {
                registry.model = textAttribute(level + "/model");
                registry.serialNumber = textAttribute(level + "/serial");
                registry.firmware = textAttribute(level + "/firmware_rev");
            } else if (subsystem == "scsi" && readAttribute(level + "/model")) {
                const auto vendor = textAttribute(level + "/vendor");
                const auto model = textAttribute(level + "/model");
                // libata gives "ATA" as the vendor of its disks, which says nothing about the
                // maker, so it is dropped; other vendors go in front of the model.
                if (vendor && *vendor != "ATA") registry.model = model ? *vendor + " " + *model : *vendor;
                else registry.model = model;
                registry.serialNumber = serialOfPage(level + "/vpd_pg80");
                registry.firmware = textAttribute(level + "/rev");
            }
        }
        if (!registry.interconnect) {
            static const std::map<std::string, std::string, std::less<>> kInterconnects{
                {"nvme", "PCI-Express"}, {"nvme-subsystem", "PCI-Express"}, {"ata", "SATA"},
                {"usb", "USB"},          {"mmc", "Secure Digital"},           {"virtio", "Virtio"}};
            if (const auto it = kInterconnects.find(subsystem); it != kInterconnects.end())
                registry.interconnect = it->second;
        }
        if (!registry.supportsTRIM) {
            // Without a queue folder the field stays unset, which differs from false.
            if (directoryExists(level + "/queue")) {
                const auto most = textAttribute(level + "/queue/discard_max_bytes");
                // Judged as text, so no number can overflow: "0" or a missing attribute gives
                // false, "2147450880" gives true.
                registry.supportsTRIM = most && std::all_of(most->begin(), most->end(), [](unsigned char c) { return std::isdigit(c) != 0; }) &&
                                        most->find_first_not_of('0') != std::string::npos;
            }
        }
        if (subsystem == "usb") {
            // A USB interface's folder has no speed of its own, so the walk goes on to the device
            // above it. The first speed found ends the walk, before hubs and the host controller
            // are reached.
            if (const auto speed = textAttribute(level + "/speed")) {
                registry.usbSpeed = usbSpeedNumber(*speed);
                break;
            }
        }
        if (subsystem == "pci") {
            if (const auto speed = textAttribute(level + "/current_link_speed")) {
                if (const auto generation = pcieGeneration(*speed)) {
                    // The shift binds tighter than the OR: the generation takes the low four bits
                    // and the width those above, so generation 4 with 4 lanes is 4 | 64 = 68. An
                    // unreadable speed lets the walk continue to the next PCI folder.
                    registry.pcieLinkStatus = *generation | pcieWidth(textAttribute(level + "/current_link_width")) << 4;
                    break;
                }
            }
        }
    }
    if (all.empty()) return registry;
    // The disk's own folder: a virtio disk keeps its serial there, a loop
    // device its backing file.
    const std::string& disk = all.front();
    if (!registry.serialNumber) registry.serialNumber = textAttribute(disk + "/serial");
    if (!registry.model) registry.model = textAttribute(disk + "/device/model");
    if (!registry.interconnect && directoryExists(disk + "/loop")) registry.interconnect = "Disk Image";
    // udev's record is read only when sysfs left the model or serial open. It is found through the
    // disk's "dev" attribute, which holds its device numbers, such as "8:0".
    if (!registry.model || !registry.serialNumber) {
        const auto udev = udevProperties(m_roots.udev, textAttribute(disk + "/dev"));
        if (!registry.model) registry.model = udevText(udev, "ID_MODEL_ENC", "ID_MODEL");
        if (!registry.serialNumber) registry.serialNumber = udevText(udev, "ID_SERIAL_SHORT", "");
    }
    return registry;
}

}  // namespace dravik
