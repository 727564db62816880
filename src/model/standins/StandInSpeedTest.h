#pragma once

#include "model/NeighbourPorts.h"

namespace dravik {

// Stands in for the speed-test model until the speed-test subsystem takes
// its place: no test runs and there are no results.
class StandInSpeedTest final : public SpeedTestStatus {
public:
    std::optional<StorageVolume> testing() const override { return std::nullopt; }
    Observation observe(std::function<void()>) override { return {}; }
};

}  // namespace dravik
