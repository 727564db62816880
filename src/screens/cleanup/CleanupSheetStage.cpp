/*
 * Works out which step of a cleanup a sheet shows for one plan. CleanupSheetInputs::read copies
 * what it needs through the port into plain values, and CleanupSheetStage::of decides from that
 * copy alone, so equal inputs give the same stage. A stage made from a receipt carries its own
 * copy of it, while a moving stage carries the progress instead. key() and allowsDismissal() then
 * follow from the stage's kind.
 */
#include "screens/cleanup/CleanupSheetStage.h"

#include "core/Saturating.h"
#include "screens/cleanup/CleanupScreensPort.h"

namespace dravik {

CleanupSheetDisk CleanupSheetDisk::of(const StorageVolume& volume, const std::vector<CleanupRecord>& history,
                                      const Uuid& planID) {
    CleanupSheetDisk disk{volume.name, volume.total, volume.available, 0};
    for (const CleanupRecord& record : history) {
        if (record.planID == planID) continue;
        const bool belongs = record.volumeID ? *record.volumeID == volume.id : volume.isStartup;
        if (!belongs) continue;
        // Items add up across receipts: one receipt with items of 2 and 3 GB and another with 4 GB
        // give 9 GB.
        for (const RecoveryItem& item : record.recoveryItems) disk.heldInTrash = saturatingAdd(disk.heldInTrash, item.size);
    }
    return disk;
}

CleanupSheetInputs CleanupSheetInputs::read(const CleanupScreensPort& model, CleanupSheetAgentValues agent,
                                            const Uuid& planID, std::string home) {
    CleanupSheetInputs in;
    if (const auto& active = model.activePlan()) in.activePlanID = active->id;
    in.latestCleanup = model.latestCleanup();
    in.cleanupActivity = model.cleanupActivity();
    in.trashEmptyingResult = model.trashEmptyingResult();
    in.cleanupProgress = model.cleanupProgress();
    in.disk = CleanupSheetDisk::of(model.selectedVolume(), model.history(), planID);
    in.floorReview = model.floorReview();
    in.agent = std::move(agent);
    in.home = std::move(home);
    return in;
}

CleanupSheetStage CleanupSheetStage::moving(std::optional<CleanupProgressState> progress) {
    CleanupSheetStage stage(Kind::moving);
    stage.m_progress = std::move(progress);
    return stage;
}

CleanupSheetStage CleanupSheetStage::withRecord(Kind kind, CleanupRecord record) {
    CleanupSheetStage stage(kind);
    stage.m_record = std::move(record);
    return stage;
}

std::optional<CleanupSheetStage> CleanupSheetStage::of(const CleanupSheetInputs& in, const CleanupPlan& plan) {
    return of(in, plan.id);
}

std::optional<CleanupSheetStage> CleanupSheetStage::of(const CleanupSheetInputs& in, const Uuid& planID) {
    // Tested first, so a plan that is still active reads as review whatever the latest receipt or
    // the running activity says.
    if (in.activePlanID && *in.activePlanID == planID) return review();
    if (in.latestCleanup && in.latestCleanup->planID == planID) {
        const CleanupRecord& record = *in.latestCleanup;
        // Work running now outranks the state stored in the receipt.
        switch (in.cleanupActivity) {
        case CleanupActivity::restoring: return withRecord(Kind::undoing, record);
        case CleanupActivity::purging: return withRecord(Kind::deleting, record);
        case CleanupActivity::emptyingTrash: return withRecord(Kind::emptying, record);
        case CleanupActivity::idle:
        case CleanupActivity::preparing:
        case CleanupActivity::executing: break;
        }
        // The emptied Trash decides before the record's own state: an
        // undone cleanup whose Trash was emptied afterwards reads as freed.
        if (in.trashEmptyingResult && in.trashEmptyingResult->kind == TrashEmptyingResult::Kind::emptied)
            return withRecord(Kind::freed, record);
        // Both halves matter: with 3 items removed for good and 1 still recoverable, the cleanup
        // is not yet freed and falls through to the next line.
        if (record.permanentlyRemovedItemCount > 0 && record.recoveryItems.empty())
            return withRecord(Kind::freed, record);
        // Partial and unavailable receipts also read as inTrash here; only a full restore counts
        // as undone.
        return withRecord(record.recoveryState == RecoveryState::restored ? Kind::undone : Kind::inTrash, record);
    }
    // Reached only when the plan is neither active nor the one behind the latest receipt, so a
    // finished move is shown from its receipt even while the activity still says executing.
    if (in.cleanupActivity == CleanupActivity::executing) return moving(in.cleanupProgress);
    return std::nullopt;
}

std::string CleanupSheetStage::key() const {
    switch (m_kind) {
    case Kind::review: return "review";
    // The count makes the key change as items complete: 3 done gives "moving-3". Before the first
    // report it is "moving-0", the same as a report of zero.
    case Kind::moving: return "moving-" + std::to_string(m_progress ? m_progress->completedPlanItems : 0);
    case Kind::inTrash: return "trash";
    case Kind::emptying: return "emptying";
    case Kind::deleting: return "deleting";
    case Kind::freed: return "freed";
    case Kind::undoing: return "undoing";
    case Kind::undone: return "undone";
    }
    return {};
}

bool CleanupSheetStage::allowsDismissal() const {
    switch (m_kind) {
    case Kind::moving:
    case Kind::emptying:
    case Kind::deleting:
    case Kind::undoing: return false;
    case Kind::review:
    case Kind::inTrash:
    case Kind::freed:
    case Kind::undone: return true;
    }
    return true;
}

}  // namespace dravik
