#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AreaFixtures.h"
#include "StoryFixtures.h"
#include "storage/OverviewContainerStorage.h"
#include "storage/OverviewStorageInventoryRules.h"

namespace dravik {
namespace {

using K = OverviewStorageKind;
using test::kGB;
using test::mapNode;
using test::usersLayout;

VirtualStorageGroup tile(std::string name, std::vector<VirtualStoragePlace> places) {
    VirtualStorageGroup group;
    group.id = "vm:" + name;
    group.name = std::move(name);
    for (const auto& place : places) group.bytes += place.bytes;
    group.places = std::move(places);
    return group;
}

DiskMapNode pseudo(std::string id, std::int64_t size, std::vector<DiskMapNode> children = {}) {
    DiskMapNode node = mapNode(id, size, std::move(children));
    node.id = std::move(id);
    return node;
}

// A home holding a VirtualBox machine the rules call personal files, a
// Colima engine disk, Docker Desktop's folder (the map ends above its disk
// image), Vagrant boxes and a disk in a folder the person added; a Docker
// data root the map could not read; 10 GB it could not attribute. An
// external drive is mounted at /mnt/ext.
class OverviewContainerStorageTest : public ::testing::Test {
protected:
    const DiskMapNode root = mapNode(
        "/", 100 * kGB,
        {mapNode("/Users/ann", 33 * kGB,
                 {mapNode("/Users/ann/VirtualBox VMs/Win", 8 * kGB, {mapNode("/Users/ann/VirtualBox VMs/Win/Win.vdi", 8 * kGB)}),
                  mapNode("/Users/ann/Documents/notes", 2 * kGB),
                  mapNode("/Users/ann/.colima", 3 * kGB,
                          {mapNode("/Users/ann/.colima/_lima/colima/diffdisk", 2 * kGB),
                           mapNode("/Users/ann/.colima/default/colima.yaml", kGB)}),
                  mapNode("/Users/ann/Library/Containers/com.docker.docker", 3 * kGB),
                  mapNode("/Users/ann/.vagrant.d", kGB), mapNode("/Users/ann/vms/dev.qcow2", 4 * kGB)}),
         mapNode("/var/lib/docker", 0),
         pseudo("disk://hidden", 10 * kGB, {pseudo("disk://hidden/residual", 10 * kGB)})});
    const OverviewStorageInventory mapped = makeInventory(&root, {100 * kGB, 60 * kGB}, std::nullopt, usersLayout());

    ContainerStorageFigure figure{{tile("VirtualBox", {{"Win", {"/Users/ann/VirtualBox VMs/Win"}, 9 * kGB}}),
                                   tile("Docker Engine", {{"", {"/var/lib/docker"}, 5 * kGB}}),
                                   tile("Other virtual disks", {{"dev", {"/Users/ann/vms/dev.qcow2"}, 4 * kGB},
                                                                {"big", {"/mnt/ext/vms/big.qcow2"}, 50 * kGB}}),
                                   tile("Colima", {{"", {"/Users/ann/.colima/_lima/colima/diffdisk"}, 2 * kGB}}),
                                   tile("Docker Desktop", {{"", {"/Users/ann/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw"}, 2 * kGB}}),
                                   tile("Podman", {})},
                                  72 * kGB};

