// How the Partitioning page tells disks apart and keeps the order of its
// disk tabs while disks come and go.
#include <gtest/gtest.h>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "screens/partitioning/DiskLabels.h"

namespace dravik::test {
namespace {

DiskLayout named(std::string id, std::string name, std::int64_t size) {
    DiskLayout d = disk(std::move(id), {}, std::move(name));
    d.size = size;
    return d;
}

std::vector<std::string> texts(const std::vector<DiskLayout>& disks) {
    std::vector<std::string> out;
    for (const DiskLabel& label : diskLabels(disks)) out.push_back(label.text());
    return out;
}

TEST(DiskLabels, AddSizeAndThenDeviceOnlyWhereNamesMeet) {
    const std::string small = SharedFormatters::shared().bytes(256'000'000);
    const std::string large = SharedFormatters::shared().bytes(512'000'000);
    struct Case {
        const char* what;
        std::vector<DiskLayout> disks;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"names of their own", {named("loop3", "photos.img", 256'000'000), named("sdb", "SanDisk Ultra", 256'000'000)},
         {"photos.img", "SanDisk Ultra"}},
        {"one name, two sizes", {named("sdb", "SanDisk Ultra", 256'000'000), named("sdc", "SanDisk Ultra", 512'000'000)},
         {"SanDisk Ultra · " + small, "SanDisk Ultra · " + large}},
        {"one name and size, and a third of another size",
         {named("loop3", "disk.img", 256'000'000), named("loop4", "disk.img", 256'000'000),
          named("loop5", "disk.img", 512'000'000)},
         {"disk.img · " + small + " · /dev/loop3", "disk.img · " + small + " · /dev/loop4", "disk.img · " + large}},
        {"a name in lines", {named("loop3", "two\nlines\r.img", 1)}, {"two lines .img"}},
        {"no name at all", {named("sdb", "", 1)}, {"Disk"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(c.disks), c.labels) << c.what;

    // A long name keeps its start and its end; two that end alike still part.
    const std::string longName = std::string(280, 'a') + "-holiday-2024.img";
    const std::vector<std::string> longOnes = texts({named("loop3", longName, 1), named("loop4", longName, 2)});
    EXPECT_EQ(longOnes[0].rfind(std::string(20, 'a') + "…", 0), 0u) << longOnes[0];
    EXPECT_NE(longOnes[0].find("-2024.img · "), std::string::npos) << longOnes[0];
    EXPECT_NE(longOnes[0], longOnes[1]);
    EXPECT_LT(characterCount(longOnes[0]), 60u);

    // A disk that went is told apart from those still there.
    const DiskLayout gone = named("loop4", "disk.img", 256'000'000);
    EXPECT_EQ(diskLabel(gone, {named("loop3", "disk.img", 512'000'000)}).text(), "disk.img · " + small);
    EXPECT_EQ(diskLabel(gone, {}), (DiskLabel{"disk.img", std::nullopt, std::nullopt}));
}

TEST(DiskLabels, TabsKeepTheirPlaceAndNewDisksComeLastByDevice) {
    const auto listed = [](std::vector<std::string> ids) {
        std::vector<DiskLayout> disks;
        for (std::string& id : ids) disks.push_back(named(std::move(id), "x", 1));
        return disks;
    };
    std::vector<std::string> order = stableDiskOrder({}, listed({"loop10", "sdb", "loop2", "nvme0n1", "sda"}));
    EXPECT_EQ(order, (std::vector<std::string>{"loop2", "loop10", "nvme0n1", "sda", "sdb"}));
    // The reader's order changes, a disk goes and two come: the rest stay where they were.
    order = stableDiskOrder(order, listed({"sdc", "sdb", "loop10", "loop2", "loop7"}));
    EXPECT_EQ(order, (std::vector<std::string>{"loop2", "loop10", "sdb", "loop7", "sdc"}));
    // A disk that comes back is a new one: at the end.
    order = stableDiskOrder(order, listed({"sdc", "sdb", "loop10", "loop2", "loop7", "nvme0n1"}));
    EXPECT_EQ(order.back(), "nvme0n1");

    EXPECT_TRUE(deviceBefore("sda", "sdaa"));
    EXPECT_TRUE(deviceBefore("nvme0n1", "nvme1n1"));
    EXPECT_TRUE(deviceBefore("loop02", "loop10"));
    EXPECT_FALSE(deviceBefore("loop10", "loop10"));
}

}  // namespace
}  // namespace dravik::test
