#pragma once

#include "model/NeighbourPorts.h"

namespace dravik {

// Stands in for the partitioning and format-conversion model until the
// partitioning subsystem takes its place: never busy, no working text, no
// conversion phase, no notices.
class StandInPartitioning final : public PartitioningStatus {
public:
    bool isBusy() const override { return false; }
    Observation observe(std::function<void()>) override { return {}; }
    void setOnNotice(std::function<void(const std::string&)>) override {}
};

}  // namespace dravik
