// One drive's health from diskutil, the registry and its SMART pages, and
// the listing of the machine's physical drives, over a scripted diskutil
// and fake drives.
#include <gtest/gtest.h>

#include "FakeDriveSmart.h"
#include "RecordedDiskTool.h"
#include "SmartPages.h"
#include "health/DriveHealthReader.h"

namespace dravik {
namespace {

using Dictionary = PlistValue::Dictionary;
using Disk = DriveHealthReader::Disk;

// The tests below expect speed 4 to be shown as "USB · 10 Gb/s".
DriveSmartRegistry usbBridge() {
    DriveSmartRegistry facts;
    facts.model = "Crucial CT1000MX500SSD1";
    facts.serialNumber = "2113E5905A38";
    facts.firmware = "M3CR043";
    facts.interconnect = "USB";
    facts.supportsTRIM = false;
    facts.usbSpeed = 4;
    return facts;
}

TEST(DriveHealthReader, TakesTheNVMeLogAndNeverTriesATAAfterIt) {
    test::NVMeLog log;
    // Arguments are offset, value and width in bytes: 300 kelvin at offset 1 gives 300 - 273 = 27
    // °C, and the byte at offset 5 is the life used. The counter at 128 holds the power-on hours.
    log.put(1, 300, 2).put(5, 4, 1).counter(128, 100);
    test::FakeDriveSmart smart;
    DriveSmartRegistry facts;
    facts.model = "WD_BLACK SN850X";
    // The low four bits are the link speed and the bits above them the width, so 0x44 reads as
    // generation 4 with 4 lanes.
    facts.pcieLinkStatus = 0x44;
    facts.supportsTRIM = true;
    test::FakeDriveSmart::Drive drive;
    drive.nvmeCode = DriveSmart::succeeded;
    drive.log = log.bytes;
    // The ATA page would succeed too and give 7 hours. Getting 100 hours and no attributes shows
    // that it was not used.
    drive.ataCode = DriveSmart::succeeded;
    drive.data = test::ataData({{9, 100, 100, 7}});
    drive.registry = facts;
    smart.set("nvme0n1", drive);

    const DriveHealth health =
        DriveHealthReader::health("nvme0n1", Dictionary{{"SMARTStatus", "Failing"}}, smart);
    EXPECT_EQ(smart.calls(), (std::vector<std::string>{"registry:nvme0n1", "nvme:nvme0n1"}));
    EXPECT_EQ(health.status, DriveHealth::Status::failing);
    EXPECT_EQ(health.model, "WD_BLACK SN850X");
    EXPECT_EQ(health.connection, "PCIe Gen 4 ×4");
    EXPECT_EQ(health.supportsTRIM, true);
    EXPECT_EQ(health.temperatureCelsius, 27);
    EXPECT_EQ(health.lifeUsedPercent, 4);
    EXPECT_EQ(health.powerOnHours, 100);
    EXPECT_TRUE(health.attributes.empty());
}

TEST(DriveHealthReader, FallsBackToATAAndKeepsDiskutilsVerdict) {
    test::FakeDriveSmart smart;
    test::FakeDriveSmart::Drive drive;
    drive.ataCode = DriveSmart::succeeded;
    // Each entry is identifier, current value, worst value and raw value. Attribute 9 gives the
    // 1234 hours; attribute 5 has a raw count of 2 and a value of 1 under its threshold of 5,
    // which is enough for a warning.
    drive.data = test::ataData({{9, 100, 100, 1234}, {5, 1, 1, 2}});
    drive.thresholds = test::ataThresholds({{5, 5}});
    drive.registry = usbBridge();
    smart.set("sda", drive);
    const DriveHealth health = DriveHealthReader::health("sda", Dictionary{{"SMARTStatus", "Verified"}}, smart);
    // NVMe is tried first even for a USB drive; the ATA page is asked for once that fails.
    EXPECT_EQ(smart.calls(), (std::vector<std::string>{"registry:sda", "nvme:sda", "ata:sda"}));
    EXPECT_EQ(health.status, DriveHealth::Status::verified);
    EXPECT_EQ(health.powerOnHours, 1234);
    EXPECT_EQ(health.serialNumber, "2113E5905A38");
    EXPECT_EQ(health.firmware, "M3CR043");
    EXPECT_EQ(health.connection, "USB · 10 Gb/s");
    // The warnings lower the condition to caution but leave the verified status as diskutil gave
    // it.
    EXPECT_EQ(health.condition(), DriveHealth::Condition::caution);
}

TEST(DriveHealthReader, KeepsOnlyDiskutilsAndTheRegistrysFactsWhenNoPageCanBeRead) {
    for (const auto& [nvme, ata] : std::vector<std::pair<int, int>>{{DriveSmart::noAccess, DriveSmart::noAccess},
                                                                    {DriveSmart::notCapable, DriveSmart::noAccess},
                                                                    {DriveSmart::notCapable, DriveSmart::refused},
                                                                    {DriveSmart::refused, DriveSmart::notCapable}}) {
        test::FakeDriveSmart smart;
        test::FakeDriveSmart::Drive drive;
        drive.nvmeCode = nvme;
        // Both pages hold plausible data although their codes report failure, so a reader that
        // ignored the codes would fill in life used or hours and fail the comparison.
        drive.log = test::NVMeLog().put(5, 9, 1).bytes;
        drive.ataCode = ata;
        drive.data = test::ataData({{9, 1, 1, 1}});
        drive.registry = usbBridge();
        smart.set("sdb", drive);
        const DriveHealth health = DriveHealthReader::health("sdb", Dictionary{}, smart);
        DriveHealth expected;
        expected.model = "Crucial CT1000MX500SSD1";
        expected.serialNumber = "2113E5905A38";
        expected.firmware = "M3CR043";
        expected.supportsTRIM = false;
        expected.connection = "USB · 10 Gb/s";
        expected.interconnect = "USB";
        // Only a refused open says that privileges would have read it.
        expected.needsAdministrator = nvme == DriveSmart::noAccess || ata == DriveSmart::noAccess;
        EXPECT_EQ(health, expected) << nvme << " " << ata;
        EXPECT_EQ(health.condition(), DriveHealth::Condition::unreported);
    }
}

std::string plist(Dictionary dictionary) { return PlistValue(std::move(dictionary)).xml(); }

// Falls back to "Disk" when the name is missing or is not text.
std::string nameOf(const Dictionary& info) {
    const auto it = info.find("MediaName");
    return it != info.end() && it->second.string() ? *it->second.string() : "Disk";
}

TEST(DriveHealthReader, ListsThePhysicalDisksButImages) {
    RecordedDiskTool tool;
    // The 7 is not text and so names no disk; it has to be skipped without ending the listing.
    tool.answer({"list", "-plist", "physical"}, 0,
                plist({{"WholeDisks", PlistValue::Array{"nvme0n1", "loop0", "sda", "sdb", 7, "mmcblk0"}}}));
    // Both sizes are given and differ, to show that TotalSize wins over Size.
    tool.answer({"info", "-plist", "nvme0n1"}, 0,
                plist({{"MediaName", "Fast"}, {"TotalSize", 1000}, {"Size", 999}, {"BusProtocol", "PCI-Express"},
                       {"SMARTStatus", "Verified"}}));
    // Left out for its protocol. The match is on the exact text: the next disk says "Disk Images"
    // and stays in the list.
    tool.answer({"info", "-plist", "loop0"}, 0, plist({{"BusProtocol", "Disk Image"}, {"Size", 5}}));
    tool.answer({"info", "-plist", "sda"}, 0, plist({{"Size", "2500000000"}, {"BusProtocol", "Disk Images"}}));
    // A disk whose information cannot be had is dropped, and the ones after it are still listed.
    tool.answer({"info", "-plist", "sdb"}, 1, "Could not find disk: sdb\n");
    tool.answer({"info", "-plist", "mmcblk0"}, 0, plist({{"MediaName", "Card"}, {"Size", 64}}));
    test::FakeDriveSmart smart;
    test::FakeDriveSmart::Drive reader;
    reader.registry.interconnect = "Secure Digital";
    smart.set("mmcblk0", reader);

    const auto disks = DriveHealthReader::physicalDisks(nameOf, DiskUtility(tool), smart);
    // No connection is expected here although diskutil names PCI-Express: the connection comes
    // from the registry, as the card's does.
    DriveHealth fast;
    fast.status = DriveHealth::Status::verified;
    DriveHealth card;
    card.connection = "Secure Digital";
    card.interconnect = "Secure Digital";
    EXPECT_EQ(disks, (std::vector<Disk>{{"nvme0n1", "Fast", 1000, fast},
                                        {"sda", "Disk", 0, DriveHealth()},  // a size written as text
                                        {"mmcblk0", "Card", 64, card}}));
}

TEST(DriveHealthReader, ListsNothingWhenTheListingFails) {
    test::FakeDriveSmart smart;
    // Four ways to fail: a non-zero exit, output that does not parse, a missing WholeDisks key,
    // and a WholeDisks that is text instead of an array.
    for (const auto& [status, output] : std::vector<std::pair<int, std::string>>{
             {1, "lsblk isn’t installed.\n"},
             {0, "not a property list"},
             {0, plist({{"AllDisks", PlistValue::Array{"sda"}}})},
             {0, plist({{"WholeDisks", "sda"}})}}) {
        RecordedDiskTool tool;
        tool.answer({"list", "-plist", "physical"}, status, output);
        // The disk itself could be read, so an empty result must come from the listing.
        tool.answer({"info", "-plist", "sda"}, 0, plist({{"Size", 5}}));
        EXPECT_TRUE(DriveHealthReader::physicalDisks(nameOf, DiskUtility(tool), smart).empty()) << output;
    }
    // One fake serves all four cases, so this covers every pass of the loop: no drive is touched
    // when the listing fails.
    EXPECT_TRUE(smart.calls().empty());
}

}  // namespace
}  // namespace dravik
