#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "core/CleanupRecord.h"
#include "platform/Uuid.h"

namespace dravik {

// What one restore has come to: its result, and the value every checkpoint
// carries (with `stopped` false). Never stored by the executor; the model
// journals it and folds it into the receipt.
struct RestoreExecution {
    std::int64_t restoredItemCount = 0;  // recovery items moved back, each counting 1
    std::int64_t restoredBytes = 0;      // their recorded sizes, not measured again
    std::set<Uuid> restoredItemIDs;
    std::set<Uuid> unavailableItemIDs;     // copies no longer in a Trash that is still there
    std::vector<CleanupFailure> failures;  // in item order, with the extra rows of carriers
    bool stopped = false;                  // cancelled before the last item

    bool operator==(const RestoreExecution&) const = default;
};

}  // namespace dravik
