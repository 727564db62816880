// Drive health pages and registry facts on Linux, over fake sysfs trees and
// scripted device calls: an NVMe drive on PCIe Gen 4 ×4, a SATA SSD behind a
// 10 Gb/s USB bridge, a SATA disk on AHCI, a link of width 0 and a virtio
// disk. No SMART-capable device exists here; the commands the kernel would
// get are checked field by field.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cstring>
#include <functional>
#include <map>

#include "TempTree.h"
#include "health/DriveHealthReader.h"
#include "platform/linux/LinuxDriveSmart.h"

namespace dravik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A fake sysfs: device folders with their subsystem links and attributes,
// and the class/block links to the disks.
struct Sysfs {
    // The roots are made from `tree`, so `tree` has to stay declared first: members are
    // initialised in the order they are declared.
    test::TempTree tree;
    LinuxDriveRoots roots{tree.makeDir("sys"), tree.makeDir("dev"), tree.makeDir("udev")};

    // `path` below sys/devices; `subsystem` empty for none.
    std::string device(const std::string& path, const std::string& subsystem,
                       const std::map<std::string, std::string>& attributes = {}) {
        const std::string folder = "sys/devices/" + path;
        tree.makeDir(folder);
        // The link leads to a folder shared by the devices of that bus, and the last part of its
        // path, such as pci or usb, is the subsystem's name.
        if (!subsystem.empty()) tree.symlink(tree.makeDir("sys/bus/" + subsystem), folder + "/subsystem");
        for (const auto& [name, value] : attributes) tree.writeFile(folder + "/" + name, value);
        // The full path goes back to the caller because disk() uses it as the target of a link,
        // while the paths passed in stay relative to sys/devices.
        return tree.path(folder);
    }
    // A disk at `path` whose `device` link leads to `parent` (empty: none).
    void disk(const std::string& name, const std::string& path, const std::string& parent,
              const std::string& discardMaxBytes) {
        // The discard limit lies below the disk's own folder. A number above 0 is expected to read
        // as TRIM support, and "0" or an empty value as none.
        const std::string folder = device(path, "block", {{"queue/discard_max_bytes", discardMaxBytes}});
        if (!parent.empty()) tree.symlink(tree.path("sys/devices/" + parent), "sys/devices/" + path + "/device");
        tree.makeDir("sys/class/block");
        // Resolving this link lands in the device tree, from where a reader can climb from the
        // disk through its parents to the link or speed that counts.
        tree.symlink(folder, "sys/class/block/" + name);
    }
};

std::string page80(const std::string& serial) {
    // Four header bytes come before the serial, the last of them its length: the USB enclosure's
    // serial has 18 characters with its spaces, so that byte is 18. The initialiser list keeps the
    // zero bytes, at which a plain C string would end.
    std::string page{'\0', '\x80', '\0', static_cast<char>(serial.size())};
    return page + serial;
}

// NVMe drive on a Gen 4 ×4 link below a root port that has a link of its own.
void nvmeGen4(Sysfs& sys, const std::string& width = "4", const std::string& speed = "16.0 GT/s PCIe") {
    sys.device("pci0000:00", "");
    // The root port's own link is generation 3 with width 0, status 0x03, so a reader that took it
    // in place of the drive's link would give a wrong value.
    sys.device("pci0000:00/0000:00:01.1", "pci", {{"current_link_speed", "8.0 GT/s PCIe\n"}, {"current_link_width", "0\n"}});
    // With the default arguments this link has status 0x44: 16.0 GT/s is generation 4 in the low
    // four bits, and width 4 sits above them.
    sys.device("pci0000:00/0000:00:01.1/0000:01:00.0", "pci",
               {{"current_link_speed", speed + "\n"}, {"current_link_width", width + "\n"}});
    // The model and serial are padded with spaces and each attribute ends in a newline; the
    // expected facts have neither.
    sys.device("pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0", "nvme",
               {{"model", "Samsung SSD 980 PRO 1TB                 \n"},
                {"serial", "S5GXNF0R123456      \n"},
                {"firmware_rev", "5B2QGXA7\n"}});
    sys.disk("nvme0n1", "pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/nvme0n1",
             "pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0", "2199023255040\n");
}

