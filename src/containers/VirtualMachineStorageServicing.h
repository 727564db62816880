#pragma once

#include <string>
#include <vector>

#include "containers/VirtualMachineStorage.h"

namespace dravik {

// What the virtual-machine model asks of its service.
//
// Threads: both calls block and run on worker threads, never the main
// thread; a scan may overlap a removal. Neither fails: a scan reports what
// it could not read as issues, a removal answers every failure with a receipt.
class VirtualMachineStorageServicing {
public:
    virtual ~VirtualMachineStorageServicing() = default;
    virtual VirtualMachineScan scan(const std::vector<std::string>& extraFolders) const = 0;
    virtual VirtualMachineReceipt remove(const VirtualMachineRemoval& removal) = 0;
};

}  // namespace dravik
