#pragma once

#include <memory>

#include "app/AppPorts.h"

namespace dravik {

// Stands in for the partitioning model until it is built: no conversion
// ever runs, so a quit is always confirmed.
class StandInQuitConfirmation final : public QuitConfirming {
public:
    bool confirmQuit() override { return true; }
};

// Stands in for the container model until it is built: no container
// cleanup or machine removal ever runs.
class StandInContainerWork final : public FinishingWork {
public:
    std::shared_ptr<WorkCompletion> finishingWork(double) override { return nullptr; }
};

}  // namespace dravik