// A SATA SSD in a UAS enclosure on a 10 Gb/s port of an xHCI controller.
void usbBridge(Sysfs& sys) {
    const std::string hub = "pci0000:00/0000:00:14.0/usb2";
    // This link would read as 0x13, generation 3 with one lane, if the walk went on past the USB
    // devices.
    sys.device("pci0000:00/0000:00:14.0", "pci", {{"current_link_speed", "8.0 GT/s PCIe\n"}, {"current_link_width", "1\n"}});
    sys.device(hub, "usb", {{"speed", "10000\n"}});
    // The enclosure and the root hub have the same speed here; ReadsOddLinksAndSpeeds overwrites
    // the enclosure's alone.
    sys.device(hub + "/2-1", "usb", {{"speed", "10000\n"}});
    sys.device(hub + "/2-1/2-1:1.0", "usb");
    sys.device(hub + "/2-1/2-1:1.0/host0", "scsi");
    sys.device(hub + "/2-1/2-1:1.0/host0/target0:0:0", "scsi");
    // The vendor and the model are joined into one name, Samsung Portable SSD T5, and the spaces
    // around the serial in the page are dropped.
    sys.device(hub + "/2-1/2-1:1.0/host0/target0:0:0/0:0:0:0", "scsi",
               {{"vendor", "Samsung \n"}, {"model", "Portable SSD T5 \n"}, {"rev", "0   \n"}, {"type", "0\n"},
                {"vpd_pg80", page80("  S49WNP0N120517A ")}});
    sys.disk("sda", hub + "/2-1/2-1:1.0/host0/target0:0:0/0:0:0:0/block/sda",
             hub + "/2-1/2-1:1.0/host0/target0:0:0/0:0:0:0", "0\n");
}

// A SATA disk on the chipset's AHCI controller, which has no link of its own.
void ahci(Sysfs& sys) {
    const std::string port = "pci0000:00/0000:00:17.0/ata1";
    // An unknown speed without a width file gives no link status, so the expected registry of this
    // disk leaves pcieLinkStatus unset.
    sys.device("pci0000:00/0000:00:17.0", "pci", {{"current_link_speed", "Unknown\n"}});
    sys.device(port, "");
    sys.device(port + "/host0", "scsi");
    sys.device(port + "/host0/target0:0:0", "scsi");
    // The vendor is just the word ATA, and the expected model leaves it out, unlike the vendor of
    // the USB enclosure.
    sys.device(port + "/host0/target0:0:0/0:0:0:0", "scsi",
               {{"vendor", "ATA     \n"}, {"model", "CT1000MX500SSD1 \n"}, {"rev", "M3CR043\n"}, {"type", "0\n"},
                {"vpd_pg80", page80("2113E5905A38")}});
    sys.disk("sdb", port + "/host0/target0:0:0/0:0:0:0/block/sdb", port + "/host0/target0:0:0/0:0:0:0",
             "2147450880\n");
}

// A virtio disk keeps its serial in its own folder and names no model.
void virtio(Sysfs& sys) {
    sys.device("pci0000:00/0000:00:04.0", "pci");
    // The vendor is a number here. The expected registry has no model, so it must not be taken for
    // a name.
    sys.device("pci0000:00/0000:00:04.0/virtio1", "virtio", {{"vendor", "0x1af4\n"}});
    sys.disk("vda", "pci0000:00/0000:00:04.0/virtio1/block/vda", "pci0000:00/0000:00:04.0/virtio1", "");
    sys.tree.writeFile("sys/devices/pci0000:00/0000:00:04.0/virtio1/block/vda/serial", "10485966631313107278\n");
}

