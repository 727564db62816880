#include "containers/VirtualMachineStorage.h"

#include "containers/ContainerStorageError.h"
#include "core/json/JsonCoding.h"

namespace dravik {

bool supportsRemoval(VirtualMachineProvider provider) {
    switch (provider) {
        case VirtualMachineProvider::lima:
        case VirtualMachineProvider::colima:
        case VirtualMachineProvider::virtualBox: return true;
        default: return false;
    }
}

std::string VirtualMachineStorage::id() const { return std::string(rawValue(provider)) + ":" + nativeID; }

std::vector<std::string> VirtualMachineStorage::coveredPaths() const {
    if (!measuredPaths.empty()) return measuredPaths;
    if (location) return {*location};
    return {};
}

bool VirtualMachineRemoval::isShutDown(std::string_view state) {
    std::string lower(state);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "stopped" || lower == "poweroff";
}

VirtualMachineRemoval VirtualMachineRemoval::make(const VirtualMachineStorage& machine, Date now) {
    const bool removable =
        machine.isDownloadCache || (supportsRemoval(machine.provider) && isShutDown(machine.state));
    if (!machine.identity || !removable || !(now - machine.discoveredAt < kFreshSeconds))
        throw ContainerStorageError(kRefused);
    return VirtualMachineRemoval{Uuid::random(), machine};
}

void to_json(Json& j, const VirtualMachineReceipt& r) {
    json::ObjectWriter(j)
        .put("id", r.id)
        .put("date", r.date)
        .put("name", r.name)
        .put("provider", r.provider)
        .put("removed", r.removed)
        .put("message", r.message)
        .put("trashedPath", r.trashedPath)
        .put("confirmed", r.confirmed);
}

void from_json(const Json& j, VirtualMachineReceipt& r) {
    json::ObjectReader reader(j);
    reader.required("id", r.id);
    reader.required("date", r.date);
    reader.required("name", r.name);
    reader.required("provider", r.provider);
    reader.required("removed", r.removed);
    reader.required("message", r.message);
    reader.optional("trashedPath", r.trashedPath);
    reader.optional("confirmed", r.confirmed);
}

}  // namespace dravik
