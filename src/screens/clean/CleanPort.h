#pragma once

#include <vector>

#include "core/AppSection.h"
#include "core/ScanCandidate.h"
#include "platform/Uuid.h"
#include "screens/clean/CleanAction.h"
#include "screens/clean/CleanPagePresentation.h"
#include "screens/clean/CleanupListBarPresentation.h"
#include "storage/HistorySurface.h"

namespace dravik {

// The model operations and readings of the Clean page. The application's
// is CleanModelAdapter over the central model; tests of the handlers record.
// Main thread only.
class CleanPort {
public:
    virtual ~CleanPort() = default;

    virtual CleanPageInputs pageInputs() const = 0;
    // The bar's inputs under the Clean page's rule (`always`) or the other pages' rule.
    virtual CleanupListBarInputs barInputs(bool always) const = 0;
    virtual bool needsCleanupResultsRefresh() const = 0;

    virtual bool validateSelectedVolumeForRead() = 0;
    // beginScan(manual, not preserving the selection, not staying on the page).
    virtual void beginManualScan() = 0;
    virtual void setSection(AppSection section) = 0;
    virtual void setHistorySurface(HistorySurface surface) = 0;
    // History on its receipts, no receipt focused.
    virtual void showCleanupHistory() = 0;
    virtual void selectEligibleCandidates(const std::vector<ScanCandidate>& candidates) = 0;
    virtual void setSelection(const std::vector<ScanCandidate>& candidates, bool selected) = 0;
    virtual void toggleSelection(const ScanCandidate& candidate) = 0;
    virtual void inspect(const Uuid& candidateID) = 0;
    virtual void prepareCleanupPlan() = 0;
    virtual void refreshCleanupResultsIfNeeded() = 0;
    virtual std::vector<ScanCandidate> selectedCandidates() const = 0;
};

// Performs a page action. `ordered`: the candidates the page lists, in its
// order (what Ctrl+A offers).
void perform(CleanAction action, CleanPort& model, const std::vector<ScanCandidate>& ordered);

}  // namespace dravik
