#pragma once

#include <memory>

#include "screens/clean/CleanStatusPort.h"

namespace dravik {

class TessikModel;

// The status cards' port over the central model, which it keeps alive: the
// cards only ever show inside the window that owns the model.
class CleanStatusModelAdapter final : public CleanStatusPort {
public:
    explicit CleanStatusModelAdapter(std::shared_ptr<TessikModel> model);

    const ScanSnapshot& snapshot() const override;
    const std::optional<ScanProgressState>& scanProgress() const override;
    bool selectedVolumeIsStartup() const override;
    std::set<ScanCategory> excludedCategories() const override;
    std::optional<CompletionCardInputs> completionInputs() const override;

    void stopScan() override;
    void scanAgain() override;
    void openFullDiskAccessSettings() override;
    bool canOpenFullDiskAccessSettings() const override;
    void relaunchApp() override;
    void emptyTrash() override;
    void undo(const CleanupRecord& record) override;
    void showReceipt(const Uuid& recordID) override;
    void dismissCleanupCompletion() override;

    Observation observeChanges(std::function<void()> changed) const override;

private:
    std::shared_ptr<TessikModel> m_model;
};

}  // namespace dravik
