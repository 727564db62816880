/*
 * Holds what Maintain Mode is allowed to do and where its schedule stands, as plain values that
 * can be compared, copied and stored. MaintainModePreferences is the root: it carries the person's
 * choices, the evaluation times and at most one pending MaintainProposal, whose items record what
 * each file looked like when it was proposed. The enums are paired with fixed texts through the
 * EnumTraits specializations near the end, and the to_json and from_json functions handle each
 * struct. Items can also be ordered and hashed, so they fit in sorted and unordered containers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ContinuousClockReading.h"
#include "core/FileSystemIdentity.h"
#include "core/ScanCategory.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

enum class MaintainModeOperation { remindersOnly, automaticAfterNotice };
enum class MaintainModeCadence { daily, weekly, monthly };
// The order matters to std::set, which keeps the chosen categories in enumerator order.
enum class MaintainModeCategory { applicationCaches, oldLogs, oldInstallers };
enum class MaintainAutomaticLimit { fiveGB, tenGB, twentyFiveGB };
enum class MaintainFreeSpaceFloor { twentyGB, fiftyGB, hundredGB };
// Not part of the stored settings: none of the structs below has a member of this type.
enum class MaintainNotificationAuthorization { notDetermined, authorized, denied };

std::int64_t bytes(MaintainAutomaticLimit limit);
std::int64_t bytes(MaintainFreeSpaceFloor floor);
ScanCategory scanCategory(MaintainModeCategory category);
// Gives nullopt for a scan category that Maintain Mode does not handle, so check the result before
// using it.
std::optional<MaintainModeCategory> maintainCategory(ScanCategory category);

// One item a proposal may move, as it was when the proposal was made.
struct MaintainProposalItem {
    std::string path;
    ScanCategory category = ScanCategory::caches;
    std::int64_t expectedSize = 0;
    // Empty when no modification date is known; an empty date sorts before any real one and equals
    // only another empty one.
    std::optional<Date> expectedModifiedAt;
    // Takes part in equality, so a different file that now sits at the same path does not make an
    // equal item.
    FileSystemIdentity fileSystemIdentity;

    // Compares member by member in declaration order: path first, then category, size, date and
    // identity. Reordering the members changes how items sort.
    auto operator<=>(const MaintainProposalItem&) const = default;
    bool operator==(const MaintainProposalItem&) const = default;
};

// Over all five fields, so that a set of items can be kept.
std::size_t hashValue(const MaintainProposalItem& v);

// One automatic cleanup that has been scheduled and announced.
struct MaintainProposal {
    Uuid id;
    Date createdAt;
    Date scheduledFor;
    Uuid snapshotID;
    std::optional<std::string> volumeID;
    std::optional<std::string> volumeName;
    std::vector<MaintainProposalItem> items;
    // These two are totals only: the candidates they count are not listed by path here, unlike
    // `items`.
    std::int64_t reviewCandidateCount = 0;
    std::int64_t reviewCandidateBytes = 0;
    std::optional<ContinuousClockReading> noticeClock;

    bool operator==(const MaintainProposal&) const = default;
};

// The last free-space floor alert.
struct MaintainFloorAlert {
    Date at;
    std::int64_t freeBytes = 0;
    // Empty as long as no review of the alert has been recorded.
    std::optional<Date> reviewedAt;

    bool operator==(const MaintainFloorAlert&) const = default;
};

// Maintain Mode's settings and the schedule's state, stored inside the
// person's preferences under "maintainMode".
struct MaintainModePreferences {
    // The defaults form a cautious start: switched off, reminders only, and no permanent removal
    // even after someone switches the mode on.
    bool enabled = false;
    MaintainModeOperation operation = MaintainModeOperation::remindersOnly;
    MaintainModeCadence cadence = MaintainModeCadence::weekly;
    // A set, so a category cannot be chosen twice; it may also be empty, which selects none.
    std::set<MaintainModeCategory> categories{MaintainModeCategory::applicationCaches, MaintainModeCategory::oldLogs,
                                              MaintainModeCategory::oldInstallers};
    MaintainAutomaticLimit automaticLimit = MaintainAutomaticLimit::tenGB;
    std::int64_t advanceNoticeHours = 24;
    bool permanentlyRemoveStagedItems = false;
    std::int64_t trashGraceDays = 7;
    std::optional<Date> lastEvaluationAt;
    std::optional<Date> nextEvaluationAt;
    std::optional<Date> lastAutomaticCleanupAt;
    // One slot, so storing a new proposal replaces the one before it.
    std::optional<MaintainProposal> pendingProposal;
    // Empty means that no floor has been chosen, which differs from a floor of zero bytes.
    std::optional<MaintainFreeSpaceFloor> freeSpaceFloor;
    std::optional<MaintainFloorAlert> floorAlert;

    // Covers the schedule's state as well as the settings: two values with the same choices but
    // different lastEvaluationAt are not equal.
    bool operator==(const MaintainModePreferences&) const = default;
};

void to_json(Json& j, const MaintainProposalItem& v);
void from_json(const Json& j, MaintainProposalItem& v);
void to_json(Json& j, const MaintainProposal& v);
void from_json(const Json& j, MaintainProposal& v);
void to_json(Json& j, const MaintainFloorAlert& v);
void from_json(const Json& j, MaintainFloorAlert& v);
void to_json(Json& j, const MaintainModePreferences& v);
void from_json(const Json& j, MaintainModePreferences& v);

namespace json {
// The texts are tied to the enumerators by name, not by number, so enumerators may be reordered
// without changing them. A new enumerator needs its own pair here, and the compiler does not point
// out a missing one. The same holds for the four tables that follow.
template <>
struct EnumTraits<MaintainModeOperation> {
    static constexpr std::array cases{
        std::pair{MaintainModeOperation::remindersOnly, std::string_view("remindersOnly")},
        std::pair{MaintainModeOperation::automaticAfterNotice, std::string_view("automaticAfterNotice")},
    };
};
template <>
struct EnumTraits<MaintainModeCadence> {
    static constexpr std::array cases{
        std::pair{MaintainModeCadence::daily, std::string_view("daily")},
        std::pair{MaintainModeCadence::weekly, std::string_view("weekly")},
        std::pair{MaintainModeCadence::monthly, std::string_view("monthly")},
    };
};
template <>
struct EnumTraits<MaintainModeCategory> {
    static constexpr std::array cases{
        std::pair{MaintainModeCategory::applicationCaches, std::string_view("applicationCaches")},
        std::pair{MaintainModeCategory::oldLogs, std::string_view("oldLogs")},
        std::pair{MaintainModeCategory::oldInstallers, std::string_view("oldInstallers")},
    };
};
template <>
struct EnumTraits<MaintainAutomaticLimit> {
    static constexpr std::array cases{
        std::pair{MaintainAutomaticLimit::fiveGB, std::string_view("fiveGB")},
        std::pair{MaintainAutomaticLimit::tenGB, std::string_view("tenGB")},
        std::pair{MaintainAutomaticLimit::twentyFiveGB, std::string_view("twentyFiveGB")},
    };
};
template <>
struct EnumTraits<MaintainFreeSpaceFloor> {
    static constexpr std::array cases{
        std::pair{MaintainFreeSpaceFloor::twentyGB, std::string_view("twentyGB")},
        std::pair{MaintainFreeSpaceFloor::fiftyGB, std::string_view("fiftyGB")},
        std::pair{MaintainFreeSpaceFloor::hundredGB, std::string_view("hundredGB")},
    };
};
}  // namespace json

}  // namespace dravik

// Specialized outside namespace dravik because a std template cannot be specialized from inside
// it. It lets std::unordered_set and std::unordered_map take items without naming a hasher. Being
// noexcept, it ends the program if hashValue() throws.
template <>
struct std::hash<dravik::MaintainProposalItem> {
    std::size_t operator()(const dravik::MaintainProposalItem& v) const noexcept { return dravik::hashValue(v); }
};
