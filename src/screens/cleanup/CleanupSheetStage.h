#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "cleanup/TrashEmptyingResult.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "maintain/FreeSpaceFloorReview.h"
#include "model/CleanupActivity.h"
#include "screens/cleanup/CleanupSheetAgentSource.h"

namespace dravik {

class CleanupScreensPort;

// The figures of the disk a review sheet talks about.
struct CleanupSheetDisk {
    std::string name;
    std::int64_t total = 0;
    std::int64_t available = 0;
    // What earlier cleanups of this disk still hold in the Trash.
    std::int64_t heldInTrash = 0;

    bool operator==(const CleanupSheetDisk&) const = default;

    // The volume's figures; `heldInTrash` sums (saturating) the recovery
    // items of the receipts of `volume`, leaving out the one of `planID`. A
    // receipt without a volume belongs to the startup volume.
    static CleanupSheetDisk of(const StorageVolume& volume, const std::vector<CleanupRecord>& history,
                               const Uuid& planID);
};

// Everything a review sheet presents, copied out of the model and the agent
// source for one plan: the sheet never holds the model while it presents.
struct CleanupSheetInputs {
    std::optional<Uuid> activePlanID;
    std::optional<CleanupRecord> latestCleanup;
    CleanupActivity cleanupActivity = CleanupActivity::idle;
    std::optional<TrashEmptyingResult> trashEmptyingResult;
    std::optional<CleanupProgressState> cleanupProgress;
    CleanupSheetDisk disk;
    std::optional<FreeSpaceFloorReview> floorReview;
    CleanupSheetAgentValues agent;
    // The person's home folder, standardised.
    std::string home;

    static CleanupSheetInputs read(const CleanupScreensPort& model, CleanupSheetAgentValues agent,
                                   const Uuid& planID, std::string home);
};

// Where the cleanup of a plan stands, derived afresh at every change.
class CleanupSheetStage {
public:
    enum class Kind { review, moving, inTrash, emptying, deleting, freed, undoing, undone };

    // The stage of `plan` now, or none (for instance when a newer cleanup
    // replaced the plan's receipt).
    static std::optional<CleanupSheetStage> of(const CleanupSheetInputs& inputs, const CleanupPlan& plan);
    static std::optional<CleanupSheetStage> of(const CleanupSheetInputs& inputs, const Uuid& planID);

    static CleanupSheetStage review() { return CleanupSheetStage(Kind::review); }
    static CleanupSheetStage moving(std::optional<CleanupProgressState> progress);
    static CleanupSheetStage withRecord(Kind kind, CleanupRecord record);

    Kind kind() const { return m_kind; }
    // "review", "moving-<completed items>", "trash", "emptying", …: what
    // the sheet's cross-fade is keyed on.
    std::string key() const;
    // The receipt of every stage after the move; none in review and moving.
    const CleanupRecord* record() const { return m_record ? &*m_record : nullptr; }
    // The live progress while moving; none before the first report.
    const CleanupProgressState* progress() const { return m_progress ? &*m_progress : nullptr; }
    // While work runs the sheet cannot be dismissed by other means than its buttons.
    bool allowsDismissal() const;

private:
    explicit CleanupSheetStage(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<CleanupProgressState> m_progress;
    std::optional<CleanupRecord> m_record;
};

}  // namespace dravik
