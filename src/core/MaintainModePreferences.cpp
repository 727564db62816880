/*
 * Turns Maintain Mode's choices into byte counts and scan categories, and carries its settings to
 * and from JSON. Each stored struct has one constant field table that drives both writing and
 * reading, so the two directions cannot drift apart on a key. The structs nest: preferences hold a
 * pending proposal and a floor alert, and the proposal holds items. The functions keep no state of
 * their own and work on their arguments alone.
 */
#include "core/MaintainModePreferences.h"

#include "core/Hashing.h"
#include "core/json/FieldTable.h"

namespace dravik {

// Gigabytes are decimal: tenGB gives 10'000'000'000, not 10 times 2^30. With no default case, the
// compiler can warn when a new enumerator has no amount.
std::int64_t bytes(MaintainAutomaticLimit limit) {
    switch (limit) {
        case MaintainAutomaticLimit::fiveGB: return 5'000'000'000;
        case MaintainAutomaticLimit::tenGB: return 10'000'000'000;
        case MaintainAutomaticLimit::twentyFiveGB: return 25'000'000'000;
    }
    // Reached only by a value outside the enumerators, for example one made by a cast.
    return 0;
}

std::int64_t bytes(MaintainFreeSpaceFloor floor) {
    switch (floor) {
        case MaintainFreeSpaceFloor::twentyGB: return 20'000'000'000;
        case MaintainFreeSpaceFloor::fiftyGB: return 50'000'000'000;
        case MaintainFreeSpaceFloor::hundredGB: return 100'000'000'000;
    }
    // A floor of zero, so no amount of free space counts as below it.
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

// The inverse of scanCategory() for the three categories Maintain Mode knows: oldLogs becomes logs
// there and oldLogs again here. A new MaintainModeCategory needs a case in both functions.
std::optional<MaintainModeCategory> maintainCategory(ScanCategory category) {
    switch (category) {
        case ScanCategory::caches: return MaintainModeCategory::applicationCaches;
        case ScanCategory::logs: return MaintainModeCategory::oldLogs;
        case ScanCategory::installers: return MaintainModeCategory::oldInstallers;
        // Other scan categories have no counterpart, and this default also takes in any
        // ScanCategory added later without a compiler warning.
        default: return std::nullopt;
    }
}

// Must stay in step with the item's defaulted equality: equal items have to hash alike, so mix in
// only members that operator== compares.
std::size_t hashValue(const MaintainProposalItem& v) {
    std::size_t seed = std::hash<std::string>()(v.path);
    hashCombine(seed, static_cast<std::size_t>(v.category));
    hashCombine(seed, std::hash<std::int64_t>()(v.expectedSize));
    hashCombine(seed, hashOptional(v.expectedModifiedAt, [](Date d) { return hashValue(d); }));
    hashCombine(seed, std::hash<FileSystemIdentity>()(v.fileSystemIdentity));
    return seed;
}

// The key strings are the stored format. Renaming a member is harmless, but changing its key
// leaves data saved under the old key unmatched. In all four tables optionalKey goes with the
// std::optional members and key with the rest.
constexpr auto kMaintainProposalItemFields = json::fields(
    json::key("path", &MaintainProposalItem::path),
    json::key("category", &MaintainProposalItem::category),
    json::key("expectedSize", &MaintainProposalItem::expectedSize),
    json::optionalKey("expectedModifiedAt", &MaintainProposalItem::expectedModifiedAt),
    json::key("fileSystemIdentity", &MaintainProposalItem::fileSystemIdentity));

void to_json(Json& j, const MaintainProposalItem& v) { kMaintainProposalItemFields.write(j, v); }
void from_json(const Json& j, MaintainProposalItem& v) { kMaintainProposalItemFields.read(j, v); }

// The items are written through the item's own table above, so a change to that table changes
// stored proposals too.
constexpr auto kMaintainProposalFields = json::fields(
    json::key("id", &MaintainProposal::id),
    json::key("createdAt", &MaintainProposal::createdAt),
    json::key("scheduledFor", &MaintainProposal::scheduledFor),
    json::key("snapshotID", &MaintainProposal::snapshotID),
    json::optionalKey("volumeID", &MaintainProposal::volumeID),
    json::optionalKey("volumeName", &MaintainProposal::volumeName),
    json::key("items", &MaintainProposal::items),
    json::key("reviewCandidateCount", &MaintainProposal::reviewCandidateCount),
    json::key("reviewCandidateBytes", &MaintainProposal::reviewCandidateBytes),
    json::optionalKey("noticeClock", &MaintainProposal::noticeClock));

void to_json(Json& j, const MaintainProposal& v) { kMaintainProposalFields.write(j, v); }
void from_json(const Json& j, MaintainProposal& v) { kMaintainProposalFields.read(j, v); }

constexpr auto kMaintainFloorAlertFields = json::fields(
    json::key("at", &MaintainFloorAlert::at),
    json::key("freeBytes", &MaintainFloorAlert::freeBytes),
    json::optionalKey("reviewedAt", &MaintainFloorAlert::reviewedAt));

void to_json(Json& j, const MaintainFloorAlert& v) { kMaintainFloorAlertFields.write(j, v); }
void from_json(const Json& j, MaintainFloorAlert& v) { kMaintainFloorAlertFields.read(j, v); }

// A member added to the struct is not stored until it is listed here, although operator== compares
// it at once.
constexpr auto kMaintainModePreferencesFields = json::fields(
    json::key("enabled", &MaintainModePreferences::enabled),
    json::key("operation", &MaintainModePreferences::operation),
    json::key("cadence", &MaintainModePreferences::cadence),
    json::key("categories", &MaintainModePreferences::categories),
    json::key("automaticLimit", &MaintainModePreferences::automaticLimit),
    json::key("advanceNoticeHours", &MaintainModePreferences::advanceNoticeHours),
    json::key("permanentlyRemoveStagedItems", &MaintainModePreferences::permanentlyRemoveStagedItems),
    json::key("trashGraceDays", &MaintainModePreferences::trashGraceDays),
    json::optionalKey("lastEvaluationAt", &MaintainModePreferences::lastEvaluationAt),
    json::optionalKey("nextEvaluationAt", &MaintainModePreferences::nextEvaluationAt),
    json::optionalKey("lastAutomaticCleanupAt", &MaintainModePreferences::lastAutomaticCleanupAt),
    json::optionalKey("pendingProposal", &MaintainModePreferences::pendingProposal),
    json::optionalKey("freeSpaceFloor", &MaintainModePreferences::freeSpaceFloor),
    json::optionalKey("floorAlert", &MaintainModePreferences::floorAlert));

void to_json(Json& j, const MaintainModePreferences& v) { kMaintainModePreferencesFields.write(j, v); }
void from_json(const Json& j, MaintainModePreferences& v) { kMaintainModePreferencesFields.read(j, v); }

}  // namespace dravik
