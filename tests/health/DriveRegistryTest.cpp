// The connection text of a drive's registry facts.
#include <gtest/gtest.h>

#include "FakeDriveSmart.h"
#include "health/DriveRegistry.h"

namespace dravik {
namespace {

// connection() turns to the USB speed first, then to the PCIe link, and last to the interconnect's
// own name.
TEST(DriveRegistry, WritesTheConnection) {
    struct Case {
        std::optional<std::int64_t> usb, pcie;
        std::optional<std::string> interconnect, expected;
    };
    // The low four bits of the link status are the generation and the bits above them the width:
    // 0x44 is generation 4 with 4 lanes, 0x3F3 is generation 3 with 0x3F = 63 lanes. If either
    // part is 0, the interconnect's name is used instead, or nothing if there is none. A USB speed
    // without a text, such as 7 or -1, leaves plain USB.
    const std::vector<Case> cases{
        {0, std::nullopt, "USB", "USB · 1.5 Mb/s"},
        {2, std::nullopt, std::nullopt, "USB · 480 Mb/s"},
        {4, 0x44, "SATA", "USB · 10 Gb/s"},  // a USB speed comes first
        {6, std::nullopt, "USB", "USB · 40 Gb/s"},
        {7, std::nullopt, "USB", "USB"},
        {-1, std::nullopt, std::nullopt, "USB"},
        {std::nullopt, 0x44, "PCI-Express", "PCIe Gen 4 ×4"},
        {std::nullopt, 0x3F3, std::nullopt, "PCIe Gen 3 ×63"},
        {std::nullopt, 0x04, "PCI-Express", "PCI-Express"},  // width 0
        {std::nullopt, 0x40, "PCI-Express", "PCI-Express"},  // generation 0
        {std::nullopt, 0x04, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, "Secure Digital", "Secure Digital"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        DriveRegistry registry;
        registry.usbSpeed = c.usb;
        registry.pcieLinkStatus = c.pcie;
        registry.interconnect = c.interconnect;
        EXPECT_EQ(registry.connection(), c.expected) << c.usb.value_or(-9) << " " << c.pcie.value_or(-9);
    }
}

TEST(DriveRegistry, ReadsTheDrivesFacts) {
    test::FakeDriveSmart smart;
    DriveSmartRegistry facts;
    facts.model = "Samsung SSD 980 PRO 1TB";
    facts.supportsTRIM = true;
    facts.pcieLinkStatus = 0x44;
    test::FakeDriveSmart::Drive drive;
    drive.registry = facts;
    smart.set("nvme0n1", drive);
    const DriveRegistry registry = DriveRegistry::read("nvme0n1", smart);
    // The cast narrows the registry to the type of `facts`, so that the two can be compared.
    EXPECT_EQ(static_cast<const DriveSmartRegistry&>(registry), facts);
    EXPECT_EQ(registry.connection(), "PCIe Gen 4 ×4");
    // No drive was set under this name, which reads as a registry without facts.
    EXPECT_EQ(DriveRegistry::read("sdz", smart), DriveRegistry());
}

}  // namespace
}  // namespace dravik
