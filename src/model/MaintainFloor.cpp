// The free-space floor: the repeating check of the startup volume's free
// space, the alert it records and the in-app notice, and the review of a
// cleanup that brings free space back to the floor.
//
// Threads: everything here runs on the main thread; the repeating task only
// sleeps on the continuous clock between posts.

#include <algorithm>

#include "core/SharedFormatters.h"
#include "maintain/FreeSpaceFloorPolicy.h"
#include "model/CleanupReview.h"
#include "model/MaintainAccess.h"
#include "model/MaintainEngine.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/ScanLifecycle.h"
#include "model/WorkingVolume.h"

namespace dravik {

namespace {

constexpr const char* kFinishOpenReview = "Finish the open review first, then review the free-space cleanup.";
constexpr const char* kSwitchToStartup = "Switch to your startup disk to review the free-space cleanup.";

const StorageVolume* connectedStartup(const std::vector<StorageVolume>& volumes) {
    const auto found = std::find_if(volumes.begin(), volumes.end(),
                                    [](const StorageVolume& v) { return v.isStartup && v.isConnected; });
    return found == volumes.end() ? nullptr : &*found;
}

// The startup volume whose free space can be judged. The catalogue lists a
// volume it could not measure with a total of 0; its free space of 0 is no
// reading, and taking it as one would raise a false alert.
const StorageVolume* measuredStartup(const std::vector<StorageVolume>& volumes) {
    const StorageVolume* startup = connectedStartup(volumes);
    return startup && startup->total > 0 ? startup : nullptr;
}

std::string bytesText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

}  // namespace

void MaintainEngine::startFloorMonitoring() {
    auto model = m_model.lock();
    if (!model) return;
    model->maintain.startFloorChecks(kFloorCheckPeriod,
                                       m_steps.answer(m_model, [this](Parts& m) { checkFloor(m, nullptr); }));
}

void MaintainEngine::checkFreeSpaceFloor(const std::vector<StorageVolume>& volumes) {
    if (auto model = m_model.lock()) checkFloor(*model, &volumes);
}

void MaintainEngine::checkFloor(Parts& m, const std::vector<StorageVolume>* volumes) {
    if (m.activity.isQuitting()) return;
    const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
    const std::optional<MaintainFreeSpaceFloor> floor =
        maintain.enabled ? maintain.freeSpaceFloor : std::optional<MaintainFreeSpaceFloor>();
    if (!floor && !maintain.floorAlert && !m.maintain.floorNotice().value()) return;

    std::vector<StorageVolume> provided;
    if (!volumes) {
        provided = m.volume.mountedVolumes();
        volumes = &provided;
    }
    const StorageVolume* startup = measuredStartup(*volumes);
    if (!startup) return;
    const std::int64_t free = startup->available;

    switch (FreeSpaceFloorPolicy::decide(free, floor, maintain.floorAlert)) {
    case FreeSpaceFloorPolicy::Decision::clear:
        write(m, [](MaintainModePreferences& p) { p.floorAlert.reset(); });
        break;
    case FreeSpaceFloorPolicy::Decision::alert: {
        write(m, [&](MaintainModePreferences& p) { p.floorAlert = MaintainFloorAlert{m.environment.now(), free, std::nullopt}; });
        // Posted only with permission; an alert raised without it is not posted later.
        m.maintain.notifications().authorizationState(
            m_steps.answer(m_model, [free, floorBytes = bytes(*floor)](Parts& m, MaintainNotificationAuthorization answer) {
                if (answer == MaintainNotificationAuthorization::authorized)
                    m.maintain.notifications().postFloorAlert(free, floorBytes);
            }));
        break;
    }
    case FreeSpaceFloorPolicy::Decision::nothing:
        break;
    }

    const std::optional<MaintainFloorAlert>& alert = m.settings.preferences().maintainMode.floorAlert;
    std::optional<FreeSpaceFloorNotice> notice;
    if (floor && free < bytes(*floor) && alert && !alert->reviewedAt)
        notice = FreeSpaceFloorNotice{bytes(*floor), free};
    // Observers are woken only by a change.
    if (notice != m.maintain.floorNotice().value()) m.maintain.setFloorNotice(notice);
}

void MaintainEngine::setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) {
    auto model = m_model.lock();
    if (!model) return;
    write(*model, [&](MaintainModePreferences& p) { p.freeSpaceFloor = floor; });
    // The alerts of the old floor are forgotten: the volume is judged afresh.
    write(*model, [](MaintainModePreferences& p) { p.floorAlert.reset(); });
    checkFloor(*model, nullptr);
}

