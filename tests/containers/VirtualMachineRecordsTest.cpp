/*
 * Pins the value records behind the virtual machine list: the stored machine, the removal review
 * made from it and the receipt a removal leaves. The machine tests start from one stopped Lima
 * machine and alter the fields they are about. VirtualMachineRemoval::make then either returns a
 * review or throws ContainerStorageError. Receipts go through the JSON coder in both directions,
 * so key names, key order and value spellings are compared as whole strings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "containers/ContainerStorageError.h"
#include "containers/VirtualMachineStorage.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;

// Ages are counted back from this fixed instant, so the 899.9 and 900 second rows don't depend on
// when the suite runs.
const Date kNow = Date::sinceReferenceDate(800'000'000);

// Passes review as it stands: removable provider, stopped, with an identity, seen 60 seconds ago.
// Measured paths and the cache flag stay at their defaults.
VirtualMachineStorage stoppedLima() {
    VirtualMachineStorage m;
    m.provider = Provider::lima;
    m.nativeID = "default";
    m.name = "default";
    m.state = "Stopped";
    m.location = "/home/p/.lima/default";
    m.allocatedBytes = 4096;
    // Same shape as VirtualMachineStorageService::identity builds: path, device, inode, birth
    // seconds, birth nanoseconds.
    m.identity = "/home/p/.lima/default:2049:12:1700000000:5";
    m.discoveredAt = kNow - 60;
    return m;
}

TEST(VirtualMachineRecordsTest, ProvidersKeepTheirRawValuesOrderAndRemovability) {
    // Compared with allCases by index, so a provider that is added or moved must change at the
    // same position here. The raw values also become the first half of id().
    const std::vector<std::tuple<Provider, std::string, bool>> expected{
        {Provider::lima, "Lima", true},           {Provider::colima, "Colima", true},
        {Provider::podman, "Podman", false},      {Provider::virtualBox, "VirtualBox", true},
        {Provider::parallels, "Parallels", false}, {Provider::utm, "UTM", false},
        {Provider::vmware, "VMware Fusion", false}, {Provider::tart, "Tart", false},
        {Provider::libvirt, "libvirt", false},     {Provider::gnomeBoxes, "GNOME Boxes", false},
        {Provider::other, "Other virtual disks", false},
    };
    const auto all = json::allCases<Provider>();
    // Must stop the test on a mismatch, because the loop indexes expected with positions taken
    // from all.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& [provider, raw, removable] = expected[i];
        EXPECT_EQ(all[i], provider);
        EXPECT_EQ(rawValue(provider), raw);
        EXPECT_EQ(supportsRemoval(provider), removable) << raw;
        EXPECT_EQ(json::enumFromRaw<Provider>(raw), provider);
    }
    // Lookup is case-sensitive and needs the whole raw value: "VMware" alone does not find "VMware
    // Fusion".
    EXPECT_FALSE(json::enumFromRaw<Provider>("lima"));
    EXPECT_FALSE(json::enumFromRaw<Provider>("VMware"));
}

TEST(VirtualMachineRecordsTest, IdAndCoveredPaths) {
    VirtualMachineStorage box = stoppedLima();
    box.provider = Provider::virtualBox;
    box.nativeID = "0D15C0DE-F1A1-4E00-8000-000000000001";
    // The id is the provider's raw value, a colon and the native ID unchanged, even when that ID
    // is itself a path.
    EXPECT_EQ(box.id(), "VirtualBox:0D15C0DE-F1A1-4E00-8000-000000000001");
    EXPECT_EQ(box.coveredPaths(), std::vector<std::string>{"/home/p/.lima/default"});

    VirtualMachineStorage disk = stoppedLima();
    disk.provider = Provider::other;
    disk.nativeID = "/data/vm/disk.qcow2";
    EXPECT_EQ(disk.id(), "Other virtual disks:/data/vm/disk.qcow2");

    VirtualMachineStorage colima = stoppedLima();
    colima.measuredPaths = {"/h/.colima/_lima/colima", "/h/.colima/_lima/_disks/colima/datadisk"};
    // Measured paths replace the location instead of adding to it: the Lima folder is still set
    // here but is not covered.
    EXPECT_EQ(colima.coveredPaths(), colima.measuredPaths);

    VirtualMachineStorage podman = stoppedLima();
    podman.location.reset();
    EXPECT_TRUE(podman.coveredPaths().empty());

    // Every field takes part in equality, absent values equal to absent ones.
    VirtualMachineStorage other = stoppedLima();
    EXPECT_EQ(other, stoppedLima());
    other.isDownloadCache = true;
    EXPECT_NE(other, stoppedLima());
    other = stoppedLima();
    other.identity.reset();
    EXPECT_NE(other, stoppedLima());
}

TEST(VirtualMachineRecordsTest, ReviewNeedsIdentityRemovabilityShutdownAndFreshness) {
    struct Row {
        const char* name;
        std::function<void(VirtualMachineStorage&)> change;
        // Seconds between discovery and the review.
        double age;
        bool allowed;
    };
    // State is compared without case, and VirtualBox's "saved" does not count as shut down. A
    // download cache skips the state and provider conditions, which is why Tart passes there, but
    // it still needs an identity. The age limit is exclusive: 899.9 passes, 900 does not.
    const std::vector<Row> rows{
        {"stopped Lima a minute ago", [](auto&) {}, 60, true},
        {"capitalised stopped", [](auto& m) { m.state = "STOPPED"; }, 60, true},
        {"running", [](auto& m) { m.state = "Running"; }, 60, false},
        {"VirtualBox poweroff", [](auto& m) { m.provider = Provider::virtualBox; m.state = "PowerOff"; }, 60, true},
        {"VirtualBox saved", [](auto& m) { m.provider = Provider::virtualBox; m.state = "saved"; }, 60, false},
        {"no identity", [](auto& m) { m.identity.reset(); }, 60, false},
        {"Podman stopped", [](auto& m) { m.provider = Provider::podman; }, 60, false},
        {"disk in a folder", [](auto& m) { m.provider = Provider::other; m.identity.reset(); }, 60, false},
        {"download cache in any state",
         [](auto& m) { m.provider = Provider::tart; m.state = "Used for new VMs"; m.isDownloadCache = true; }, 60,
         true},
        {"download cache without identity",
         [](auto& m) { m.provider = Provider::tart; m.isDownloadCache = true; m.identity.reset(); }, 60, false},
        {"899.9 seconds", [](auto&) {}, 899.9, true},
        {"900 seconds", [](auto&) {}, 900, false},
    };
    for (const auto& row : rows) {
        VirtualMachineStorage machine = stoppedLima();
        row.change(machine);
        // Set after the change, so the row's age holds whatever the change did.
        machine.discoveredAt = kNow - row.age;
        if (row.allowed) {
            const auto a = VirtualMachineRemoval::make(machine, kNow);
            const auto b = VirtualMachineRemoval::make(machine, kNow);
            EXPECT_EQ(a.machine, machine) << row.name;
            // Two reviews of one machine differ in id, so the id names the review and not the
            // machine.
            EXPECT_NE(a.id, b.id) << row.name;
        } else {
            try {
                VirtualMachineRemoval::make(machine, kNow);
                // Reached when make did not throw; it records the failure and lets the remaining
                // rows run.
                ADD_FAILURE() << row.name << " was allowed";
            } catch (const ContainerStorageError& e) {
                EXPECT_EQ(e.message(), VirtualMachineRemoval::kRefused) << row.name;
            }
        }
    }
}

TEST(VirtualMachineRecordsTest, ReceiptJsonWritesOptionalKeysOnlyWhenSet) {
    VirtualMachineReceipt receipt;
    receipt.id = *Uuid::parse("0d15c0de-f1a1-4e00-8000-000000000001");
    receipt.date = Date::sinceReferenceDate(800'000'000.5);
    receipt.name = "default";
    receipt.provider = "Lima";
    receipt.removed = true;
    receipt.message = "Removed.";
    // Keys come out alphabetically without spaces, and the UUID parsed from lower case is written
    // in upper case. The two unset optionals leave no key, not a null.
    EXPECT_EQ(json::encodeStandard(receipt),
              R"({"date":800000000.5,"id":"0D15C0DE-F1A1-4E00-8000-000000000001","message":"Removed.",)"
              R"("name":"default","provider":"Lima","removed":true})");
    EXPECT_EQ(json::decodeStandard<VirtualMachineReceipt>(json::encodeStandard(receipt)), receipt);

    receipt.trashedPath = "/h/.local/share/Trash/files/cache";
    // False is a set value and must be written, unlike an absent one.
    receipt.confirmed = false;
    EXPECT_EQ(json::encodeStandard(receipt),
              R"({"confirmed":false,"date":800000000.5,"id":"0D15C0DE-F1A1-4E00-8000-000000000001",)"
              R"("message":"Removed.","name":"default","provider":"Lima","removed":true,)"
              R"("trashedPath":"/h/.local/share/Trash/files/cache"})");
    EXPECT_EQ(json::decodeStandard<VirtualMachineReceipt>(json::encodeStandard(receipt)), receipt);
}

TEST(VirtualMachineRecordsTest, ReceiptDecodingIsStrictOnlyAboutRequiredKeys) {
    // Has no braces, so a case can append keys before closing the object.
    const std::string base =
        R"("id":"0d15c0de-f1a1-4e00-8000-000000000001","date":12.5,"name":"n","provider":"Hyper-V",)"
        R"("removed":false,"message":"m")";
    // Null counts as absent for the optional keys and an unknown key is ignored. The provider is
    // plain text, so a name outside VirtualMachineProvider survives decoding.
    const auto lenient = json::decodeStandard<VirtualMachineReceipt>(
        "{" + base + R"(,"trashedPath":null,"confirmed":null,"extra":[1,2]})");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->provider, "Hyper-V");
    EXPECT_EQ(lenient->id.string(), "0D15C0DE-F1A1-4E00-8000-000000000001");
    EXPECT_EQ(lenient->date, Date::sinceReferenceDate(12.5));
    EXPECT_FALSE(lenient->trashedPath);
    EXPECT_FALSE(lenient->confirmed);

    for (const char* key : {"id", "date", "name", "provider", "removed", "message"}) {
        // Parsed afresh for each key, so exactly one is absent at a time.
        Json j = json::parse("{" + base + "}");
        j.erase(key);
        EXPECT_FALSE(json::decodeStandard<VirtualMachineReceipt>(j.dump())) << key;
    }
    // An optional key may be absent or null, but a value of the wrong type fails the whole
    // receipt.
    EXPECT_FALSE(json::decodeStandard<VirtualMachineReceipt>("{" + base + R"(,"confirmed":"yes"})"));
    EXPECT_FALSE(json::decodeStandard<VirtualMachineReceipt>(
        R"({"id":"x","date":1,"name":"n","provider":"Lima","removed":true,"message":"m"})"));
}

}  // namespace
}  // namespace dravik
