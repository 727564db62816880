/*
 * Holds the rules that decide which machines may be removed, and the stored form of a removal's
 * receipt. A removal starts as a plan from make(), which copies the machine, so later scans do not
 * alter what was reviewed.
 */
#include "containers/VirtualMachineStorage.h"

#include "containers/ContainerStorageError.h"
#include "core/json/FieldTable.h"

namespace dravik {

bool supportsRemoval(VirtualMachineProvider provider) {
    switch (provider) {
        case VirtualMachineProvider::lima:
        case VirtualMachineProvider::colima:
        case VirtualMachineProvider::virtualBox: return true;
        default: return false;
    }
}

// The provider prefix keeps equal names apart: "Lima:default" and "Colima:default" are two
// entries.
std::string VirtualMachineStorage::id() const { return std::string(rawValue(provider)) + ":" + nativeID; }

std::vector<std::string> VirtualMachineStorage::coveredPaths() const {
    // Measured paths win over the location; with neither, the result is empty.
    if (!measuredPaths.empty()) return measuredPaths;
    if (location) return {*location};
    return {};
}

bool VirtualMachineRemoval::isShutDown(std::string_view state) {
    std::string lower(state);
    // Folds ASCII letters only, so the result does not depend on the locale.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "stopped" || lower == "poweroff";
}

VirtualMachineRemoval VirtualMachineRemoval::make(const VirtualMachineStorage& machine, Date now) {
    const bool removable =
        machine.isDownloadCache || (supportsRemoval(machine.provider) && isShutDown(machine.state));
    // A download cache skips the provider and state tests but still needs an identity and a recent
    // measurement. An age of 899 seconds passes; 900 is refused.
    if (!machine.identity || !removable || !(now - machine.discoveredAt < kFreshSeconds))
        throw ContainerStorageError(kRefused);
    return VirtualMachineRemoval{Uuid::random(), machine};
}

constexpr auto kVirtualMachineReceiptFields = json::fields(
    json::key("id", &VirtualMachineReceipt::id),
    json::key("date", &VirtualMachineReceipt::date),
    json::key("name", &VirtualMachineReceipt::name),
    json::key("provider", &VirtualMachineReceipt::provider),
    json::key("removed", &VirtualMachineReceipt::removed),
    json::key("message", &VirtualMachineReceipt::message),
    json::optionalKey("trashedPath", &VirtualMachineReceipt::trashedPath),
    json::optionalKey("confirmed", &VirtualMachineReceipt::confirmed));

void to_json(Json& j, const VirtualMachineReceipt& v) { kVirtualMachineReceiptFields.write(j, v); }
void from_json(const Json& j, VirtualMachineReceipt& v) { kVirtualMachineReceiptFields.read(j, v); }

}  // namespace dravik