void MaintainEngine::markFloorReviewed(Parts& m) {
    write(m, [now = m.environment.now()](MaintainModePreferences& p) {
        if (p.floorAlert) p.floorAlert->reviewedAt = now;
    });
    checkFloor(m, nullptr);
}

void MaintainEngine::reviewFloorCleanup() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    m.navigation.setSection(AppSection::clean);
    if (m.review.activePlan().value() || m.activity.cleanupActivity().value() != CleanupActivity::idle)
        return m.navigation.setNotice(kFinishOpenReview);
    const std::vector<StorageVolume> volumes = m.volume.mountedVolumes();
    const StorageVolume* startup = connectedStartup(volumes);
    if (!startup || startup->id != m.volume.selectedVolume()->id) return m.navigation.setNotice(kSwitchToStartup);

    if (m.activity.isScanning().value() || !m.scan.hasUsableResults() || m.scan.cleanupResultsNeedRefresh()) {
        // The scan's completion opens the review.
        m.maintain.setFloorReviewAfterScan(m.environment.now());
        if (m.activity.isScanning().value()) return;
        return m.scan.beginScan(ScanPurpose::manual(), m.scan.hasUsableResults(), true);
    }
    m_steps.onMain([this] { openFloorReview(); });
}

void MaintainEngine::openFloorReview() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
    if (!maintain.freeSpaceFloor || !maintain.enabled) return;
    const std::vector<StorageVolume> volumes = m.volume.mountedVolumes();
    const StorageVolume* startup = measuredStartup(volumes);
    if (!startup || startup->id != m.volume.selectedVolume()->id) return;

    const std::int64_t free = startup->available;
    const std::int64_t floor = bytes(*maintain.freeSpaceFloor);
    if (free >= floor) {
        m.navigation.setNotice(bytesText(free) + " free, above your " + bytesText(floor) + " floor.");
        return markFloorReviewed(m);
    }
    // What is missing up to the floor, raised to the next whole gigabyte.
    constexpr std::int64_t kGB = 1'000'000'000;
    const std::int64_t goal = (floor - std::max<std::int64_t>(free, 0) + kGB - 1) / kGB * kGB;

    if (!m.scan.hasUsableResults() || m.scan.cleanupResultsNeedRefresh()) return;
    if (m.activity.cleanupActivity().value() != CleanupActivity::idle || m.review.activePlan().value()) return;

    const MakeRoomRecommendation recommendation =
        MakeRoomPolicy::recommend(m.scan.snapshot().value(), goal, {}, {}, {}, m.settings.keptPaths(), m.environment.now());
    if (recommendation.safeCandidateIDs.empty()) {
        const std::vector<ScanCandidate>& found = m.scan.snapshot()->candidates;
        if (std::none_of(found.begin(), found.end(), [](const ScanCandidate& c) { return c.isSelectable(); })) {
            // Nothing to choose from either: say so, and let Make Room look
            // further with the floor as its goal, rather than an empty review.
            m.navigation.setNotice("Nothing the scan found can free space to get back above " + bytesText(floor) +
                           ". Make Room can look further.");
            m.scan.setRequestedMakeRoomTargetBytes(goal);
            m.navigation.setSection(AppSection::makeRoom);
            return markFloorReviewed(m);
        }
        m.navigation.setNotice("Nothing Safe to suggest for getting back above " + bytesText(floor) +
                       ". Choose what to remove below.");
        return markFloorReviewed(m);
    }
    const std::set<Uuid> ids(recommendation.safeCandidateIDs.begin(), recommendation.safeCandidateIDs.end());
    m.review.prepareSeparateCleanupPlan(
        ids, m_steps.answer(m_model, [this, floor, free, goal](Parts& m, std::optional<CleanupPlan> plan) {
            floorPlanPrepared(m, plan, floor, free, goal);
        }));
}

void MaintainEngine::floorPlanPrepared(Parts& m, const std::optional<CleanupPlan>& plan, std::int64_t floor,
                                       std::int64_t free, std::int64_t goal) {
    // Without a plan the alert stays unreviewed; the plan's preparation said why.
    if (!plan) return;
    m.maintain.setFloorReview(FreeSpaceFloorReview{plan->id, floor, free, goal});
    markFloorReviewed(m);
}

}  // namespace dravik