    OverviewStorageInventory shown() const {
        return withContainerStorage(mapped, &root, figure,
                                    [](const std::string& path) { return !path.starts_with("/mnt/ext/"); },
                                    usersLayout());
    }
    static std::int64_t sum(const std::vector<OverviewStorageOwner>& owners) {
        std::int64_t total = 0;
        for (const auto& o : owners) total += o.bytes;
        return total;
    }
    static std::vector<std::string> names(const std::vector<OverviewStorageOwner>& owners) {
        std::vector<std::string> out;
        for (const auto& o : owners) out.push_back(o.name + ":" + std::to_string(o.bytes / kGB));
        return out;
    }
};

TEST_F(OverviewContainerStorageTest, TheAreaTakesTheModelsFiguresFromWhereTheMapBookedThem) {
    ASSERT_EQ(mapped.item(K::containers).bytes, 7 * kGB);
    ASSERT_EQ(mapped.item(K::personalFiles).bytes, 26 * kGB);
    const OverviewStorageInventory inventory = shown();

    // The map's 7 GB less the Colima disk and Docker Desktop's image in the
    // folder it ended with, and the model's 22 GB on this volume.
    EXPECT_EQ(inventory.item(K::containers).bytes, 25 * kGB);
    EXPECT_EQ(inventory.item(K::personalFiles).bytes, 14 * kGB);
    // What the model found beyond the map (Docker's 5 GB, VirtualBox's 1 GB more).
    EXPECT_EQ(inventory.item(K::system).bytes, 4 * kGB);
    std::int64_t used = 0;
    for (const auto& item : inventory.items) used += item.bytes;
    EXPECT_EQ(used, 43 * kGB) << "the areas still add up to the disk's use";
    EXPECT_EQ(inventory.items.front().kind, K::containers) << "areas are ordered again";

    // The tiles with space here, the map's Colima owner giving way to the tile's.
    const auto& owners = inventory.owners.at(K::containers);
    EXPECT_EQ(names(owners), (std::vector<std::string>{"VirtualBox:9", "Docker Engine:5", "Other virtual disks:4",
                                                       "Colima:2", "Docker Desktop:2", "Vagrant:1"}));
    EXPECT_EQ(owners[0].details, (std::vector<OverviewStorageOwnerDetail>{
                                     {"Win", "/Users/ann/VirtualBox VMs/Win", 9 * kGB, false}}));
    EXPECT_EQ(owners[1].details[0].label, "docker");
    EXPECT_EQ(owners[3].details[0].label, "Virtual-machine disk");
    // The personal files' owners and locations no longer hold the machine or the disk.
    const auto& personal = inventory.owners.at(K::personalFiles);
    EXPECT_EQ(sum(personal), 14 * kGB);
    for (const auto& owner : personal)
        for (const auto& detail : owner.details)
            EXPECT_FALSE(detail.path.starts_with("/Users/ann/VirtualBox VMs") || detail.path.starts_with("/Users/ann/vms"))
                << detail.path;
    EXPECT_EQ(sum(inventory.owners.at(K::system)), 4 * kGB);
}

TEST_F(OverviewContainerStorageTest, WithoutATileOnThisVolumeTheMapStands) {
    figure = {{tile("Other virtual disks", {{"big", {"/mnt/ext/vms/big.qcow2"}, 50 * kGB}}), tile("Podman", {})},
              50 * kGB};
    EXPECT_EQ(shown(), mapped);

    // Before any map, the area is the model's alone and takes nothing from elsewhere.
    const OverviewStorageInventory empty = makeInventory(nullptr, {100 * kGB, 60 * kGB}, std::nullopt, usersLayout());
    figure = {{tile("VirtualBox", {{"Win", {"/Users/ann/VirtualBox VMs/Win"}, 9 * kGB}})}, 9 * kGB};
    const auto unmapped =
        withContainerStorage(empty, nullptr, figure, [](const std::string&) { return true; }, usersLayout());
    EXPECT_EQ(unmapped.item(K::containers).bytes, 9 * kGB);
    EXPECT_EQ(unmapped.item(K::system).bytes, 0);
}

TEST_F(OverviewContainerStorageTest, EqualOwnersAreOrderedByName) {
    figure = {{tile("Lima", {{"default", {"/Users/ann/.lima/default"}, kGB}})}, kGB};
    const auto owners = shown().owners.at(K::containers);
    EXPECT_EQ(names(owners), (std::vector<std::string>{"Colima:3", "Docker Desktop:3", "Lima:1", "Vagrant:1"}));
}

}  // namespace
}  // namespace dravik
