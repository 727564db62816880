#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ContinuousClockReading.h"
#include "core/FileSystemIdentity.h"
#include "core/ScanCategory.h"
#include "core/CleanupPlan.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// Whether a receipt's items can still be brought back.
enum class RecoveryState { available, restored, partial, unavailable };

// One item that went to the Trash.
struct RecoveryItem {
    Uuid id;
    std::string displayName;
    std::string originalPath;
    std::string recoveryPath;
    std::int64_t size = 0;
    std::int64_t itemCount = 0;
    std::optional<FileSystemIdentity> fileSystemIdentity;
    std::optional<double> trashArrivalTime;  // seconds since 1970
    std::optional<bool> wasSubstituted;
    std::optional<std::string> mergesInto;
    std::optional<std::string> contentsSummary;

    bool operator==(const RecoveryItem&) const = default;
};

// One receipt row for an item that did not move, restore or go for good.
struct CleanupFailure {
    Uuid id;
    std::string displayName;
    std::string reason;

    bool operator==(const CleanupFailure&) const = default;

    // Marks that Maintain Mode's final removal of a receipt stopped early.
    static const Uuid finalRemovalStoppedID;
};

// The receipt of one cleanup. Receipts of older versions lack later keys;
// the decoder fills them in so every version's file stays readable.
struct CleanupRecord {
    Uuid id;
    Uuid planID;
    Date completedAt;
    CleanupOrigin origin = CleanupOrigin::manual;
    std::optional<std::string> volumeID;
    std::optional<std::string> volumeName;
    std::optional<std::string> volumeRootPath;
    std::int64_t movedBytes = 0;
    std::int64_t movedItemCount = 0;
    std::vector<ScanCategory> categories;  // distinct, sorted by raw value
    std::vector<RecoveryItem> recoveryItems;
    std::vector<CleanupFailure> failures;
    RecoveryState recoveryState = RecoveryState::unavailable;
    std::int64_t restoredBytes = 0;
    std::int64_t restoredItemCount = 0;
    std::optional<Date> restoredAt;
    std::int64_t permanentlyRemovedBytes = 0;
    std::int64_t permanentlyRemovedItemCount = 0;
    std::optional<Date> permanentlyRemovedAt;
    std::vector<CleanupFailure> recoveryFailures;
    bool finalRemovalRan = false;
    std::int64_t movedLocationCount = 0;
    std::optional<ContinuousClockReading> completedClock;

    // Removes the failure rows of recovery items that are gone, and the
    // final-removal marker once no recovery item is left.
    void dropRecoveryRows(const std::set<Uuid>& forItemsGone);
};

// Progress of a running cleanup; never stored.
struct CleanupProgressState {
    std::optional<ScanCategory> currentCategory;
    std::int64_t completedPlanItems = 0;
    std::int64_t totalPlanItems = 0;
    std::int64_t movedBytes = 0;
    std::int64_t movedItemCount = 0;
    std::int64_t skippedCount = 0;
    std::int64_t totalBytes = 0;
    std::set<Uuid> skippedPlanItemIDs;

    bool operator==(const CleanupProgressState&) const = default;
};

void to_json(Json& j, const RecoveryItem& v);
void from_json(const Json& j, RecoveryItem& v);
void to_json(Json& j, const CleanupFailure& v);
void from_json(const Json& j, CleanupFailure& v);
void to_json(Json& j, const CleanupRecord& v);
void from_json(const Json& j, CleanupRecord& v);

namespace json {
template <>
struct EnumTraits<RecoveryState> {
    static constexpr std::array cases{
        std::pair{RecoveryState::available, std::string_view("available")},
        std::pair{RecoveryState::restored, std::string_view("restored")},
        std::pair{RecoveryState::partial, std::string_view("partial")},
        std::pair{RecoveryState::unavailable, std::string_view("unavailable")},
    };
};
}  // namespace json

}  // namespace dravik
