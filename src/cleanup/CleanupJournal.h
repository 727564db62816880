#pragma once

#include <variant>

#include "cleanup/RestoreProgress.h"
#include "core/CleanupRecord.h"
#include "core/json/JsonFwd.h"

namespace dravik {

// The state of the one cleanup or restore that is running: the receipt so far
// or the restore's progress. Stored as {"cleanup":{"_0":…}} or
// {"restore":{"_0":…}}; an object with none or both of those keys does not
// decode.
struct CleanupJournal {
    std::variant<CleanupRecord, RestoreProgress> value;

    static CleanupJournal cleanup(CleanupRecord record) { return CleanupJournal{std::move(record)}; }
    static CleanupJournal restore(RestoreProgress progress) { return CleanupJournal{std::move(progress)}; }

    const CleanupRecord* cleanupRecord() const { return std::get_if<CleanupRecord>(&value); }
    const RestoreProgress* restoreProgress() const { return std::get_if<RestoreProgress>(&value); }
};

void to_json(Json& j, const CleanupJournal& v);
void from_json(const Json& j, CleanupJournal& v);

}  // namespace dravik