// A virtio disk whose model and serial only udev's database knows.
void virtioKnownToUdev(Sysfs& sys) {
    sys.device("pci0000:00/0000:00:05.0", "pci");
    sys.device("pci0000:00/0000:00:05.0/virtio2", "virtio");
    sys.disk("vdb", "pci0000:00/0000:00:05.0/virtio2/block/vdb", "pci0000:00/0000:00:05.0/virtio2", "");
    // The device number leads to udev's record: 253:16 on a block device is the file b253:16 below
    // udev/data.
    sys.tree.writeFile("sys/devices/pci0000:00/0000:00:05.0/virtio2/block/vdb/dev", "253:16\n");
    // ID_MODEL has an underscore where the model has a space, while ID_MODEL_ENC writes each space
    // as \x20. Decoded and trimmed, the second gives the QEMU HARDDISK that the naming test
    // expects.
    sys.tree.writeFile("udev/data/b253:16", "S:disk/by-id/virtio-QM0001\nE:ID_MODEL=QEMU_HARDDISK\n"
                                            "E:ID_MODEL_ENC=QEMU\\x20HARDDISK\\x20\\x20\nE:ID_SERIAL_SHORT=QM0001\n");
}

void loopDevice(Sysfs& sys) {
    // A loop device gets no device link, so there is no parent to ask for a model or serial, and
    // its name is made of its kind and device: Disk image (loop4).
    sys.disk("loop4", "virtual/block/loop4", "", "4096\n");
    sys.tree.writeFile("sys/devices/virtual/block/loop4/loop/backing_file", "/srv/images/photos.img\n");
}

// Device calls that answer as a test says and remember what they were asked.
class ScriptedCalls final : public DriveDeviceCalls {
public:
    using Handler = std::function<int(unsigned long request, void* argument)>;

    // The descriptor that open() hands out; a negative errno here makes each open fail instead.
    int openResult = 7;
    std::vector<Handler> answers;  // one per ioctl, in order; none left: -EIO
    // Opens, closes and requests are recorded so that a test can show that a drive was left alone,
    // or that its descriptor was given back once.
    std::vector<std::string> opened;
    std::vector<int> closed;
    std::vector<unsigned long> requests;

    int open(const std::string& path) override {
        opened.push_back(path);
        return openResult;
    }
    int ioctl(int fd, unsigned long request, void* argument) override {
        // The reader has to use the descriptor it was given; another one fails the test.
        EXPECT_EQ(fd, openResult);
        // The request is recorded before its answer is looked up, so the first call finds a size
        // of 1 and takes answers[0]. A call beyond the script is still counted.
        requests.push_back(request);
        if (requests.size() > answers.size()) return -EIO;
        return answers[requests.size() - 1](request, argument);
    }
    void close(int fd) override { closed.push_back(fd); }
};

// Four kinds of drive share one tree, and whole registries are compared, so a fact that should be
// absent fails the test just as a wrong one does.
TEST(DriveSmart, ReadsTheRegistryOfEachKindOfDrive) {
    Sysfs sys;
    nvmeGen4(sys);
    usbBridge(sys);
    ahci(sys);
    virtio(sys);
    ScriptedCalls calls;
    LinuxDriveSmart smart(sys.roots, calls);

    DriveSmartRegistry nvme;
    nvme.model = "Samsung SSD 980 PRO 1TB";
    nvme.serialNumber = "S5GXNF0R123456";
    nvme.firmware = "5B2QGXA7";
    nvme.interconnect = "PCI-Express";
    nvme.supportsTRIM = true;
    nvme.pcieLinkStatus = 0x44;
    EXPECT_EQ(smart.registry("nvme0n1"), nvme);

    // The walk stops at the enclosure's USB device: the controller's PCIe
    // link above it is not read.
    DriveSmartRegistry usb;
    usb.model = "Samsung Portable SSD T5";
    usb.serialNumber = "S49WNP0N120517A";
    usb.firmware = "0";
    usb.interconnect = "USB";
    usb.supportsTRIM = false;
    // The enclosure's 10000 Mb/s has the code 4, which DriveRegistry words as 10 Gb/s.
    usb.usbSpeed = 4;
    EXPECT_EQ(smart.registry("sda"), usb);

    DriveSmartRegistry sata;
    sata.model = "CT1000MX500SSD1";
    sata.serialNumber = "2113E5905A38";
    sata.firmware = "M3CR043";
    sata.interconnect = "SATA";
    sata.supportsTRIM = true;
    EXPECT_EQ(smart.registry("sdb"), sata);

    DriveSmartRegistry plain;
    plain.serialNumber = "10485966631313107278";
    plain.interconnect = "Virtio";
    plain.supportsTRIM = false;  // an empty discard limit
    EXPECT_EQ(smart.registry("vda"), plain);

    // The registry comes from sysfs alone, so it can be read without the right to open a device.
    EXPECT_TRUE(calls.opened.empty());
}

