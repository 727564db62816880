#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/json/JsonFwd.h"
#include "diskmap/DiskChangeSet.h"
#include "diskmap/DiskMapCheckpointBranch.h"
#include "diskmap/DiskMapFolderIdentity.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskMapSnapshotProvenance.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/Date.h"

namespace dravik {

// The progress of one scan of a volume as its checkpoint file keeps it
// ("disk-map-progress-v1-…"): written every so often while the scan runs and
// once at its end, resumed from by the next scan, read by the agent server.
struct DiskMapCheckpointRecord {
    static constexpr int kVersion = 1;
    // Bytes by which a branch's externally shared bytes may move before the
    // reused branches no longer add up (10^6, not 2^20).
    static constexpr std::int64_t kSharingThreshold = 1'000'000;

    int version = kVersion;
    std::string volumeID;
    Date createdAt;
    Date generationStartedAt;
    std::uint64_t sequence = 0;  // among the checkpoints of its writer, from 1
    std::uint64_t eventID = 0;
    DiskMapAccessLevel accessLevel = DiskMapAccessLevel::unknown;
    int scannerRevision = 0;
    int maxDepth = 0;
    bool planningWasComplete = false;
    bool isTerminal = false;  // written when a scan ended uncancelled
    std::vector<NativeDiskUsageScanner::Branch> plannedBranches;
    std::vector<DiskMapCheckpointBranch> branches;  // planned branches with progress, in plan order
    DiskMapNode root;
    std::optional<DiskMapNode> previewRoot;  // a larger map of an earlier checkpoint, shown instead
    std::optional<Date> previewCapturedAt;
    std::optional<std::map<std::string, std::int64_t>> sharedBytesBaseline;

    bool operator==(const DiskMapCheckpointRecord&) const = default;

    // 1 for incomplete planning plus every branch's read failures
    // (saturating; the file's counts are not trusted to be small).
    int readFailureCount() const;
    // Terminal, completely planned, no preview, and every planned branch
    // finished; read failures do not count.
    bool isFinished() const;
    // Every planned branch has progress and its attempt finished.
    bool everyPlannedBranchFinished() const;

    // The map this checkpoint shows before a new scan has produced anything;
    // `composer` rebuilds the saved hierarchy by its composition rules.
    DiskMapInventorySnapshot snapshot(DiskMapSnapshotProvenance provenance,
                                      const NativeDiskUsageScanner& composer) const;

    struct Resumption {
        std::map<std::string, DiskMapBranchProgress> states;  // the branches kept
        std::vector<NativeDiskUsageScanner::Branch> branchesToScan;  // in plan order
    };
    using FolderIdentity = std::function<std::optional<DiskMapFolderIdentity>(const std::string&)>;
    // Which saved branches a scan with `plan` keeps and which it reads again,
    // given what changed since this checkpoint and the folders' identities now.
    Resumption resume(const NativeDiskUsageScanner::ScanPlan& plan, const DiskChangeSet& changedPaths,
                      const FolderIdentity& folderIdentity) const;

    // Whether the bytes the branches share across their borders moved by
    // more than the threshold since the baseline.
    bool sharingChanged(const std::map<std::string, DiskMapBranchProgress>& states) const;
};

// Keys in field order, compact; dates as whole-second ISO-8601 texts.
void encodeStream(json::StreamWriter& out, const DiskMapCheckpointRecord& v);
// The same with a preview passed on from an earlier file: `previewRootText`,
// the JSON text of its map node as it stands there, and its capture date,
// written in place of the record's own.
void encodeStream(json::StreamWriter& out, const DiskMapCheckpointRecord& v, std::string_view previewRootText,
                  Date previewCapturedAt);
void decodeStream(json::StreamReader& in, DiskMapCheckpointRecord& v);

}  // namespace dravik
