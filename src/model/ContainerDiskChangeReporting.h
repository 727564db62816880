#pragma once

#include <memory>

#include "model/NeighbourPorts.h"

namespace dravik {

class ContainerStorageModel;

// Hands the central model's three storage-map handlers to the container
// model and to its virtual-machine model, which report the same kinds of
// disk changes. Main thread only, like both models.
class ContainerDiskChangeReporting final : public DiskChangeReporting {
public:
    explicit ContainerDiskChangeReporting(std::shared_ptr<ContainerStorageModel> containers)
        : m_containers(std::move(containers)) {}
    void setDiskChangeCallbacks(Callbacks callbacks) override;

private:
    std::shared_ptr<ContainerStorageModel> m_containers;
};

}  // namespace dravik
