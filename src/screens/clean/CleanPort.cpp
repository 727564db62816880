/*
 * Maps each page action to calls on the port, keeping no state of its own. Most actions are one
 * call; a manual scan first passes a check, and the Storage Story link sets two values.
 */
#include "screens/clean/CleanPort.h"

namespace dravik {

void perform(CleanAction action, CleanPort& model, const std::vector<ScanCandidate>& ordered) {
    switch (action) {
    case CleanAction::manualScan:
        // The check reports its own reason when it fails.
        if (model.validateSelectedVolumeForRead()) model.beginManualScan();
        return;
    case CleanAction::openStorageStory:
        // The surface is set before the section, so History already points at Storage Story when
        // it becomes the current section.
        model.setHistorySurface(HistorySurface::storageStory);
        model.setSection(AppSection::history);
        return;
    case CleanAction::exploreStorage: model.setSection(AppSection::explore); return;
    case CleanAction::openContainers: model.setSection(AppSection::containers); return;
    case CleanAction::openPastCleanups: model.showCleanupHistory(); return;
    case CleanAction::selectAll: model.selectEligibleCandidates(ordered); return;
    // Clears what the model has selected, not what the page lists, so selected candidates absent
    // from `ordered` are removed too.
    case CleanAction::removeAll: model.setSelection(model.selectedCandidates(), false); return;
    case CleanAction::reviewCleanup: model.prepareCleanupPlan(); return;
    }
}

}  // namespace dravik
