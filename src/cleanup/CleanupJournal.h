#pragma once

#include <optional>
#include <variant>

#include "cleanup/RestoreProgress.h"
#include "core/CleanupRecord.h"
#include "core/json/JsonFwd.h"

namespace dravik {

// The item a cleanup is about to move, written to the journal before the
// move so that a run cut off in the middle of it can tell at the next start
// whether it went to the Trash.
struct PendingTrashMove {
    // The receipt row it becomes once moved. `recoveryPath` is where it will
    // land ("" while old build copies are still being gathered); for old build
    // copies `originalPath` is the carrier ("" until it is made) and
    // `mergesInto` the build folder they are gathered from.
    RecoveryItem row;
    Uuid failureID;  // the journal's placeholder row that stands for it until then
    ScanCategory category = ScanCategory::caches;

    bool operator==(const PendingTrashMove&) const = default;
};

void to_json(Json& j, const PendingTrashMove& v);
void from_json(const Json& j, PendingTrashMove& v);

// The state of the one cleanup or restore that is running: the receipt so far
// or the restore's progress. Stored as {"cleanup":{"_0":…}} or
// {"restore":{"_0":…}}; an object with none or both of those keys does not
// decode. A cleanup's journal may add {"pendingMove":…} beside "cleanup":
// older versions skip the key they do not know and read the rest.
struct CleanupJournal {
    std::variant<CleanupRecord, RestoreProgress> value;
    std::optional<PendingTrashMove> pendingMove;  // only beside a cleanup record

    static CleanupJournal cleanup(CleanupRecord record, std::optional<PendingTrashMove> pending = std::nullopt) {
        return CleanupJournal{std::move(record), std::move(pending)};
    }
    static CleanupJournal restore(RestoreProgress progress) { return CleanupJournal{std::move(progress), std::nullopt}; }

    const CleanupRecord* cleanupRecord() const { return std::get_if<CleanupRecord>(&value); }
    const RestoreProgress* restoreProgress() const { return std::get_if<RestoreProgress>(&value); }
};

void to_json(Json& j, const CleanupJournal& v);
void from_json(const Json& j, CleanupJournal& v);

}  // namespace dravik