// What the Drive Health page and its alerts call each drive, with the serial
// the Drive card shows, read as an ordinary user: every device open refused.
TEST(DriveSmart, NamesEachDriveByItsModelElseItsKindAndDevice) {
    Sysfs sys;
    nvmeGen4(sys);
    ahci(sys);
    virtio(sys);
    virtioKnownToUdev(sys);
    loopDevice(sys);
    ScriptedCalls calls;
    // A drive that can be asked for its health fails at the open and so needs an administrator.
    // The virtio disk vda is not asked by either reader, as AnswersACodeForEachATAFailure checks,
    // so more rights would not help.
    calls.openResult = -EACCES;
    LinuxDriveSmart smart(sys.roots, calls);
    struct Case {
        const char* device;
        std::string name;
        std::optional<std::string> serial;
        bool needsAdministrator;
    };
    const Case cases[] = {
        {"nvme0n1", "Samsung SSD 980 PRO 1TB", "S5GXNF0R123456", true},
        {"sdb", "CT1000MX500SSD1", "2113E5905A38", true},
        {"vda", "Virtual disk (vda)", "10485966631313107278", false},
        {"vdb", "QEMU HARDDISK", "QM0001", false},
        {"loop4", "Disk image (loop4)", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // The name and serial must come through even though no health page can be read, as they
        // rest on the registry facts.
        const DriveHealth health = DriveHealthReader::health(c.device, {}, smart);
        EXPECT_EQ(health.driveName(c.device), c.name);
        EXPECT_EQ(health.serialNumber, c.serial);
        EXPECT_EQ(health.needsAdministrator, c.needsAdministrator);
    }
    EXPECT_FALSE(DriveHealth().driveName("sdz")) << "nothing known: the disk layouts name it";
}

TEST(DriveSmart, ReadsOddLinksAndSpeeds) {
    {
        // An endpoint that does not know its speed: the root port's link
        // of width 0 ends the walk.
        Sysfs sys;
        nvmeGen4(sys, "4", "Unknown");
        ScriptedCalls calls;
        // The root port's 8.0 GT/s is generation 3 and its width 0 adds nothing, which makes 0x03.
        // The endpoint's own width of 4 takes no part.
        EXPECT_EQ(LinuxDriveSmart(sys.roots, calls).registry("nvme0n1").pcieLinkStatus, 0x03);
    }
    // A width that is 0, empty or not a number counts as 0 and leaves just the generation, 0x01.
    // Width 16 gives 16 × 16 + 1 = 0x101. The speed is understood without the "PCIe" that follows
    // it elsewhere.
    for (const auto& [width, expected] :
         std::vector<std::pair<std::string, std::int64_t>>{{"0", 0x01}, {"", 0x01}, {"x4", 0x01}, {"16", 0x101}}) {
        Sysfs sys;
        nvmeGen4(sys, width, "2.5 GT/s");
        ScriptedCalls calls;
        EXPECT_EQ(LinuxDriveSmart(sys.roots, calls).registry("nvme0n1").pcieLinkStatus, expected) << width;
    }
    // The speeds are in Mb/s and the codes rise with them from 0 for 1.5 to 6 for 40000. Both a
    // faster speed and a text that is no number give 7, which DriveRegistry words as plain USB.
    for (const auto& [speed, expected] : std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
             {"1.5", 0}, {"12", 1}, {"480", 2}, {"5000", 3}, {"20000", 5}, {"40000", 6}, {"80000", 7}, {"Unknown", 7},
             {"", std::nullopt}}) {
        Sysfs sys;
        usbBridge(sys);
        // Only the enclosure's speed is replaced. The root hub keeps the 10000 from usbBridge,
        // which is where the fallback code 4 comes from.
        sys.tree.writeFile("sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/speed", speed);
        ScriptedCalls calls;
        const DriveSmartRegistry registry = LinuxDriveSmart(sys.roots, calls).registry("sda");
        // An empty speed is no speed: the walk goes on to the root hub.
        EXPECT_EQ(registry.usbSpeed, expected.value_or(4)) << speed;
    }
}

