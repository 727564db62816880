// The Drive Health page's header and content choice, pinned for the test
// locale (en_US).
#include <gtest/gtest.h>

#include <functional>

#include "screens/health/DriveHealthPagePresentation.h"

namespace dravik {
namespace {

using Content = DriveHealthPagePresentation::Content;

// One value, the hours, is enough to make a drive count as reporting; with `reports` false the
// health stays wholly unreported. The size reads as 512.11 GB in the subtitles below.
DiskLayout disk(std::string id, std::string name, bool reports) {
    DiskLayout d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.size = 512'110'190'592;
    d.health = DriveHealth::unreported();
    if (reports) d.health.powerOnHours = 10;
    return d;
}

// Protocol and connection differ on purpose of the checks: the subtitle shows the connection, PCIe
// Gen 4 ×4, and not PCI-Express.
DiskLayout internalNVMe() {
    DiskLayout d = disk("nvme0n1", "Samsung SSD 980 PRO 512GB", true);
    d.isInternal = true;
    d.containsStartup = true;
    d.protocolName = "PCI-Express";
    d.health.connection = "PCIe Gen 4 \u00D74";
    return d;
}

// Reports no health but knows its connection, so its subtitle still has more than a size. It loses
// to a reporting drive when nothing is picked.
DiskLayout usbStick() {
    DiskLayout d = disk("sdb", "Flash Drive", false);
    d.size = 64'000'000'000;
    d.protocolName = "USB";
    d.health.connection = "USB \u00B7 10 Gb/s";
    return d;
}

// It reports health like a real drive, which leaves isDiskImage as the reason the page passes over
// it.
DiskLayout image() {
    DiskLayout d = disk("loop0", "Disk image", true);
    d.isDiskImage = true;
    return d;
}

std::vector<std::string> optionIDs(const DriveHealthPagePresentation& p) {
    std::vector<std::string> ids;
    for (const auto& option : p.pickerOptions) ids.push_back(option.value);
    return ids;
}

TEST(DriveHealthPagePresentation, TheSpinnerUntilTheFirstLoadThenTheEmptyState) {
    // A list with nothing but a disk image must behave just like an empty list, both before and
    // after the first load.
    for (const std::vector<DiskLayout>& disks : {std::vector<DiskLayout>{}, std::vector<DiskLayout>{image()}}) {
        const DriveHealthPagePresentation loading = presentDriveHealthPage(disks, false, std::nullopt);
        EXPECT_EQ(loading.title, "Health & Diagnostics");
        EXPECT_EQ(loading.content, Content::loading);
        EXPECT_EQ(loading.subtitle, "Each drive\u2019s own self-check");
        EXPECT_FALSE(loading.showsPicker);
        EXPECT_EQ(loading.disk, std::nullopt);

        // The pick names the image that is in the second list. It is ignored all the same, and the
        // selection comes back as an empty string.
        const DriveHealthPagePresentation empty = presentDriveHealthPage(disks, true, "loop0");
        EXPECT_EQ(empty.content, Content::empty) << "disk images are never drives here";
        EXPECT_EQ(empty.empty, (DriveHealthPagePresentation::Empty{"externaldrive.badge.questionmark", "No drives found",
                                                                    "Connect a drive to see its health."}));
        EXPECT_EQ(empty.pickerSelection, "");
    }
    // Disks known before the first load are shown at once.
    EXPECT_EQ(presentDriveHealthPage({internalNVMe()}, false, std::nullopt).content, Content::report);
}

TEST(DriveHealthPagePresentation, OneDriveNamesItselfInTheSubtitleSeveralGetThePicker) {
    // The image does not count towards the number of drives, so two disks here still mean one
    // drive and no picker.
    const DriveHealthPagePresentation one = presentDriveHealthPage({internalNVMe(), image()}, true, std::nullopt);
    EXPECT_FALSE(one.showsPicker);
    EXPECT_EQ(one.subtitle, "512.11 GB \u00B7 PCIe Gen 4 \u00D74 \u00B7 Samsung SSD 980 PRO 512GB");
    EXPECT_EQ(one.subtitleHelp, std::nullopt);

    const DriveHealthPagePresentation two =
        presentDriveHealthPage({usbStick(), image(), internalNVMe()}, true, std::nullopt);
    ASSERT_TRUE(two.showsPicker);
    EXPECT_EQ(two.pickerLabel, "Drive");
    EXPECT_EQ(two.pickerOptions,
              (std::vector<DriveHealthPagePresentation::PickerOption>{
                  {"sdb", "Flash Drive", "externaldrive", std::nullopt},
                  {"nvme0n1", "Samsung SSD 980 PRO 512GB", "internaldrive", std::nullopt}}));
    // The reporting drive first, though the stick is listed before it.
    EXPECT_EQ(two.pickerSelection, "nvme0n1");
    EXPECT_EQ(two.disk->id, "nvme0n1");
    EXPECT_EQ(two.subtitle, "512.11 GB \u00B7 PCIe Gen 4 \u00D74") << "the picker shows the names";

    // An explicit pick goes before the preference for a reporting drive: the stick reports nothing
    // and is shown.
    const DriveHealthPagePresentation stick = presentDriveHealthPage({usbStick(), internalNVMe()}, true, "sdb");
    EXPECT_EQ(stick.disk->id, "sdb");
    EXPECT_EQ(stick.subtitle, "64 GB \u00B7 USB \u00B7 10 Gb/s");
}

TEST(DriveHealthPagePresentation, WithoutAConnectionTheKindOfDrive) {
    DiskLayout d = disk("sda", "Disk", true);
    // Each case pairs a change to the layout with the word expected for it. The last sets both
    // flags and gets Startup disk, so startup is asked before internal. The layout has no
    // connection, which is what brings this word into the subtitle.
    const std::pair<std::function<void(DiskLayout&)>, const char*> cases[] = {
        {[](DiskLayout&) {}, "External"},
        {[](DiskLayout& x) { x.isInternal = true; }, "Internal"},
        {[](DiskLayout& x) { x.isInternal = x.containsStartup = true; }, "Startup disk"},
    };
    for (const auto& [change, kind] : cases) {
        // A fresh copy for each case, so a flag set by one does not reach the next.
        DiskLayout shaped = d;
        change(shaped);
        EXPECT_EQ(presentDriveHealthPage({shaped}, true, std::nullopt).subtitle,
                  std::string("512.11 GB \u00B7 ") + kind + " \u00B7 Disk");
    }
}

// The disk layouts may know no better than "Disk"; the drive's own facts
// name it: its model, else its kind and device.
TEST(DriveHealthPagePresentation, ADriveIsNamedByItsModelElseItsKindAndDevice) {
    // Without a model the name is built from the kind and the device, giving Virtual disk (vda).
    // The serial number is known here but is not used as a name.
    DiskLayout virtio = disk("vda", "Disk", false);
    virtio.isInternal = virtio.containsStartup = true;
    virtio.health.interconnect = "Virtio";
    virtio.health.connection = "Virtio";
    virtio.health.serialNumber = "10485966631313107278";
    EXPECT_EQ(presentDriveHealthPage({virtio}, true, std::nullopt).subtitle,
              "512.11 GB \u00B7 Virtio \u00B7 Virtual disk (vda)");

    // Here the layout's name is the same bare "Disk", yet a model is known, so the model becomes
    // the title.
    DiskLayout sata = disk("sda", "Disk", true);
    sata.health.interconnect = "SATA";
    sata.health.model = "CT1000MX500SSD1";
    const DriveHealthPagePresentation both = presentDriveHealthPage({virtio, sata}, true, std::nullopt);
    ASSERT_EQ(both.pickerOptions.size(), 2u);
    EXPECT_EQ(both.pickerOptions[0].title, "Virtual disk (vda)");
    EXPECT_EQ(both.pickerOptions[1].title, "CT1000MX500SSD1");
}

TEST(DriveHealthPagePresentation, AnUnpluggedPickFallsBackAndComesBack) {
    DiskLayout sata = disk("sda", "Backup", true);
    // The pick stays "sda" in all four calls and just the list changes. The function is given the
    // pick anew each time, so the caller has to hold on to it while the drive is away.
    DriveHealthPagePresentation p = presentDriveHealthPage({usbStick(), internalNVMe(), sata}, true, "sda");
    EXPECT_EQ(p.disk->id, "sda");
    // The stick comes first in the list, but the NVMe drive is chosen because it reports.
    p = presentDriveHealthPage({usbStick(), internalNVMe()}, true, "sda");
    EXPECT_EQ(p.disk->id, "nvme0n1") << "the first that reports";
    EXPECT_EQ(optionIDs(p), (std::vector<std::string>{"sdb", "nvme0n1"}));
    // No drive in this list reports, so the first one is shown instead of nothing.
    p = presentDriveHealthPage({usbStick()}, true, "sda");
    EXPECT_EQ(p.disk->id, "sdb") << "else the first";
    p = presentDriveHealthPage({usbStick(), internalNVMe(), sata}, true, "sda");
    EXPECT_EQ(p.disk->id, "sda") << "the kept pick shows again";
}

TEST(DriveHealthPagePresentation, LongAndControlCharacterNamesStayOnOneShortLine) {
    DiskLayout odd = internalNVMe();
    // The newline and the tab each become a space, while the direction override U+202E vanishes
    // without one. The result is "Evil Drive evird".
    odd.name = "Evil\nDrive\t\u202Eevird";
    DiskLayout longName = usbStick();
    // 150 letters, one accented letter with a further combining mark, and 148 letters. The title
    // keeps 19 from the start and 20 from the end around the ellipsis, 40 characters in all, and
    // the accented letter falls in the dropped middle.
    longName.name = std::string(150, 'A') + "\u00E9\u0301" + std::string(148, 'Z');
    const DriveHealthPagePresentation p = presentDriveHealthPage({odd, longName}, true, "sdb");
    EXPECT_EQ(p.pickerOptions[0].title, "Evil Drive evird");
    const std::string shortened = std::string(19, 'A') + "\u2026" + std::string(20, 'Z');
    EXPECT_EQ(p.pickerOptions[1].title, shortened);
    EXPECT_EQ(p.pickerOptions[1].accessibilityLabel, longName.name) << "the whole name is read out";

    const DriveHealthPagePresentation one = presentDriveHealthPage({longName}, true, std::nullopt);
    EXPECT_EQ(one.subtitle, "64 GB \u00B7 USB \u00B7 10 Gb/s \u00B7 " + shortened);
    // The help text repeats the whole subtitle with the full name. It is there because the name
    // was shortened; a name that fits leaves it empty, as the one-drive test shows.
    EXPECT_EQ(one.subtitleHelp, "64 GB \u00B7 USB \u00B7 10 Gb/s \u00B7 " + longName.name);
    // Forty characters are kept whole, a combining mark stays with its letter.
    EXPECT_EQ(shortDiskName(std::string(39, 'x') + "e\u0301"), std::string(39, 'x') + "e\u0301");
}

}  // namespace
}  // namespace dravik
