/*
 * Declares the class through which the cleanup screens reach the TessikModel. Readings and
 * commands both go through the one shared pointer, and no copy of model state is kept here, so
 * several adapters over the same model would agree with each other.
 */
#pragma once

#include <memory>

#include "screens/cleanup/CleanupScreensPort.h"

namespace dravik {

// The complete type is needed only in the source file, so changes to the model's header do not
// recompile the users of this one.
class TessikModel;

// The cleanup screens' port over the central model, which it keeps alive:
// a sheet is only ever shown inside the window that owns the model.
class CleanupScreensModelAdapter final : public CleanupScreensPort {
public:
    // Throws std::invalid_argument for a null model, so an adapter that exists has a model.
    explicit CleanupScreensModelAdapter(std::shared_ptr<TessikModel> model);

    const std::optional<CleanupPlan>& activePlan() const override;
    const std::optional<CleanupRecord>& latestCleanup() const override;
    CleanupActivity cleanupActivity() const override;
    const std::optional<TrashEmptyingResult>& trashEmptyingResult() const override;
    const std::optional<CleanupProgressState>& cleanupProgress() const override;
    const StorageVolume& selectedVolume() const override;
    const std::vector<CleanupRecord>& history() const override;
    const std::optional<FreeSpaceFloorReview>& floorReview() const override;
    // Returned by value, unlike the other plan reading, so it stays usable after the model
    // changes.
    std::optional<CleanupPlan> presentedCleanupSheetPlan() const override;
    bool isScanning() const override;
    bool maintainIsWorking() const override;
    bool canExecute(const CleanupPlan& plan) const override;
    bool isVolumeConnected(const CleanupRecord& record) const override;
    void closeCleanupSheet() override;
    void executeActivePlan(bool deleteForGoodAfter) override;
    void cancelCleanup() override;
    void restore(const CleanupRecord& record) override;
    void emptyTrash() override;
    void deleteCleanupForGood(const CleanupRecord& record) override;
    void showCleanupHistory(std::optional<Uuid> recordID) override;
    Observation observe(std::function<void()> changed) const override;

private:
    // Shared ownership: the model must not own this adapter in turn, or neither would be released.
    std::shared_ptr<TessikModel> m_model;
};

}  // namespace dravik
