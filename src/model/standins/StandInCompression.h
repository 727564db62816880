#pragma once

#include "model/NeighbourPorts.h"

namespace dravik {

// Stands in for the Compress page model until the compression subsystem's
// model takes its place: no savings, nothing ever published.
class StandInCompression final : public CompressionStatus {
public:
    std::optional<std::int64_t> completedSavings() const override { return std::nullopt; }
    Observation observeSavings(std::function<void()>) override { return {}; }
};

}  // namespace dravik
