/*
 * Carries a cleanup plan from approval to a form with its parts listed, and stores and hashes it.
 * An item that narrows a folder to its old build copies starts without the list of copies; the
 * listing step asks an analyser for it and rebuilds the item with fresh sizes, counts and dates.
 * Another step reorders items by who chose them. These methods return changed copies and leave the
 * original plan alone, so a caller must use the returned value.
 */
#include "core/CleanupPlan.h"

#include <algorithm>

#include "core/Hashing.h"
#include "core/json/FieldTable.h"

namespace dravik {

// Works on a copy, so the item's ids, path, safety and file system identity carry over. Only the
// expected values and the selection are replaced, and they then describe the old copies rather
// than the whole folder.
CleanupPlanItem CleanupPlanItem::listing(const CargoBuildFolderAnalysis& analysis) const {
    CleanupPlanItem item = *this;
    item.expectedSize = analysis.oldBytes();
    item.expectedItemCount = analysis.oldFiles();
    item.expectedModifiedAt.reset();
    // With no copies the date stays absent, since the earlier one described the whole folder.
    if (!analysis.copies.empty()) {
        Date latest = Date::distantPast();
        bool first = true;
        for (const auto& copy : analysis.copies) {
            Date copyDate = Date::distantPast();
            bool any = false;
            for (const auto& e : copy.entries) {
                // The `any` flag lets the first entry set the date whatever its value; a copy
                // without entries stays at the distant past.
                if (!any || e.modified > copyDate) copyDate = e.modified;
                any = true;
            }
            if (first || copyDate > latest) latest = copyDate;
            first = false;
        }
        // The newest entry across all copies wins: copies whose entries date from days 3 and 8,
        // and from day 5, give day 8.
        item.expectedModifiedAt = latest;
    }
    // The copies are stored even when the list is empty, which marks the item as listed, so
    // `needsListing` no longer counts it.
    item.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, analysis.keptCrates, analysis.copies};
    return item;
}

bool CleanupPlan::needsListing() const {
    return std::any_of(items.begin(), items.end(),
                       [](const CleanupPlanItem& i) { return i.selection && !i.selection->copies; });
}

// Keeps the items in their order and may return a plan with no items at all. An exception from the
// analyser leaves the original plan as it was, because only the local copy is being filled.
CleanupPlan CleanupPlan::listingParts(const CargoBuildFolderAnalyzing& analyzer, std::stop_token stop) const {
    CleanupPlan plan = *this;
    plan.items.clear();
    for (const auto& item : items) {
        // Whole-folder items and items already listed pass through untouched, so calling this
        // again on its own result analyses nothing.
        if (!item.selection || item.selection->copies) {
            plan.items.push_back(item);
            continue;
        }
        auto analysis = analyzer.analyze(item.path, true, stop);
        // An item whose folder no longer has old copies is dropped; kept with an empty list, it
        // would ask for a cleanup of nothing.
        if (analysis.copies.empty()) continue;
        plan.items.push_back(item.listing(analysis));
    }
    // Dropped items must leave the picked set too, or it would name ids the plan lacks. The match
    // works because a relisted item keeps its id. An absent set stays absent.
    if (pickedForYou) {
        std::set<Uuid> kept;
        for (const auto& item : plan.items)
            if (pickedForYou->count(item.id)) kept.insert(item.id);
        plan.pickedForYou = std::move(kept);
    }
    return plan;
}

// Takes candidate ids but records plan-item ids in `pickedForYou`. With items A, B, C, D and the
// candidates of A and C picked, the order becomes B, D, A, C and the set holds the ids of A and C.
CleanupPlan CleanupPlan::listingAddedFirst(const std::set<Uuid>& pickedCandidateIDs) const {
    std::vector<CleanupPlanItem> picked, added;
    for (const auto& item : items) (pickedCandidateIDs.count(item.candidateID) ? picked : added).push_back(item);
    // With only one kind of item there is nothing to separate, so the plan comes back whole, with
    // its existing `pickedForYou` unchanged.
    if (picked.empty() || added.empty()) return *this;
    CleanupPlan plan = *this;
    plan.items = std::move(added);
    std::set<Uuid> pickedIDs;
    for (auto& item : picked) {
        // The id is taken before the item is moved from.
        pickedIDs.insert(item.id);
        plan.items.push_back(std::move(item));
    }
    plan.pickedForYou = std::move(pickedIDs);
    return plan;
}

