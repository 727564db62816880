#pragma once

#include <set>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// How far a running restore has come; journaled so that a restore cut off by
// a quit or crash can be folded into its receipt at the next start. Every key
// is required when read.
struct RestoreProgress {
    Uuid recordID;
    std::set<Uuid> restoredItemIDs;
    std::set<Uuid> unavailableItemIDs;
    std::vector<CleanupFailure> failures;
    Date savedAt;

    bool operator==(const RestoreProgress&) const = default;
};

void to_json(Json& j, const RestoreProgress& v);
void from_json(const Json& j, RestoreProgress& v);

}  // namespace dravik
