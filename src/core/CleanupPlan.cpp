#include "core/CleanupPlan.h"

#include <algorithm>

#include "core/Hashing.h"
#include "core/json/JsonCoding.h"

namespace dravik {

CleanupPlanItem CleanupPlanItem::listing(const CargoBuildFolderAnalysis& analysis) const {
    CleanupPlanItem item = *this;
    item.expectedSize = analysis.oldBytes();
    item.expectedItemCount = analysis.oldFiles();
    item.expectedModifiedAt.reset();
    if (!analysis.copies.empty()) {
        Date latest = Date::distantPast();
        bool first = true;
        for (const auto& copy : analysis.copies) {
            Date copyDate = Date::distantPast();
            bool any = false;
            for (const auto& e : copy.entries) {
                if (!any || e.modified > copyDate) copyDate = e.modified;
                any = true;
            }
            if (first || copyDate > latest) latest = copyDate;
            first = false;
        }
        item.expectedModifiedAt = latest;
    }
    item.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, analysis.keptCrates, analysis.copies};
    return item;
}

bool CleanupPlan::needsListing() const {
    return std::any_of(items.begin(), items.end(),
                       [](const CleanupPlanItem& i) { return i.selection && !i.selection->copies; });
}

CleanupPlan CleanupPlan::listingParts(const CargoBuildFolderAnalyzing& analyzer, std::stop_token stop) const {
    CleanupPlan plan = *this;
    plan.items.clear();
    for (const auto& item : items) {
        if (!item.selection || item.selection->copies) {
            plan.items.push_back(item);
            continue;
        }
        auto analysis = analyzer.analyze(item.path, true, stop);
        if (analysis.copies.empty()) continue;
        plan.items.push_back(item.listing(analysis));
    }
    if (pickedForYou) {
        std::set<Uuid> kept;
        for (const auto& item : plan.items)
            if (pickedForYou->count(item.id)) kept.insert(item.id);
        plan.pickedForYou = std::move(kept);
    }
    return plan;
}

CleanupPlan CleanupPlan::listingAddedFirst(const std::set<Uuid>& pickedCandidateIDs) const {
    std::vector<CleanupPlanItem> picked, added;
    for (const auto& item : items) (pickedCandidateIDs.count(item.candidateID) ? picked : added).push_back(item);
    if (picked.empty() || added.empty()) return *this;
    CleanupPlan plan = *this;
    plan.items = std::move(added);
    std::set<Uuid> pickedIDs;
    for (auto& item : picked) {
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

void to_json(Json& j, const CleanupPlanItem& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("candidateID", v.candidateID)
        .put("displayName", v.displayName)
        .put("path", v.path)
        .put("category", v.category)
        .put("expectedSize", v.expectedSize)
        .put("expectedItemCount", v.expectedItemCount)
        .put("expectedModifiedAt", v.expectedModifiedAt)
        .put("safety", v.safety)
        .put("recovery", v.recovery)
        .put("impact", v.impact)
        .put("fileSystemIdentity", v.fileSystemIdentity)
        .put("selection", v.selection);
}

void from_json(const Json& j, CleanupPlanItem& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("candidateID", v.candidateID);
    r.required("displayName", v.displayName);
    r.required("path", v.path);
    r.required("category", v.category);
    r.required("expectedSize", v.expectedSize);
    r.required("expectedItemCount", v.expectedItemCount);
    r.optional("expectedModifiedAt", v.expectedModifiedAt);
    r.required("safety", v.safety);
    r.required("recovery", v.recovery);
    r.required("impact", v.impact);
    r.optional("fileSystemIdentity", v.fileSystemIdentity);
    r.optional("selection", v.selection);
}

void to_json(Json& j, const CleanupPlan& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("snapshotID", v.snapshotID)
        .put("createdAt", v.createdAt)
        .put("items", v.items)
        .put("origin", v.origin)
        .put("volumeID", v.volumeID)
        .put("volumeName", v.volumeName)
        .put("volumeRootPath", v.volumeRootPath)
        .put("pickedForYou", v.pickedForYou);
}

void from_json(const Json& j, CleanupPlan& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("snapshotID", v.snapshotID);
    r.required("createdAt", v.createdAt);
    r.required("items", v.items);
    r.required("origin", v.origin);
    r.optional("volumeID", v.volumeID);
    r.optional("volumeName", v.volumeName);
    r.optional("volumeRootPath", v.volumeRootPath);
    r.optional("pickedForYou", v.pickedForYou);
}

}  // namespace dravik
