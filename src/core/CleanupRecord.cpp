/*
 * Stores cleanup receipts and prunes their recovery failures. Each type has one field table that
 * serves writing, reading from a parsed document and reading from a stream, so the three cannot
 * disagree about keys or defaults. A receipt without a moved location count gets one derived from
 * its other fields.
 */
#include "core/CleanupRecord.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/RecordStreams.h"
#include "core/json/FieldTable.h"

namespace dravik {

// A fixed id for the failure row that belongs to the final removal as a whole rather than to one
// item. Receipts are stored with their failure ids, so changing the value would leave rows in
// saved receipts unrecognised. The text must be a valid UUID, because the parse result is
// dereferenced directly.
const Uuid CleanupFailure::finalRemovalStoppedID = *Uuid::parse("0D15C0DE-F1A1-4E00-8000-000000000001");

// Removes failure rows for the given items, plus the row about the stopped removal once no
// recovery items are left. `recoveryItems` is read as it stands, so take finished items out of it
// before calling; otherwise that row stays. With one item still listed, only the rows named in
// `forItemsGone` go.
void CleanupRecord::dropRecoveryRows(const std::set<Uuid>& forItemsGone) {
    auto gone = [&](const CleanupFailure& f) {
        return forItemsGone.count(f.id) > 0 ||
               (recoveryItems.empty() && f.id == CleanupFailure::finalRemovalStoppedID);
    };
    // The rows that stay keep their order.
    recoveryFailures.erase(std::remove_if(recoveryFailures.begin(), recoveryFailures.end(), gone),
                           recoveryFailures.end());
}

namespace {

// The keys marked optional belong to values an item may lack; the others describe what was moved
// and where it lies.
constexpr auto kRecoveryItemFields = json::fields(
    json::key("id", &RecoveryItem::id),
    json::key("displayName", &RecoveryItem::displayName),
    json::key("originalPath", &RecoveryItem::originalPath),
    json::key("recoveryPath", &RecoveryItem::recoveryPath),
    json::key("size", &RecoveryItem::size),
    json::key("itemCount", &RecoveryItem::itemCount),
    json::optionalKey("fileSystemIdentity", &RecoveryItem::fileSystemIdentity),
    json::optionalKey("trashArrivalTime", &RecoveryItem::trashArrivalTime),
    json::optionalKey("wasSubstituted", &RecoveryItem::wasSubstituted),
    json::optionalKey("mergesInto", &RecoveryItem::mergesInto),
    json::optionalKey("contentsSummary", &RecoveryItem::contentsSummary));

// These rows serve both failure lists of a receipt, `failures` and `recoveryFailures`.
constexpr auto kCleanupFailureFields = json::fields(
    json::key("id", &CleanupFailure::id),
    json::key("displayName", &CleanupFailure::displayName),
    json::key("reason", &CleanupFailure::reason));

// Hand-written hook: receipts older than movedLocationCount count the
// recovery rows left plus those restored, at least one when anything moved.
// Saturating, so a hostile file cannot overflow.
std::int64_t derivedMovedLocationCount(const CleanupRecord& v) {
    // Reads three other fields of the record, so they must be filled in before this runs; the
    // table below names them ahead of the count.
    const std::int64_t derived =
        saturatingAdd(static_cast<std::int64_t>(v.recoveryItems.size()), v.restoredItemCount);
    // Two rows left and three restored give 5. No rows and none restored give 1 if
    // `movedItemCount` is 7, and 0 if it is 0. The lower bound also keeps a negative restored
    // count in a file from producing a negative result.
    return std::max<std::int64_t>(derived, v.movedItemCount > 0 ? 1 : 0);
}

// Keys added by later versions read as their defaults when absent.
constexpr auto kCleanupRecordFields = json::fields(
    json::key("id", &CleanupRecord::id),
    json::key("planID", &CleanupRecord::planID),
    json::key("completedAt", &CleanupRecord::completedAt),
    json::keyOr("origin", &CleanupRecord::origin, CleanupOrigin::manual),
    json::optionalKey("volumeID", &CleanupRecord::volumeID),
    json::optionalKey("volumeName", &CleanupRecord::volumeName),
    json::optionalKey("volumeRootPath", &CleanupRecord::volumeRootPath),
    json::key("movedBytes", &CleanupRecord::movedBytes),
    json::key("movedItemCount", &CleanupRecord::movedItemCount),
    json::key("categories", &CleanupRecord::categories),
    json::key("recoveryItems", &CleanupRecord::recoveryItems),
    json::key("failures", &CleanupRecord::failures),
    json::key("recoveryState", &CleanupRecord::recoveryState),
    json::keyOr("restoredBytes", &CleanupRecord::restoredBytes),
    json::keyOr("restoredItemCount", &CleanupRecord::restoredItemCount),
    json::optionalKey("restoredAt", &CleanupRecord::restoredAt),
    json::keyOr("permanentlyRemovedBytes", &CleanupRecord::permanentlyRemovedBytes),
    json::keyOr("permanentlyRemovedItemCount", &CleanupRecord::permanentlyRemovedItemCount),
    json::optionalKey("permanentlyRemovedAt", &CleanupRecord::permanentlyRemovedAt),
    json::keyOr("recoveryFailures", &CleanupRecord::recoveryFailures),
    json::keyOr("finalRemovalRan", &CleanupRecord::finalRemovalRan),
    json::keyOr("movedLocationCount", &CleanupRecord::movedLocationCount, &derivedMovedLocationCount),
    json::optionalKey("completedClock", &CleanupRecord::completedClock));

}  // namespace

void to_json(Json& j, const RecoveryItem& v) { kRecoveryItemFields.write(j, v); }
void from_json(const Json& j, RecoveryItem& v) { kRecoveryItemFields.read(j, v); }
// Uses the same table as `from_json`, so a key added there is understood by both ways of reading.
void decodeStream(json::StreamReader& in, RecoveryItem& v) { kRecoveryItemFields.readStream(in, v); }

void to_json(Json& j, const CleanupFailure& v) { kCleanupFailureFields.write(j, v); }
void from_json(const Json& j, CleanupFailure& v) { kCleanupFailureFields.read(j, v); }
void decodeStream(json::StreamReader& in, CleanupFailure& v) { kCleanupFailureFields.readStream(in, v); }

void to_json(Json& j, const CleanupRecord& v) { kCleanupRecordFields.write(j, v); }
void from_json(const Json& j, CleanupRecord& v) { kCleanupRecordFields.read(j, v); }
// The derived moved location count comes from the shared table too, so a receipt lacking that key
// is covered here as it is in `from_json`.
void decodeStream(json::StreamReader& in, CleanupRecord& v) { kCleanupRecordFields.readStream(in, v); }

}  // namespace dravik
