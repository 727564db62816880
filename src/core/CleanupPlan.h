#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CandidateSelection.h"
#include "core/CargoBuildFolderAnalysis.h"
#include "core/FileSystemIdentity.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// Who started a cleanup.
enum class CleanupOrigin { manual, makeRoom, maintainMode, uninstall, containers };

// One approved item, with the values it had when it was scanned.
struct CleanupPlanItem {
    Uuid id;
    Uuid candidateID;
    std::string displayName;
    std::string path;
    ScanCategory category = ScanCategory::caches;
    std::int64_t expectedSize = 0;
    std::int64_t expectedItemCount = 0;
    std::optional<Date> expectedModifiedAt;
    SafetyLevel safety = SafetyLevel::safe;
    RecoveryMethod recovery = RecoveryMethod::trash;
    std::string impact;
    std::optional<FileSystemIdentity> fileSystemIdentity;
    std::optional<CandidateSelection> selection;

    bool operator==(const CleanupPlanItem&) const = default;

    // The item rebuilt from a fresh analysis of its build folder.
    CleanupPlanItem listing(const CargoBuildFolderAnalysis& analysis) const;
};

// What the person approved, made from one scan. Not equatable.
struct CleanupPlan {
    Uuid id;
    Uuid snapshotID;
    Date createdAt;
    std::vector<CleanupPlanItem> items;
    CleanupOrigin origin = CleanupOrigin::manual;
    std::optional<std::string> volumeID;
    std::optional<std::string> volumeName;
    std::optional<std::string> volumeRootPath;
    std::optional<std::set<Uuid>> pickedForYou;  // plan-item ids picked for the person

    // Some item has a selection whose copies are not listed yet.
    bool needsListing() const;
    // Lists the old build copies of every such item (dropping items with
    // none left). Errors of the analysis, cancellation included, propagate.
    CleanupPlan listingParts(const CargoBuildFolderAnalyzing& analyzer, std::stop_token stop = {}) const;
    // Items the person added first, then those picked for them.
    CleanupPlan listingAddedFirst(const std::set<Uuid>& pickedCandidateIDs) const;
    std::int64_t reviewFirstCount() const;
};

// Over every field; the selection through its own hash.
std::size_t hashValue(const CleanupPlanItem& v);

void to_json(Json& j, const CleanupPlanItem& v);
void from_json(const Json& j, CleanupPlanItem& v);
void to_json(Json& j, const CleanupPlan& v);
void from_json(const Json& j, CleanupPlan& v);

namespace json {
template <>
struct EnumTraits<CleanupOrigin> {
    static constexpr std::array cases{
        std::pair{CleanupOrigin::manual, std::string_view("manual")},
        std::pair{CleanupOrigin::makeRoom, std::string_view("makeRoom")},
        std::pair{CleanupOrigin::maintainMode, std::string_view("maintainMode")},
        std::pair{CleanupOrigin::uninstall, std::string_view("uninstall")},
        std::pair{CleanupOrigin::containers, std::string_view("containers")},
    };
};
}  // namespace json

}  // namespace dravik

template <>
struct std::hash<dravik::CleanupPlanItem> {
    std::size_t operator()(const dravik::CleanupPlanItem& v) const noexcept { return dravik::hashValue(v); }
};
