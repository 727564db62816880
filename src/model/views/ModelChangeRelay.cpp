#include "model/views/ModelChangeRelay.h"

#include "model/TessikModel.h"

namespace dravik {

ModelChangeRelay::ModelChangeRelay(const TessikModel& model, QObject* parent) : QObject(parent) {
    const auto watch = [this](const auto& observable) {
        m_observations.push_back(observable.observe([this](const auto&) { schedule(); }));
    };
    watch(model.changes());
    watch(model.section());
    watch(model.settingsPane());
    watch(model.showOnboarding());
    watch(model.historySurface());
    watch(model.exploreFocusPath());
    watch(model.inspectedCandidateID());
    watch(model.availableVolumes());
    watch(model.selectedVolume());
    watch(model.snapshot());
    watch(model.scanProgress());
    watch(model.isScanning());
    watch(model.isRefreshingCleanupResults());
    watch(model.aggressiveMakeRoomSnapshotID());
    watch(model.requestedMakeRoomTargetBytes());
    watch(model.selectedCandidateIDs());
    watch(model.measuringPickIDs());
    watch(model.activePlan());
    watch(model.cleanupSheetPlan());
    watch(model.scheduledCleanupReviewID());
    watch(model.floorReview());
    watch(model.cleanupActivity());
    watch(model.cleanupProgress());
    watch(model.trashEmptyingResult());
    watch(model.latestCleanup());
    watch(model.history());
    watch(model.selectedHistoryID());
    watch(model.capacityHistory());
    watch(model.maintainIsWorking());
    watch(model.maintainNotificationAuthorization());
    watch(model.floorNotice());
    watch(model.notice());
    watch(model.errorMessage());
    watch(model.storageStory());
    watch(model.storageStoryLoadError());
}

void ModelChangeRelay::schedule() {
    if (m_pending) return;
    m_pending = true;
    // `this` as the context: a relay deleted before the turn ends drops the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

}  // namespace dravik
