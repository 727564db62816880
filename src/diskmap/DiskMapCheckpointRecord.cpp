/*
 * Answers what a saved scan checkpoint is worth: how complete it is, which map it shows, and which
 * of its branches a new scan may reuse. resume sorts the new plan's branches into kept progress
 * and branches to scan, and sharingChanged tells from branch states whether shared bytes drifted
 * from the saved baseline. The queries are const and leave the record as it is. Encoding and
 * decoding run through one field table, with a second writer that swaps in a ready-made preview
 * text.
 */
#include "diskmap/DiskMapCheckpointRecord.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/Saturating.h"
#include "core/json/FieldTable.h"
#include "diskmap/DiskMapCachedBranch.h"
#include "diskmap/DiskMapHierarchy.h"
#include "platform/FileSystem.h"

namespace dravik {

int DiskMapCheckpointRecord::readFailureCount() const {
    // Summed in 64 bits and clamped to int only at the end. Incomplete planning with branches of 2
    // and 3 failures gives 1 + 2 + 3 = 6.
    std::int64_t count = planningWasComplete ? 0 : 1;
    for (const auto& b : branches) count = saturatingAdd(count, b.progress.readFailureCount);
    return static_cast<int>(std::clamp<std::int64_t>(count, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

bool DiskMapCheckpointRecord::everyPlannedBranchFinished() const {
    // Only the counts are compared, so this relies on branches holding no duplicate and nothing
    // unplanned, which the store's load checks. Two empty lists count as finished.
    return branches.size() == plannedBranches.size() &&
           std::all_of(branches.begin(), branches.end(), [](const auto& b) { return b.progress.attemptFinished; });
}

bool DiskMapCheckpointRecord::isFinished() const {
    return !previewRoot && isTerminal && planningWasComplete && everyPlannedBranchFinished();
}

DiskMapInventorySnapshot DiskMapCheckpointRecord::snapshot(DiskMapSnapshotProvenance provenance,
                                                           const NativeDiskUsageScanner& composer) const {
    DiskMapInventorySnapshot s;
    if (previewRoot) {
        s.root = DiskMapHierarchy::restoreChildren(*previewRoot);
    } else {
        std::vector<DiskMapCachedBranch> saved;
        saved.reserve(branches.size());
        for (const auto& b : branches) saved.push_back(DiskMapCachedBranch{b.branch, b.progress.node});
        s.root = composer.restoringSavedHierarchy(root, saved);
    }
    // Unlike in isFinished, one read failure is enough to make this false, while a preview is not
    // looked at.
    s.isComplete = isTerminal && planningWasComplete && readFailureCount() == 0 && everyPlannedBranchFinished();
    s.accessLevel = accessLevel;
    s.volumeID = volumeID;
    s.capturedAt = previewCapturedAt.value_or(createdAt);
    s.validatedEventID = eventID;
    s.scannerRevision = scannerRevision;
    s.provenance = provenance;
    s.readFailureCount = readFailureCount();
    s.rootIsNormalized = true;
    s.isFinished = isFinished();
    if (!previewRoot) s.scanStartedAt = generationStartedAt;
    return s;
}

DiskMapCheckpointRecord::Resumption DiskMapCheckpointRecord::resume(const NativeDiskUsageScanner::ScanPlan& plan,
                                                                    const DiskChangeSet& changedPaths,
                                                                    const FolderIdentity& folderIdentity) const {
    Resumption out;
    // A different root or depth makes the saved trees unusable: states stays empty and the whole
    // plan is scanned.
    if (plan.rootPath != root.path || plan.maxDepth != maxDepth) {
        out.branchesToScan = plan.branches;
        return out;
    }
    std::map<std::string, const DiskMapCheckpointBranch*> saved;
    // The pointers refer into branches of this record; on a repeated path the last entry wins.
    for (const auto& b : branches) saved.insert_or_assign(b.branch.path, &b);
    std::set<std::string> savedPaths;
    for (const auto& [path, entry] : saved) savedPaths.insert(path);
    std::set<std::string> affected;
    for (const auto& b : NativeDiskUsageScanner::affectedBranches(plan, changedPaths, savedPaths))
        affected.insert(b.path);

    auto probePath = [&](const std::string& branchPath) {
        // For a scan of the root folder these two are probed on the data volume when the folder
        // can be found there, otherwise under their own path.
        if (plan.rootPath == "/" && (branchPath == "/private" || branchPath == "/opt")) {
            const std::string data = "/System/Volumes/Data" + branchPath;
            if (statFollow(data)) return data;
        }
        return branchPath;
    };
    auto keeps = [&](const NativeDiskUsageScanner::Branch& planned) {
        const auto it = saved.find(planned.path);
        if (it == saved.end() || !(it->second->branch == planned)) return false;
        const DiskMapBranchProgress& progress = it->second->progress;
        if (!progress.attemptFinished || affected.count(planned.path)) return false;
        // Failures alone do not cost a branch its place: 3 failures with 0 vanished reads may
        // stay, 3 with 1 vanished are scanned again.
        if (progress.readFailureCount != 0 && progress.vanishedReadCount != 0) return false;
        // Without a saved identity, a callback or a current identity nothing proves the folder
        // unchanged, so the branch is scanned again.
        if (!progress.rootIdentity) return false;
        const auto now = folderIdentity ? folderIdentity(probePath(planned.path)) : std::nullopt;
        return now && now->fileID == progress.rootIdentity->fileID &&
               now->changedAt == progress.rootIdentity->changedAt;
    };
    // Walking the plan keeps branchesToScan in plan order and drops saved branches that are no
    // longer planned.
    for (const auto& planned : plan.branches) {
        if (keeps(planned))
            out.states.insert_or_assign(planned.path, saved.at(planned.path)->progress);
        else
            out.branchesToScan.push_back(planned);
    }
    return out;
}

bool DiskMapCheckpointRecord::sharingChanged(const std::map<std::string, DiskMapBranchProgress>& states) const {
    std::map<std::string, std::int64_t> current;
    for (const auto& [path, state] : states)
        if (state.externallySharedBytes) current.emplace(path, *state.externallySharedBytes);
    // With no baseline each branch is measured against zero: 1,000,000 bytes is still no change,
    // 1,000,001 is.
    if (!sharedBytesBaseline)
        return std::any_of(current.begin(), current.end(),
                           [](const auto& entry) { return entry.second > kSharingThreshold; });
    auto valueIn = [](const std::map<std::string, std::int64_t>& values, const std::string& path) {
        const auto it = values.find(path);
        return it == values.end() ? std::int64_t{0} : it->second;
    };
    auto moved = [&](const std::string& path) {
        // Saturating: values read from a file may lie anywhere in the 64-bit range.
        const std::int64_t difference = saturatingSubtract(valueIn(current, path), valueIn(*sharedBytesBaseline, path));
        // Both signs are tested directly, as taking the absolute value of the lowest 64-bit number
        // would overflow.
        return difference > kSharingThreshold || difference < -kSharingThreshold;
    };
    for (const auto& [path, bytes] : current)
        if (moved(path)) return true;
    // Finds branches the first loop cannot see: a baseline of 3,000,000 for a path now absent
    // counts as a move of -3,000,000.
    for (const auto& [path, bytes] : *sharedBytesBaseline)
        if (moved(path)) return true;
    return false;
}

namespace {

// The preview writer below and the store's outline reader look up root, previewRoot and
// previewCapturedAt by these texts, so rename them together.
constexpr auto kDiskMapCheckpointRecordFields = json::fields(
    json::key("version", &DiskMapCheckpointRecord::version),
    json::key("volumeID", &DiskMapCheckpointRecord::volumeID),
    json::key("createdAt", &DiskMapCheckpointRecord::createdAt),
    json::key("generationStartedAt", &DiskMapCheckpointRecord::generationStartedAt),
    json::key("sequence", &DiskMapCheckpointRecord::sequence),
    json::key("eventID", &DiskMapCheckpointRecord::eventID),
    json::key("accessLevel", &DiskMapCheckpointRecord::accessLevel),
    json::key("scannerRevision", &DiskMapCheckpointRecord::scannerRevision),
    json::key("maxDepth", &DiskMapCheckpointRecord::maxDepth),
    json::key("planningWasComplete", &DiskMapCheckpointRecord::planningWasComplete),
    json::key("isTerminal", &DiskMapCheckpointRecord::isTerminal),
    json::key("plannedBranches", &DiskMapCheckpointRecord::plannedBranches),
    json::key("branches", &DiskMapCheckpointRecord::branches),
    json::key("root", &DiskMapCheckpointRecord::root),
    json::optionalKey("previewRoot", &DiskMapCheckpointRecord::previewRoot),
    json::optionalKey("previewCapturedAt", &DiskMapCheckpointRecord::previewCapturedAt),
    json::optionalKey("sharedBytesBaseline", &DiskMapCheckpointRecord::sharedBytesBaseline));

}  // namespace

void encodeStream(json::StreamWriter& out, const DiskMapCheckpointRecord& v) {
    kDiskMapCheckpointRecordFields.writeStream(out, v);
}

// Hand-written hook: the preview passed on as the text it was read as.
void encodeStream(json::StreamWriter& out, const DiskMapCheckpointRecord& v, std::string_view previewRootText,
                  Date previewCapturedAt) {
    kDiskMapCheckpointRecordFields.writeStreamWith(out, v, [&](json::StreamWriter& o, std::string_view name) {
        if (name == "previewRoot") {
            o.key(name);
            // Goes out as it stands behind the key, so it must be one complete JSON value.
            o.raw(previewRootText);
        } else if (name == "previewCapturedAt") {
            o.put(name, previewCapturedAt);
        } else {
            return false;
        }
        return true;
    });
}

void decodeStream(json::StreamReader& in, DiskMapCheckpointRecord& v) {
    kDiskMapCheckpointRecordFields.readStream(in, v);
}

}  // namespace dravik