// Each name must give the same empty answers from the four calls. The disk sdb does exist here, so
// a name that was trimmed or cut at its slash would reach it and fail the test.
TEST(DriveSmart, RefusesNamesAndLinksThatLeadElsewhere) {
    Sysfs sys;
    ahci(sys);
    // A link to itself cannot be resolved, so the lookup has to end in a failure.
    sys.tree.symlink(sys.tree.path("sys/class/block/loopy"), "sys/class/block/loopy");
    // This disk has a type and a model that could be read, so its place outside roots.sys is what
    // rules it out.
    sys.tree.makeDir("outside/sdc/device");
    sys.tree.writeFile("outside/sdc/device/type", "0\n");
    sys.tree.writeFile("outside/sdc/device/model", "Elsewhere\n");
    sys.tree.symlink(sys.tree.path("outside/sdc"), "sys/class/block/sdc");
    ScriptedCalls calls;
    LinuxDriveSmart smart(sys.roots, calls);
    for (const std::string name : {"../sdb", "sdb/x", "", "sdb ", "sdb\n", "loopy", "sdz", "sdc", "."}) {
        DriveSmartPage log{}, data{}, thresholds{};
        EXPECT_EQ(smart.readNVMe(name, log), DriveSmart::notCapable) << name;
        EXPECT_EQ(smart.registry(name), DriveSmartRegistry()) << name;
        EXPECT_EQ(smart.readATA(name, data, thresholds), DriveSmart::notCapable) << name;
        EXPECT_EQ(smart.returnStatus(name), std::nullopt) << name;
    }
    EXPECT_TRUE(calls.opened.empty());
}

// The handler plays the kernel: it checks the command, fills the reader's buffer through the
// address in it and returns 0 for success.
TEST(DriveSmart, AsksAnNVMeDriveForItsHealthLog) {
    Sysfs sys;
    nvmeGen4(sys);
    ScriptedCalls calls;
    calls.answers.push_back([](unsigned long, void* argument) {
        auto* command = static_cast<nvme_admin_cmd*>(argument);
        EXPECT_EQ(command->opcode, 0x02);
        EXPECT_EQ(command->nsid, 0xFFFFFFFFu);
        // The low byte picks the log, and the upper half counts 32-bit words less one: 0x7F is
        // 127, so 128 words of 4 bytes, the same 512 bytes as data_len.
        EXPECT_EQ(command->cdw10, 0x007F0002u);
        EXPECT_EQ(command->data_len, 512u);
        EXPECT_EQ(command->timeout_ms, 5000u);
        // Fields the command has no use for must be zero, so the reader has to clear the structure
        // before filling it.
        EXPECT_EQ(command->flags, 0);
        EXPECT_EQ(command->cdw11, 0u);
        EXPECT_EQ(command->metadata_len, 0u);
        EXPECT_NE(command->addr, 0u);
        auto* page = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(command->addr));
        // Marks in the first and the last byte show that the whole page reaches the caller.
        page[0] = 0x02;
        page[511] = 0x5A;
        return 0;
    });
    LinuxDriveSmart smart(sys.roots, calls);
    DriveSmartPage log{};
    EXPECT_EQ(smart.readNVMe("nvme0n1", log), DriveSmart::succeeded);
    EXPECT_EQ(log[0], 0x02);
    EXPECT_EQ(log[511], 0x5A);
    EXPECT_EQ(calls.opened, std::vector<std::string>{sys.roots.dev + "/nvme0n1"});
    EXPECT_EQ(calls.requests, std::vector<unsigned long>{NVME_IOCTL_ADMIN_CMD});
    EXPECT_EQ(calls.closed, std::vector<int>{7});

    // Not below an NVMe controller: not asked at all.
    ahci(sys);
    EXPECT_EQ(smart.readNVMe("sdb", log), DriveSmart::notCapable);
    // The count is still that of the NVMe read above.
    EXPECT_EQ(calls.opened.size(), 1u);
}

