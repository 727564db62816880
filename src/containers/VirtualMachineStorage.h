#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// Stand-in until the virtual-machine records land: one measured machine,
// with only what the engine tiles read of it. The container model passes
// the machines of the last scan along and never looks inside.
struct VirtualMachineStorage {
    std::string id;
    std::optional<std::int64_t> allocatedBytes;

    bool operator==(const VirtualMachineStorage&) const = default;
};

// Stand-in until the virtual-machine records land: one discovery scan.
struct VirtualMachineScan {
    std::vector<VirtualMachineStorage> machines;

    bool operator==(const VirtualMachineScan&) const = default;
};

}  // namespace dravik
