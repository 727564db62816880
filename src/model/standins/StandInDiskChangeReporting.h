#pragma once

#include "model/NeighbourPorts.h"

namespace dravik {

// Stands in for the container storage model and its virtual-machine model
// until those subsystems take its place: keeps the callbacks it is given
// and never calls them, as no container or machine operation exists yet.
class StandInDiskChangeReporting final : public DiskChangeReporting {
public:
    void setDiskChangeCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    const Callbacks& callbacks() const { return m_callbacks; }

private:
    Callbacks m_callbacks;
};

}  // namespace dravik
