/*
 * Checks how container engines, their disk images and virtual machines are gathered into tiles
 * whose byte totals count no image twice. The main test is a table: each case gives the engines,
 * their disks, the machines and a test for installed engines, and lists the tiles expected in
 * exact order. One loop compares every case field by field and also checks that the places of a
 * tile add up to its bytes. Two shorter tests cover the places themselves and the count of running
 * machines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/VirtualStorageGrouping.h"
#include "core/Saturating.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;
using Locations = std::unordered_map<ContainerEngine, std::vector<ContainerDiskLocation>>;

constexpr std::int64_t GB = 1'000'000'000;
// The folder of the Colima machine in these cases. A disk image below it is already part of that
// machine's measured size.
const std::string F = "/home/p/.colima/_lima/colima";

// The table expects engine:/other.sock for an engine with that socket path, so the path serves as
// the engine's ID. Two engines with the same name therefore still get separate tiles.
const ContainerEngine kColima{"Colima", "/home/p/.colima/default/docker.sock", {".colima/_lima/_disks"}};
const ContainerEngine kDocker{"Docker Desktop", "/home/p/.docker/desktop/docker.sock", {}};

// The ID the table expects is the provider's name, a colon and the native ID, such as
// Colima:default. Without bytes the machine counts as unmeasured, even when it has paths.
VirtualMachineStorage machine(Provider provider, std::string name, std::optional<std::int64_t> bytes,
                              std::vector<std::string> measured = {}, std::optional<std::string> location = {},
                              std::string state = "Stopped") {
    VirtualMachineStorage m;
    m.provider = provider;
    m.nativeID = name;
    m.name = std::move(name);
    m.state = std::move(state);
    m.location = std::move(location);
    m.allocatedBytes = bytes;
    m.measuredPaths = std::move(measured);
    return m;
}

// A tile as the table expects it: id, name, bytes, shares, machine ids.
struct Tile {
    std::string id;
    std::int64_t bytes;
    bool sharesEngineDisk;
    std::vector<std::string> machines;
    // Empty for an engine that runs no machines of a known provider, such as kDocker. A Colima
    // engine has Provider::colima even when its tile holds no machine.
    std::optional<Provider> provider;
};

struct Case {
    const char* what;
    std::vector<ContainerEngine> engines;
    Locations locations;
    std::vector<VirtualMachineStorage> machines;
    // Asked per engine. An engine that is not installed still gets a tile if it has a disk or
    // takes a machine; without either it is left out, while an installed one is shown with 0
    // bytes.
    std::function<bool(const ContainerEngine&)> installed;
    std::vector<Tile> expected;
};

const auto kAll = [](const ContainerEngine&) { return true; };
const auto kNone = [](const ContainerEngine&) { return false; };

TEST(VirtualStorageGroupingTest, TilesFollowTheEnginesTheMachinesAndTheOrder) {
    const auto colimaVM = machine(Provider::colima, "default", 30 * GB, {F});
    // Has the same path as colimaVM but no size. Leaving out the disks below that path would lose
    // their bytes, so here they must be counted.
    const auto unmeasured = machine(Provider::colima, "default", std::nullopt, {F});
    // The first image lies in the machine's folder and the second outside it. With the measured
    // machine the tile is 30 + 1 = 31 GB and shares the engine's disk; with the unmeasured one it
    // is 20 + 1 = 21 GB and does not.
    const Locations inside{{kColima, {{F + "/diffdisk", 20 * GB}, {"/home/p/other.raw", 1 * GB}}}};
    // Paths are compared by whole components after resolving dots. In the sibling case, the folder
    // ending in colima2 (1 byte) and the parent folder (4) are counted, while the machine's folder
    // itself (2) and the path with /./x/../ (8) are covered by the machine, which leaves 30 GB +
    // 5.
    const std::vector<Case> cases{
        {"nothing at all", {}, {}, {}, kAll, {}},
        {"an uninstalled engine without disks or machines", {kDocker}, {}, {}, kNone, {}},
        {"an uninstalled engine with a leftover disk",
         {kDocker},
         {{kDocker, {{"/home/p/Docker.raw", 5}}}},
         {},
         kNone,
         {{"engine:" + kDocker.id(), 5, false, {}, std::nullopt}}},
        {"an installed engine without disks", {kDocker}, {}, {}, kAll,
         {{"engine:" + kDocker.id(), 0, false, {}, std::nullopt}}},
        {"a disk inside the measured machine folder counts once",
         {kColima},
         inside,
         {colimaVM},
         kAll,
         {{"engine:" + kColima.id(), 31 * GB, true, {"Colima:default"}, Provider::colima}}},
        {"an unmeasured machine excludes nothing and counts 0",
         {kColima},
         inside,
         {unmeasured},
         kAll,
         {{"engine:" + kColima.id(), 21 * GB, false, {"Colima:default"}, Provider::colima}}},
        {"a sibling whose name starts with the folder's, the folder itself and its parent",
         {kColima},
         {{kColima, {{F + "2/diffdisk", 1}, {F, 2}, {"/home/p/.colima/_lima", 4}, {F + "/./x/../disk", 8}}}},
         {colimaVM},
         kAll,
         {{"engine:" + kColima.id(), 30 * GB + 1 + 4, true, {"Colima:default"}, Provider::colima}}},
        {"a measured machine without paths excludes nothing",
         {kColima},
         inside,
         {machine(Provider::colima, "bare", 7)},
         kAll,
         {{"engine:" + kColima.id(), 21 * GB + 7, false, {"Colima:bare"}, Provider::colima}}},
        {"an uninstalled Colima engine still takes its machines",
         {kColima},
         {},
         {colimaVM},
         kNone,
         {{"engine:" + kColima.id(), 30 * GB, false, {"Colima:default"}, Provider::colima}}},
        {"Colima machines without the engine form a provider tile",
         {kDocker},
         {},
         {colimaVM},
         kNone,
         {{"vm:Colima", 30 * GB, false, {"Colima:default"}, Provider::colima}}},
        {"two engines named Colima: the first takes the machines",
         {kColima, ContainerEngine{"Colima", "/other.sock", {}}},
         {},
         {colimaVM},
         kAll,
         {{"engine:" + kColima.id(), 30 * GB, false, {"Colima:default"}, Provider::colima},
          {"engine:/other.sock", 0, false, {}, Provider::colima}}},
        {"equal sizes sort by name in byte order, equal names keep their order",
         {kDocker},
         {},
         {machine(Provider::podman, "p", 3), machine(Provider::lima, "l", 3), machine(Provider::virtualBox, "v", 3),
          machine(Provider::vmware, "w", 3), machine(Provider::other, "/d/disk.vmdk", 3)},
         kAll,
         {{"vm:Lima", 3, false, {"Lima:l"}, Provider::lima},
          {"vm:Other virtual disks", 3, false, {"Other virtual disks:/d/disk.vmdk"}, Provider::other},
          {"vm:Podman", 3, false, {"Podman:p"}, Provider::podman},
          {"vm:VMware Fusion", 3, false, {"VMware Fusion:w"}, Provider::vmware},
          {"vm:VirtualBox", 3, false, {"VirtualBox:v"}, Provider::virtualBox},
          {"engine:" + kDocker.id(), 0, false, {}, std::nullopt}}},
        {"machines keep their input order inside a tile; unmeasured count 0",
         {},
         {},
         {machine(Provider::lima, "b", 2), machine(Provider::tart, "t", 1), machine(Provider::lima, "a", std::nullopt)},
         kAll,
         {{"vm:Lima", 2, false, {"Lima:b", "Lima:a"}, Provider::lima},
          {"vm:Tart", 1, false, {"Tart:t"}, Provider::tart}}},
        {"huge sizes saturate",
         {kColima},
         {{kColima, {{"/a", std::numeric_limits<std::int64_t>::max()}}}},
         {machine(Provider::colima, "x", std::numeric_limits<std::int64_t>::max())},
         kAll,
         {{"engine:" + kColima.id(), std::numeric_limits<std::int64_t>::max(), false, {"Colima:x"},
           Provider::colima}}},
    };
    for (const auto& c : cases) {
        const auto tiles = VirtualStorageGrouping::groups(c.engines, c.locations, c.machines, c.installed);
        // Must be an ASSERT: the loop below indexes the expected tiles by the position of the
        // actual ones and would run past the end if the counts differed.
        ASSERT_EQ(tiles.size(), c.expected.size()) << c.what;
        // Comparing by position makes the order part of the test. Larger tiles come first and
        // equal sizes go by name in byte order, so VMware Fusion precedes VirtualBox because a
        // capital M sorts before a small i.
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto& tile = tiles[i];
            const auto& want = c.expected[i];
            EXPECT_EQ(tile.id, want.id) << c.what << " #" << i;
            EXPECT_EQ(tile.bytes, want.bytes) << c.what << " #" << i;
            EXPECT_EQ(tile.sharesEngineDisk, want.sharesEngineDisk) << c.what << " #" << i;
            EXPECT_EQ(tile.provider, want.provider) << c.what << " #" << i;
            std::vector<std::string> ids;
            for (const auto& m : tile.machines) ids.push_back(m.id());
            EXPECT_EQ(ids, want.machines) << c.what << " #" << i;
            std::int64_t placed = 0;
            // Saturates like the tile's own total. In the case with huge sizes two places hold the
            // largest integer each, and a plain sum would overflow.
            for (const auto& place : tile.places) placed = saturatingAdd(placed, place.bytes);
            EXPECT_EQ(placed, tile.bytes) << c.what << " #" << i << ": a tile's bytes are its places'";
            // A tile with an engine takes the engine's name. One without is named after its
            // provider, and its ID is that name with vm: in front.
            if (tile.engine) {
                EXPECT_EQ(tile.name, tile.engine->rawValue) << c.what;
            } else {
                EXPECT_EQ("vm:" + tile.name, tile.id) << c.what;
            }
        }
    }
}

// The places say where a tile's bytes lie: the disk images it counts, then
// its measured machines at every path their size covers.
TEST(VirtualStorageGroupingTest, PlacesAreTheCountedDisksThenTheMeasuredMachines) {
    // The machine's second path lies outside its folder, so the place has to list both paths to
    // cover the 30 GB.
    const std::string disk = "/home/p/.colima/_lima/_disks/colima/datadisk";
    const auto tiles = VirtualStorageGrouping::groups(
        {kColima}, {{kColima, {{F + "/diffdisk", 20 * GB}, {"/home/p/other.raw", 1 * GB}}}},
        {machine(Provider::colima, "default", 30 * GB, {F, disk}), machine(Provider::colima, "new", std::nullopt, {})},
        kAll);
    ASSERT_EQ(tiles.size(), 1u);
    // Two places for two machines and two images: diffdisk is already inside the measured folder,
    // and the machine without a size has no bytes to place. The image comes first although it is
    // the smaller one.
    EXPECT_EQ(tiles[0].places, (std::vector<VirtualStoragePlace>{{"", {"/home/p/other.raw"}, 1 * GB},
                                                                 {"default", {F, disk}, 30 * GB}}));
}

TEST(VirtualStorageGroupingTest, RunningMachinesAreCountedInAnyLetterCase) {
    // Filled by hand, without the grouping, because the count looks only at the state of the
    // machines in the group.
    VirtualStorageGroup group;
    group.machines = {machine(Provider::lima, "a", 1, {}, {}, "Running"),
                      machine(Provider::lima, "b", 1, {}, {}, "running"),
                      machine(Provider::lima, "c", 1, {}, {}, "stopped"),
                      machine(Provider::lima, "d", 1, {}, {}, "running ")};
    // Counts a and b. The state must match as a whole, so the trailing space keeps d out.
    EXPECT_EQ(group.runningMachineCount(), 2);
}

}  // namespace
}  // namespace dravik
