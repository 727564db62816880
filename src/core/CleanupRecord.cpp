#include "core/CleanupRecord.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
#include "core/RecordStreams.h"
#include "core/json/JsonStream.h"

namespace dravik {

const Uuid CleanupFailure::finalRemovalStoppedID = *Uuid::parse("0D15C0DE-F1A1-4E00-8000-000000000001");

void CleanupRecord::dropRecoveryRows(const std::set<Uuid>& forItemsGone) {
    auto gone = [&](const CleanupFailure& f) {
        return forItemsGone.count(f.id) > 0 ||
               (recoveryItems.empty() && f.id == CleanupFailure::finalRemovalStoppedID);
    };
    recoveryFailures.erase(std::remove_if(recoveryFailures.begin(), recoveryFailures.end(), gone),
                           recoveryFailures.end());
}

void to_json(Json& j, const RecoveryItem& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("displayName", v.displayName)
        .put("originalPath", v.originalPath)
        .put("recoveryPath", v.recoveryPath)
        .put("size", v.size)
        .put("itemCount", v.itemCount)
        .put("fileSystemIdentity", v.fileSystemIdentity)
        .put("trashArrivalTime", v.trashArrivalTime)
        .put("wasSubstituted", v.wasSubstituted)
        .put("mergesInto", v.mergesInto)
        .put("contentsSummary", v.contentsSummary);
}

void from_json(const Json& j, RecoveryItem& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("displayName", v.displayName);
    r.required("originalPath", v.originalPath);
    r.required("recoveryPath", v.recoveryPath);
    r.required("size", v.size);
    r.required("itemCount", v.itemCount);
    r.optional("fileSystemIdentity", v.fileSystemIdentity);
    r.optional("trashArrivalTime", v.trashArrivalTime);
    r.optional("wasSubstituted", v.wasSubstituted);
    r.optional("mergesInto", v.mergesInto);
    r.optional("contentsSummary", v.contentsSummary);
}

void decodeStream(json::StreamReader& in, RecoveryItem& v) {
    json::StreamFields()
        .required("id", v.id)
        .required("displayName", v.displayName)
        .required("originalPath", v.originalPath)
        .required("recoveryPath", v.recoveryPath)
        .required("size", v.size)
        .required("itemCount", v.itemCount)
        .optional("fileSystemIdentity", v.fileSystemIdentity)
        .optional("trashArrivalTime", v.trashArrivalTime)
        .optional("wasSubstituted", v.wasSubstituted)
        .optional("mergesInto", v.mergesInto)
        .optional("contentsSummary", v.contentsSummary)
        .read(in);
}

void decodeStream(json::StreamReader& in, CleanupFailure& v) {
    json::StreamFields().required("id", v.id).required("displayName", v.displayName).required("reason", v.reason).read(in);
}

void to_json(Json& j, const CleanupFailure& v) {
    json::ObjectWriter(j).put("id", v.id).put("displayName", v.displayName).put("reason", v.reason);
}

void from_json(const Json& j, CleanupFailure& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("displayName", v.displayName);
    r.required("reason", v.reason);
}

void to_json(Json& j, const CleanupRecord& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("planID", v.planID)
        .put("completedAt", v.completedAt)
        .put("origin", v.origin)
        .put("volumeID", v.volumeID)
        .put("volumeName", v.volumeName)
        .put("volumeRootPath", v.volumeRootPath)
        .put("movedBytes", v.movedBytes)
        .put("movedItemCount", v.movedItemCount)
        .put("categories", v.categories)
        .put("recoveryItems", v.recoveryItems)
        .put("failures", v.failures)
        .put("recoveryState", v.recoveryState)
        .put("restoredBytes", v.restoredBytes)
        .put("restoredItemCount", v.restoredItemCount)
        .put("restoredAt", v.restoredAt)
        .put("permanentlyRemovedBytes", v.permanentlyRemovedBytes)
        .put("permanentlyRemovedItemCount", v.permanentlyRemovedItemCount)
        .put("permanentlyRemovedAt", v.permanentlyRemovedAt)
        .put("recoveryFailures", v.recoveryFailures)
        .put("finalRemovalRan", v.finalRemovalRan)
        .put("movedLocationCount", v.movedLocationCount)
        .put("completedClock", v.completedClock);
}

void from_json(const Json& j, CleanupRecord& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("planID", v.planID);
    r.required("completedAt", v.completedAt);
    v.origin = CleanupOrigin::manual;
    r.ifPresent("origin", v.origin);
    r.optional("volumeID", v.volumeID);
    r.optional("volumeName", v.volumeName);
    r.optional("volumeRootPath", v.volumeRootPath);
    r.required("movedBytes", v.movedBytes);
    r.required("movedItemCount", v.movedItemCount);
    r.required("categories", v.categories);
    r.required("recoveryItems", v.recoveryItems);
    r.required("failures", v.failures);
    r.required("recoveryState", v.recoveryState);
    v.restoredBytes = 0;
    r.ifPresent("restoredBytes", v.restoredBytes);
    v.restoredItemCount = 0;
    r.ifPresent("restoredItemCount", v.restoredItemCount);
    r.optional("restoredAt", v.restoredAt);
    v.permanentlyRemovedBytes = 0;
    r.ifPresent("permanentlyRemovedBytes", v.permanentlyRemovedBytes);
    v.permanentlyRemovedItemCount = 0;
    r.ifPresent("permanentlyRemovedItemCount", v.permanentlyRemovedItemCount);
    r.optional("permanentlyRemovedAt", v.permanentlyRemovedAt);
    v.recoveryFailures.clear();
    r.ifPresent("recoveryFailures", v.recoveryFailures);
    v.finalRemovalRan = false;
    r.ifPresent("finalRemovalRan", v.finalRemovalRan);
    if (!r.ifPresent("movedLocationCount", v.movedLocationCount)) {
        // Older receipts: the recovery rows left plus those restored, at least
        // one when anything moved. Saturating, so a hostile file cannot overflow.
        std::int64_t derived =
            saturatingAdd(static_cast<std::int64_t>(v.recoveryItems.size()), v.restoredItemCount);
        v.movedLocationCount = std::max<std::int64_t>(derived, v.movedItemCount > 0 ? 1 : 0);
    }
    r.optional("completedClock", v.completedClock);
}

void decodeStream(json::StreamReader& in, CleanupRecord& v) {
    // Keys of later versions: absent or null reads as the default.
    std::optional<CleanupOrigin> origin;
    std::optional<std::int64_t> restoredBytes, restoredItemCount, permanentlyRemovedBytes, permanentlyRemovedItemCount,
        movedLocationCount;
    std::optional<std::vector<CleanupFailure>> recoveryFailures;
    std::optional<bool> finalRemovalRan;
    json::StreamFields()
        .required("id", v.id)
        .required("planID", v.planID)
        .required("completedAt", v.completedAt)
        .optional("origin", origin)
        .optional("volumeID", v.volumeID)
        .optional("volumeName", v.volumeName)
        .optional("volumeRootPath", v.volumeRootPath)
        .required("movedBytes", v.movedBytes)
        .required("movedItemCount", v.movedItemCount)
        .required("categories", v.categories)
        .required("recoveryItems", v.recoveryItems)
        .required("failures", v.failures)
        .required("recoveryState", v.recoveryState)
        .optional("restoredBytes", restoredBytes)
        .optional("restoredItemCount", restoredItemCount)
        .optional("restoredAt", v.restoredAt)
        .optional("permanentlyRemovedBytes", permanentlyRemovedBytes)
        .optional("permanentlyRemovedItemCount", permanentlyRemovedItemCount)
        .optional("permanentlyRemovedAt", v.permanentlyRemovedAt)
        .optional("recoveryFailures", recoveryFailures)
        .optional("finalRemovalRan", finalRemovalRan)
        .optional("movedLocationCount", movedLocationCount)
        .optional("completedClock", v.completedClock)
        .read(in);
    v.origin = origin.value_or(CleanupOrigin::manual);
    v.restoredBytes = restoredBytes.value_or(0);
    v.restoredItemCount = restoredItemCount.value_or(0);
    v.permanentlyRemovedBytes = permanentlyRemovedBytes.value_or(0);
    v.permanentlyRemovedItemCount = permanentlyRemovedItemCount.value_or(0);
    v.recoveryFailures = std::move(recoveryFailures).value_or(std::vector<CleanupFailure>{});
    v.finalRemovalRan = finalRemovalRan.value_or(false);
    if (movedLocationCount) {
        v.movedLocationCount = *movedLocationCount;
    } else {
        std::int64_t derived = saturatingAdd(static_cast<std::int64_t>(v.recoveryItems.size()), v.restoredItemCount);
        v.movedLocationCount = std::max<std::int64_t>(derived, v.movedItemCount > 0 ? 1 : 0);
    }
}

}  // namespace dravik
