#include "core/MaintainModePreferences.h"

#include "core/Hashing.h"
#include "core/json/JsonCoding.h"

namespace dravik {

std::int64_t bytes(MaintainAutomaticLimit limit) {
    switch (limit) {
        case MaintainAutomaticLimit::fiveGB: return 5'000'000'000;
        case MaintainAutomaticLimit::tenGB: return 10'000'000'000;
        case MaintainAutomaticLimit::twentyFiveGB: return 25'000'000'000;
    }
    return 0;
}

std::int64_t bytes(MaintainFreeSpaceFloor floor) {
    switch (floor) {
        case MaintainFreeSpaceFloor::twentyGB: return 20'000'000'000;
        case MaintainFreeSpaceFloor::fiftyGB: return 50'000'000'000;
        case MaintainFreeSpaceFloor::hundredGB: return 100'000'000'000;
    }
    return 0;
}

ScanCategory scanCategory(MaintainModeCategory category) {
    switch (category) {
        case MaintainModeCategory::applicationCaches: return ScanCategory::caches;
        case MaintainModeCategory::oldLogs: return ScanCategory::logs;
        case MaintainModeCategory::oldInstallers: return ScanCategory::installers;
    }
    return ScanCategory::caches;
}

std::optional<MaintainModeCategory> maintainCategory(ScanCategory category) {
    switch (category) {
        case ScanCategory::caches: return MaintainModeCategory::applicationCaches;
        case ScanCategory::logs: return MaintainModeCategory::oldLogs;
        case ScanCategory::installers: return MaintainModeCategory::oldInstallers;
        default: return std::nullopt;
    }
}

std::size_t hashValue(const MaintainProposalItem& v) {
    std::size_t seed = std::hash<std::string>()(v.path);
    hashCombine(seed, static_cast<std::size_t>(v.category));
    hashCombine(seed, std::hash<std::int64_t>()(v.expectedSize));
    hashCombine(seed, hashOptional(v.expectedModifiedAt, [](Date d) { return hashValue(d); }));
    hashCombine(seed, std::hash<FileSystemIdentity>()(v.fileSystemIdentity));
    return seed;
}

void to_json(Json& j, const MaintainProposalItem& v) {
    json::ObjectWriter(j)
        .put("path", v.path)
        .put("category", v.category)
        .put("expectedSize", v.expectedSize)
        .put("expectedModifiedAt", v.expectedModifiedAt)
        .put("fileSystemIdentity", v.fileSystemIdentity);
}

void from_json(const Json& j, MaintainProposalItem& v) {
    json::ObjectReader r(j);
    r.required("path", v.path);
    r.required("category", v.category);
    r.required("expectedSize", v.expectedSize);
    r.optional("expectedModifiedAt", v.expectedModifiedAt);
    r.required("fileSystemIdentity", v.fileSystemIdentity);
}

void to_json(Json& j, const MaintainProposal& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("createdAt", v.createdAt)
        .put("scheduledFor", v.scheduledFor)
        .put("snapshotID", v.snapshotID)
        .put("volumeID", v.volumeID)
        .put("volumeName", v.volumeName)
        .put("items", v.items)
        .put("reviewCandidateCount", v.reviewCandidateCount)
        .put("reviewCandidateBytes", v.reviewCandidateBytes)
        .put("noticeClock", v.noticeClock);
}

void from_json(const Json& j, MaintainProposal& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("createdAt", v.createdAt);
    r.required("scheduledFor", v.scheduledFor);
    r.required("snapshotID", v.snapshotID);
    r.optional("volumeID", v.volumeID);
    r.optional("volumeName", v.volumeName);
    r.required("items", v.items);
    r.required("reviewCandidateCount", v.reviewCandidateCount);
    r.required("reviewCandidateBytes", v.reviewCandidateBytes);
    r.optional("noticeClock", v.noticeClock);
}

void to_json(Json& j, const MaintainFloorAlert& v) {
    json::ObjectWriter(j).put("at", v.at).put("freeBytes", v.freeBytes).put("reviewedAt", v.reviewedAt);
}

void from_json(const Json& j, MaintainFloorAlert& v) {
    json::ObjectReader r(j);
    r.required("at", v.at);
    r.required("freeBytes", v.freeBytes);
    r.optional("reviewedAt", v.reviewedAt);
}

void to_json(Json& j, const MaintainModePreferences& v) {
    json::ObjectWriter(j)
        .put("enabled", v.enabled)
        .put("operation", v.operation)
        .put("cadence", v.cadence)
        .put("categories", v.categories)
        .put("automaticLimit", v.automaticLimit)
        .put("advanceNoticeHours", v.advanceNoticeHours)
        .put("permanentlyRemoveStagedItems", v.permanentlyRemoveStagedItems)
        .put("trashGraceDays", v.trashGraceDays)
        .put("lastEvaluationAt", v.lastEvaluationAt)
        .put("nextEvaluationAt", v.nextEvaluationAt)
        .put("lastAutomaticCleanupAt", v.lastAutomaticCleanupAt)
        .put("pendingProposal", v.pendingProposal)
        .put("freeSpaceFloor", v.freeSpaceFloor)
        .put("floorAlert", v.floorAlert);
}

void from_json(const Json& j, MaintainModePreferences& v) {
    json::ObjectReader r(j);
    r.required("enabled", v.enabled);
    r.required("operation", v.operation);
    r.required("cadence", v.cadence);
    r.required("categories", v.categories);
    r.required("automaticLimit", v.automaticLimit);
    r.required("advanceNoticeHours", v.advanceNoticeHours);
    r.required("permanentlyRemoveStagedItems", v.permanentlyRemoveStagedItems);
    r.required("trashGraceDays", v.trashGraceDays);
    r.optional("lastEvaluationAt", v.lastEvaluationAt);
    r.optional("nextEvaluationAt", v.nextEvaluationAt);
    r.optional("lastAutomaticCleanupAt", v.lastAutomaticCleanupAt);
    r.optional("pendingProposal", v.pendingProposal);
    r.optional("freeSpaceFloor", v.freeSpaceFloor);
    r.optional("floorAlert", v.floorAlert);
}

}  // namespace dravik
