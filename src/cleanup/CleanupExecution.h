#pragma once

#include "core/CleanupRecord.h"

namespace dravik {

// What moving one plan to the Trash came to: the receipt of the run.
struct CleanupExecution {
    CleanupRecord record;
};

}  // namespace dravik
