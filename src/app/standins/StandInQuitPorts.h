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

// Stands in for the central model's stop before quitting until its cleanup
// run offers one: nothing is waited for.
class StandInCleanupQuitting final : public CleanupQuitting {
public:
    std::shared_ptr<WorkCompletion> stopCleanupBeforeQuitting(TessikModel&) override { return nullptr; }
};

}  // namespace dravik
