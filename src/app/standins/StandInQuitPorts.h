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

}  // namespace dravik