std::int64_t CleanupPlan::reviewFirstCount() const {
    return std::count_if(items.begin(), items.end(),
                         [](const CleanupPlanItem& i) { return i.safety == SafetyLevel::review; });
}

// A field added to the item's equality may be left out here without breaking hashing, but a field
// hashed here must also take part in equality, or equal items could land in different buckets.
std::size_t hashValue(const CleanupPlanItem& v) {
    std::size_t seed = std::hash<Uuid>()(v.id);
    hashCombine(seed, std::hash<Uuid>()(v.candidateID));
    hashCombine(seed, std::hash<std::string>()(v.displayName));
    hashCombine(seed, std::hash<std::string>()(v.path));
    hashCombine(seed, static_cast<std::size_t>(v.category));
    hashCombine(seed, std::hash<std::int64_t>()(v.expectedSize));
    hashCombine(seed, std::hash<std::int64_t>()(v.expectedItemCount));
    hashCombine(seed, hashOptional(v.expectedModifiedAt, [](Date d) { return hashValue(d); }));
    hashCombine(seed, static_cast<std::size_t>(v.safety));
    hashCombine(seed, static_cast<std::size_t>(v.recovery));
    hashCombine(seed, std::hash<std::string>()(v.impact));
    hashCombine(seed, hashOptional(v.fileSystemIdentity, std::hash<FileSystemIdentity>()));
    hashCombine(seed, hashOptional(v.selection, [](const CandidateSelection& s) { return hashValue(s); }));
    return seed;
}

// The optional keys match the members that are `std::optional`.
constexpr auto kCleanupPlanItemFields = json::fields(
    json::key("id", &CleanupPlanItem::id),
    json::key("candidateID", &CleanupPlanItem::candidateID),
    json::key("displayName", &CleanupPlanItem::displayName),
    json::key("path", &CleanupPlanItem::path),
    json::key("category", &CleanupPlanItem::category),
    json::key("expectedSize", &CleanupPlanItem::expectedSize),
    json::key("expectedItemCount", &CleanupPlanItem::expectedItemCount),
    json::optionalKey("expectedModifiedAt", &CleanupPlanItem::expectedModifiedAt),
    json::key("safety", &CleanupPlanItem::safety),
    json::key("recovery", &CleanupPlanItem::recovery),
    json::key("impact", &CleanupPlanItem::impact),
    json::optionalKey("fileSystemIdentity", &CleanupPlanItem::fileSystemIdentity),
    json::optionalKey("selection", &CleanupPlanItem::selection));

void to_json(Json& j, const CleanupPlanItem& v) { kCleanupPlanItemFields.write(j, v); }
void from_json(const Json& j, CleanupPlanItem& v) { kCleanupPlanItemFields.read(j, v); }

constexpr auto kCleanupPlanFields = json::fields(
    json::key("id", &CleanupPlan::id),
    json::key("snapshotID", &CleanupPlan::snapshotID),
    json::key("createdAt", &CleanupPlan::createdAt),
    json::key("items", &CleanupPlan::items),
    json::key("origin", &CleanupPlan::origin),
    json::optionalKey("volumeID", &CleanupPlan::volumeID),
    json::optionalKey("volumeName", &CleanupPlan::volumeName),
    json::optionalKey("volumeRootPath", &CleanupPlan::volumeRootPath),
    json::optionalKey("pickedForYou", &CleanupPlan::pickedForYou));

void to_json(Json& j, const CleanupPlan& v) { kCleanupPlanFields.write(j, v); }
void from_json(const Json& j, CleanupPlan& v) { kCleanupPlanFields.read(j, v); }

}  // namespace dravik
