#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// A virtual-machine manager; its raw value is also the name shown. Libvirt
// and GNOME Boxes are the Linux desktop's own, found by their image folders.
enum class VirtualMachineProvider {
    lima,
    colima,
    podman,
    virtualBox,
    parallels,
    utm,
    vmware,
    tart,
    libvirt,
    gnomeBoxes,
    other
};

namespace json {
template <>
struct EnumTraits<VirtualMachineProvider> {
    static constexpr std::array cases{
        std::pair{VirtualMachineProvider::lima, std::string_view("Lima")},
        std::pair{VirtualMachineProvider::colima, std::string_view("Colima")},
        std::pair{VirtualMachineProvider::podman, std::string_view("Podman")},
        std::pair{VirtualMachineProvider::virtualBox, std::string_view("VirtualBox")},
        std::pair{VirtualMachineProvider::parallels, std::string_view("Parallels")},
        std::pair{VirtualMachineProvider::utm, std::string_view("UTM")},
        std::pair{VirtualMachineProvider::vmware, std::string_view("VMware Fusion")},
        std::pair{VirtualMachineProvider::tart, std::string_view("Tart")},
        std::pair{VirtualMachineProvider::libvirt, std::string_view("libvirt")},
        std::pair{VirtualMachineProvider::gnomeBoxes, std::string_view("GNOME Boxes")},
        std::pair{VirtualMachineProvider::other, std::string_view("Other virtual disks")},
    };
};
}  // namespace json

// Whether the application can delete a machine of this provider through
// the manager's own tool.
bool supportsRemoval(VirtualMachineProvider provider);

// One measured machine, disk or download cache. A plain value.
struct VirtualMachineStorage {
    VirtualMachineProvider provider = VirtualMachineProvider::other;
    std::string nativeID;  // the manager's key: name, upper-case UUID or standardized path
    std::string name;
    std::string state;
    std::optional<std::string> location;  // absolute path of the folder, file or bundle
    std::optional<std::int64_t> allocatedBytes;  // absent when the measurement was incomplete
    std::optional<std::string> identity;  // fingerprint taken when measured (see the service)
    Date discoveredAt;
    std::vector<std::string> measuredPaths;
    bool isDownloadCache = false;

    // Provider raw value, ":", nativeID.
    std::string id() const;
    // The disk areas a removal of the entry changes.
    std::vector<std::string> coveredPaths() const;

    bool operator==(const VirtualMachineStorage&) const = default;
};

// The result of one discovery scan.
struct VirtualMachineScan {
    std::vector<VirtualMachineStorage> machines;
    std::vector<std::string> issues;
    std::vector<std::string> managers;  // display names of the managers whose tool was found

    bool operator==(const VirtualMachineScan&) const = default;
};

// One removal under review.
struct VirtualMachineRemoval {
    static constexpr double kFreshSeconds = 900;
    static constexpr const char* kRefused =
        "Refresh the inventory and shut down this virtual machine in its own app before reviewing deletion.";

    Uuid id;
    VirtualMachineStorage machine;

    // A new review of `machine`; throws ContainerStorageError(kRefused) when
    // it has no identity, may not be removed here or is not shut down, or
    // was measured kFreshSeconds or more before `now`.
    static VirtualMachineRemoval make(const VirtualMachineStorage& machine, Date now);
    // "stopped" or "poweroff", in any letter case.
    static bool isShutDown(std::string_view state);
};

// The stored record of one removal attempt.
struct VirtualMachineReceipt {
    Uuid id;
    Date date;
    std::string name;
    std::string provider;  // stored as text, not as the enumeration
    bool removed = false;
    std::string message;
    std::optional<std::string> trashedPath;
    std::optional<bool> confirmed;

    bool operator==(const VirtualMachineReceipt&) const = default;
};

void to_json(Json& j, const VirtualMachineReceipt& receipt);
void from_json(const Json& j, VirtualMachineReceipt& receipt);

}  // namespace dravik