TEST(DriveSmart, AnswersACodeForEachNVMeFailure) {
    // `open` is a descriptor or a negative errno, and `ioctl` a status or a negative errno. A
    // failed open, or EACCES, EPERM or ENOTTY from the call, means noAccess; a positive status,
    // EIO or ETIMEDOUT means refused.
    struct Case {
        int open;
        int ioctl;
        int expected;
    };
    const std::vector<Case> cases{
        {-EACCES, 0, DriveSmart::noAccess}, {-ENOENT, 0, DriveSmart::noAccess}, {-ENOTBLK, 0, DriveSmart::noAccess},
        {7, -EACCES, DriveSmart::noAccess}, {7, -EPERM, DriveSmart::noAccess},  {7, -ENOTTY, DriveSmart::noAccess},
        {7, 0x4002, DriveSmart::refused},   {7, -EIO, DriveSmart::refused},     {7, -ETIMEDOUT, DriveSmart::refused},
    };
    Sysfs sys;
    nvmeGen4(sys);
    for (const Case& c : cases) {
        ScriptedCalls calls;
        calls.openResult = c.open;
        calls.answers.push_back([&](unsigned long, void* argument) {
            // The page is written before the failure is returned, so a reader that let the kernel
            // fill the caller's `log` directly would lose the 0xAB checked below.
            static_cast<std::uint8_t*>(reinterpret_cast<void*>(static_cast<nvme_admin_cmd*>(argument)->addr))[0] = 1;
            return c.ioctl;
        });
        DriveSmartPage log{};
        log[0] = 0xAB;
        EXPECT_EQ(LinuxDriveSmart(sys.roots, calls).readNVMe("nvme0n1", log), c.expected) << c.open << " " << c.ioctl;
        EXPECT_EQ(log[0], 0xAB) << "the log is written only on success";
        // A failed open leaves nothing to close; after a good one, one close is due even when the
        // command fails.
        EXPECT_EQ(calls.closed.size(), c.open >= 0 ? 1u : 0u);
    }
}

// The two commands differ in their fifth byte alone, 0xD0 for the data and 0xD1 for the
// thresholds.
const Bytes kReadData{0x85, 0x08, 0x0E, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
const Bytes kReadThresholds{0x85, 0x08, 0x0E, 0x00, 0xD1, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};

// An SG_IO answer: checks the request reads 512 bytes with `cdb`, fills the
// page with `fill` and gives the SCSI `status`.
ScriptedCalls::Handler smartRead(Bytes cdb, std::uint8_t fill, std::uint8_t checksum, unsigned char status = 0) {
    // The captures are copies because the handler runs after smartRead has returned and its
    // arguments are gone.
    return [=](unsigned long request, void* argument) {
        EXPECT_EQ(request, static_cast<unsigned long>(SG_IO));
        auto* header = static_cast<sg_io_hdr_t*>(argument);
        EXPECT_EQ(header->interface_id, 'S');
        EXPECT_EQ(header->dxfer_direction, SG_DXFER_FROM_DEV);
        EXPECT_EQ(header->dxfer_len, 512u);
        EXPECT_EQ(header->timeout, 5000u);
        EXPECT_GE(header->mx_sb_len, 18);
        // Comparing cmd_len bytes checks the command's length of 16 along with its content.
        EXPECT_EQ(Bytes(header->cmdp, header->cmdp + header->cmd_len), cdb);
        auto* page = static_cast<std::uint8_t*>(header->dxferp);
        // The last byte is set apart from the other 511, so the caller decides whether the page's
        // sum is a multiple of 256.
        std::memset(page, fill, 511);
        page[511] = checksum;
        // The ioctl returns 0 even when the command failed. The failure shows only in these header
        // fields, so the return value alone does not tell whether the page holds data.
        header->status = status;
        if (status != 0) {
            header->info = SG_INFO_CHECK;
            header->driver_status = 0x08;
        }
        return 0;
    };
}

// Both commands go out on one descriptor, the data first and the thresholds second, so there is
// one open and one close.
TEST(DriveSmart, AsksAnATADriveForItsValidatedDataAndThresholds) {
    Sysfs sys;
    usbBridge(sys);
    ScriptedCalls calls;
    // 511 bytes of 1 sum to 511: a last byte of 1 makes 512.
    calls.answers = {smartRead(kReadData, 1, 1), smartRead(kReadThresholds, 2, 9)};
    LinuxDriveSmart smart(sys.roots, calls);
    DriveSmartPage data{}, thresholds{};
    EXPECT_EQ(smart.readATA("sda", data, thresholds), DriveSmart::succeeded);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[511], 1);
    EXPECT_EQ(thresholds[510], 2);
    // This page sums to 511 × 2 + 9 = 1031, which is no multiple of 256, and is still handed over:
    // the sum decides for the data page, not for the thresholds.
    EXPECT_EQ(thresholds[511], 9);
    EXPECT_EQ(calls.opened, std::vector<std::string>{sys.roots.dev + "/sda"});
    EXPECT_EQ(calls.closed, std::vector<int>{7});
}

