#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "core/CleanupRecord.h"
#include "platform/Uuid.h"

namespace dravik {

// What one permanent removal did. Never stored by the executor; the model
// folds it into the receipt.
struct PermanentRemovalExecution {
    std::set<Uuid> removedItemIDs;  // deleted completely
    // No longer restorable: the copy had left the Trash already, or only
    // part of it could be deleted.
    std::set<Uuid> goneItemIDs;
    // Bytes freed: a deleted item's size measured just before, a partly
    // deleted item's drop in size (never below 0).
    std::int64_t removedBytes = 0;
    std::int64_t removedItemCount = 0;     // recorded item counts of the items deleted completely
    std::vector<CleanupFailure> failures;  // items left alone or partly deleted, in item order
    bool stopped = false;                  // cancelled, or `authorize` said no

    bool operator==(const PermanentRemovalExecution&) const = default;
};

}  // namespace dravik
