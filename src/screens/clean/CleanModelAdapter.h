#pragma once

#include <functional>
#include <memory>

#include "core/Observable.h"
#include "platform/Clock.h"
#include "screens/clean/CleanPort.h"

namespace dravik {

class TessikModel;

// The Clean page's port over the central model. Holds the model weakly: a
// page that outlives it reads empty inputs and does nothing.
class CleanModelAdapter final : public CleanPort {
public:
    // `clock` dates the inputs (the model's own clock).
    CleanModelAdapter(std::weak_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
        : m_model(std::move(model)), m_clock(std::move(clock)) {}

    CleanPageInputs pageInputs() const override;
    CleanupListBarInputs barInputs(bool always) const override;
    bool needsCleanupResultsRefresh() const override;

    bool validateSelectedVolumeForRead() override;
    void beginManualScan() override;
    void setSection(AppSection section) override;
    void setHistorySurface(HistorySurface surface) override;
    void showCleanupHistory() override;
    void selectEligibleCandidates(const std::vector<ScanCandidate>& candidates) override;
    void setSelection(const std::vector<ScanCandidate>& candidates, bool selected) override;
    void toggleSelection(const ScanCandidate& candidate) override;
    void inspect(const Uuid& candidateID) override;
    void prepareCleanupPlan() override;
    void refreshCleanupResultsIfNeeded() override;
    std::vector<ScanCandidate> selectedCandidates() const override;

    // Calls `changed` after any value the model publishes changed; nothing once it is gone.
    [[nodiscard]] Observation observeChanges(std::function<void()> changed) const;

private:
    std::weak_ptr<TessikModel> m_model;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace dravik