TEST(DriveSmart, AnswersACodeForEachATAFailure) {
    // `commands` is the number of calls the reader makes before it gives up: none without a
    // descriptor, and no second one after the first has failed.
    struct Case {
        const char* what;
        int open;
        std::vector<ScriptedCalls::Handler> answers;
        int expected;
        std::size_t commands;
    };
    auto failing = [](int error) { return [error](unsigned long, void*) { return error; }; };
    // The bad checksum makes a sum of 511 + 2 = 513, which leaves 1 modulo 256. The thresholds are
    // then not asked for, although an answer for them is scripted.
    const std::vector<Case> cases{
        {"no device node", -ENOENT, {}, DriveSmart::noAccess, 0},
        {"no right to open", -EACCES, {}, DriveSmart::noAccess, 0},
        {"no CAP_SYS_RAWIO", 7, {failing(-EPERM)}, DriveSmart::noAccess, 1},
        {"no access", 7, {failing(-EACCES)}, DriveSmart::noAccess, 1},
        {"an I/O error", 7, {failing(-EIO)}, DriveSmart::refused, 1},
        {"a check condition", 7, {smartRead(kReadData, 1, 1, 0x02)}, DriveSmart::refused, 1},
        {"a bad checksum", 7, {smartRead(kReadData, 1, 2), smartRead(kReadThresholds, 0, 0)}, DriveSmart::refused, 1},
        {"refused thresholds", 7, {smartRead(kReadData, 1, 1), smartRead(kReadThresholds, 0, 0, 0x02)}, DriveSmart::refused, 2},
    };
    Sysfs sys;
    ahci(sys);
    virtio(sys);
    for (const Case& c : cases) {
        ScriptedCalls calls;
        calls.openResult = c.open;
        calls.answers = c.answers;
        DriveSmartPage data{}, thresholds{};
        // Both pages start with a mark. Even where good data arrived and only the thresholds were
        // refused, neither page of the caller may change.
        data[0] = thresholds[0] = 0xAB;
        EXPECT_EQ(LinuxDriveSmart(sys.roots, calls).readATA("sdb", data, thresholds), c.expected) << c.what;
        EXPECT_EQ(calls.requests.size(), c.commands) << c.what;
        EXPECT_EQ(data[0], 0xAB) << c.what;
        EXPECT_EQ(thresholds[0], 0xAB) << c.what;
    }
    // A virtio disk is no SCSI device: neither reader asks it anything.
    ScriptedCalls calls;
    DriveSmartPage log{}, data{}, thresholds{};
    LinuxDriveSmart smart(sys.roots, calls);
    EXPECT_EQ(smart.readNVMe("vda", log), DriveSmart::notCapable);
    EXPECT_EQ(smart.readATA("vda", data, thresholds), DriveSmart::notCapable);
    EXPECT_TRUE(calls.opened.empty());
}

