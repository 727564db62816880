/*
 * Gives one set of disk-change handlers to two reporters, the virtual machines and the leftovers,
 * so that a change seen by either reaches the same handlers.
 */
#include "model/ContainerDiskChangeReporting.h"

#include "containers/ContainerStorageModel.h"

namespace dravik {

void ContainerDiskChangeReporting::setDiskChangeCallbacks(Callbacks callbacks) {
    auto& machines = m_containers->virtualMachines();
    machines.onDiskChange = callbacks.onDiskChange;
    machines.onTrashed = callbacks.onTrashed;
    machines.onDiskChangeStarting = callbacks.onDiskChangeStarting;
    // The handlers are moved only here, after the machines took their copies; moved earlier, those
    // copies would be taken from moved-from functions.
    m_containers->leftovers().connect({std::move(callbacks.onDiskChange), std::move(callbacks.onTrashed),
                                       std::move(callbacks.onDiskChangeStarting)});
}

}  // namespace dravik
