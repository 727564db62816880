#include "model/views/ModelChangeRelay.h"

#include "model/TessikModel.h"

namespace dravik {

ModelChangeRelay::ModelChangeRelay(const TessikModel& model, QObject* parent) : QObject(parent) {
    const auto watch = [this](const auto& observable) {
        m_observations.push_back(observable.observe([this](const auto&) { schedule(); }));
    };
    watch(model.settings().changes());
    watch(model.navigation().section());
    watch(model.navigation().settingsPane());
    watch(model.navigation().showOnboarding());
    watch(model.navigation().historySurface());
    watch(model.navigation().exploreFocusPath());
    watch(model.selection().inspectedCandidateID());
    watch(model.volume().availableVolumes());
    watch(model.volume().selectedVolume());
    watch(model.scan().snapshot());
    watch(model.scan().scanProgress());
    watch(model.activity().isScanning());
    watch(model.scan().isRefreshingCleanupResults());
    watch(model.scan().aggressiveMakeRoomSnapshotID());
    watch(model.scan().requestedMakeRoomTargetBytes());
    watch(model.selection().selectedCandidateIDs());
    watch(model.picks().measuringPickIDs());
    watch(model.review().activePlan());
    watch(model.review().cleanupSheetPlan());
    watch(model.review().scheduledCleanupReviewID());
    watch(model.maintain().floorReview());
    watch(model.activity().cleanupActivity());
    watch(model.activity().cleanupProgress());
    watch(model.review().trashEmptyingResult());
    watch(model.review().latestCleanup());
    watch(model.receipts().history());
    watch(model.receipts().selectedHistoryID());
    watch(model.storage().capacityHistory());
    watch(model.activity().maintainIsWorking());
    watch(model.maintain().maintainNotificationAuthorization());
    watch(model.maintain().floorNotice());
    watch(model.navigation().notice());
    watch(model.navigation().errorMessage());
    watch(model.storage().storageStory());
    watch(model.storage().storageStoryLoadError());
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
