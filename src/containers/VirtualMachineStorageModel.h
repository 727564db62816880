#pragma once

#include <memory>
#include <optional>

#include "containers/TaskCompletion.h"
#include "containers/VirtualMachineStorage.h"
#include "core/Observable.h"

namespace dravik {

// The virtual-machine part of the Containers & VMs screen, as far as the
// container model reads it. Stand-in until the virtual-machine model lands:
// it never scans and never removes, so `scan` stays absent and no removal
// runs. Main thread only.
class VirtualMachineStorageModel {
public:
    Observable<std::optional<VirtualMachineScan>> scan;
    // The removal of a machine that runs now; null when none runs.
    std::shared_ptr<TaskCompletion> removalTask;
};

}  // namespace dravik