// Descriptor-format sense data holding `descriptors`.
Bytes sense(const Bytes& descriptors, std::uint8_t code = 0x72) {
    // The eighth byte is the length of the descriptors after it, so one status descriptor of 14
    // bytes makes sense data of 22.
    Bytes bytes{code, 0x01, 0x00, 0x1D, 0, 0, 0, static_cast<std::uint8_t>(descriptors.size())};
    bytes.insert(bytes.end(), descriptors.begin(), descriptors.end());
    return bytes;
}

Bytes statusReturn(std::uint8_t mid, std::uint8_t high) {
    // The second byte counts the 12 bytes that follow it. The verdict lies in `mid` and `high`
    // alone; the rest is the same in each case.
    return {0x09, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, mid, 0x00, high, 0x00, 0x50};
}

// A verdict needs a complete status descriptor with a known pair: 0x4F with 0xC2 is Verified, 0xF4
// with 0x2C is Failing. A mixed pair such as 0x4F with 0x2C gives none.
TEST(DriveSmart, ReadsTheSelfCheckVerdictFromTheSenseData) {
    Bytes other{0x02, 0x06, 0, 0, 0, 0, 0, 0};
    // An 8-byte descriptor of another type comes first, so the reader has to step over it by its
    // length to find the status behind it.
    Bytes both = other;
    for (std::uint8_t byte : statusReturn(0xF4, 0x2C)) both.push_back(byte);
    Bytes cut = sense(statusReturn(0x4F, 0xC2));
    // The header still promises 14 descriptor bytes while 13 are left, so the length must be
    // checked against the real size.
    cut.pop_back();
    Bytes fixed(18, 0);
    // A first byte of 0x70 is the fixed format, which has no descriptors; 0x72 and 0x73 are both
    // read as the descriptor format.
    fixed[0] = 0x70;
    fixed[7] = 10;
    const std::vector<std::pair<Bytes, std::optional<std::string>>> cases{
        {sense(statusReturn(0x4F, 0xC2)), "Verified"},
        {sense(statusReturn(0xF4, 0x2C), 0x73), "Failing"},
        {sense(both), "Failing"},
        {sense(statusReturn(0x4F, 0x2C)), std::nullopt},
        {sense(statusReturn(0x00, 0x00)), std::nullopt},
        {cut, std::nullopt},
        {sense(other), std::nullopt},
        {fixed, std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(LinuxDriveSmart::returnStatusFromSense(cases[i].first), cases[i].second) << i;
}

// A status of 0x02 is how a good answer arrives here: the registers come back in the sense data,
// so the reader must look there before it takes the status for a failure.
TEST(DriveSmart, AsksForTheReturnStatusWithTheRegistersBack) {
    Sysfs sys;
    ahci(sys);
    ScriptedCalls calls;
    calls.answers.push_back([](unsigned long request, void* argument) {
        EXPECT_EQ(request, static_cast<unsigned long>(SG_IO));
        auto* header = static_cast<sg_io_hdr_t*>(argument);
        EXPECT_EQ(header->dxfer_direction, SG_DXFER_NONE);
        EXPECT_EQ(header->timeout, 5000u);
        EXPECT_EQ(Bytes(header->cmdp, header->cmdp + header->cmd_len),
                  (Bytes{0x85, 0x06, 0x20, 0x00, 0xDA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00}));
        const Bytes answer = sense(statusReturn(0xF4, 0x2C));
        // This answer has 22 bytes, so the sense buffer must be larger than the 18 that smartRead
        // asks for.
        EXPECT_GE(header->mx_sb_len, answer.size());
        std::memcpy(header->sbp, answer.data(), answer.size());
        // The length written tells the reader how much of its buffer is sense data.
        header->sb_len_wr = static_cast<unsigned char>(answer.size());
        header->status = 0x02;
        return 0;
    });
    LinuxDriveSmart smart(sys.roots, calls);
    EXPECT_EQ(smart.returnStatus("sdb"), "Failing");
    EXPECT_EQ(calls.closed, std::vector<int>{7});
    // The second call takes this second answer. A call that fails gives no verdict, which is not
    // the same as Failing.
    calls.answers.push_back([](unsigned long, void*) { return -EPERM; });
    EXPECT_EQ(smart.returnStatus("sdb"), std::nullopt);
}

}  // namespace
}  // namespace dravik
