#include "model/ContainerDiskChangeReporting.h"

#include "containers/ContainerStorageModel.h"

namespace dravik {

void ContainerDiskChangeReporting::setDiskChangeCallbacks(Callbacks callbacks) {
    auto& machines = m_containers->virtualMachines();
    machines.onDiskChange = callbacks.onDiskChange;
    machines.onTrashed = callbacks.onTrashed;
    machines.onDiskChangeStarting = callbacks.onDiskChangeStarting;
    m_containers->onDiskChange = std::move(callbacks.onDiskChange);
    m_containers->onTrashed = std::move(callbacks.onTrashed);
    m_containers->onDiskChangeStarting = std::move(callbacks.onDiskChangeStarting);
}

}  // namespace dravik
