#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Observable.h"
#include "maintain/FreeSpaceFloorNotice.h"
#include "maintain/FreeSpaceFloorReview.h"
#include "maintain/MaintainNotificationServicing.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/NeighbourPorts.h"
#include "platform/BackgroundSteps.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

// Maintain Mode's place in the central model: the port its engine
// implements (hooks(), installed once by the composition root; until then
// every call does nothing), what the model publishes of it (the
// notification permission, the free-space floor's notice and review), the
// authorization generation that keeps work started before a change from
// moving anything more, and the slots of its single wake-up and its
// repeating floor check.
//
// Threads: main thread only. The notification service answers on the main
// executor; the wake-up and the floor check sleep on the continuous clock
// in the environment's sampling group and post their jobs to the main thread.
class MaintainAccess {
public:
    static constexpr const char* kNotificationPermissionLostNotice =
        "Notification permission is no longer available. Maintain Mode is still on, but automatic cleanup and "
        "final removal are off.";

    MaintainAccess(const ModelEnvironment& environment, ModelSettings& settings, ModelNavigation& navigation,
                   std::shared_ptr<MaintainNotificationServicing> notifications);
    ~MaintainAccess();
    MaintainAccess(const MaintainAccess&) = delete;
    MaintainAccess& operator=(const MaintainAccess&) = delete;

    // The engine; a port that does nothing before it is installed.
    void setHooks(std::shared_ptr<MaintainModeHooks> hooks);
    MaintainModeHooks& hooks() const;
    bool hasHooks() const { return m_hooks != nullptr; }
    MaintainNotificationServicing& notifications() const { return *m_notifications; }
    // Stops Maintain's execution scan and its cleanup task (set once by the
    // composition); routine checks go on.
    void setCancelMaintainWork(std::function<void()> cancel) { m_cancelMaintainWork = std::move(cancel); }
    void cancelMaintainWork() {
        if (m_cancelMaintainWork) m_cancelMaintainWork();
    }

    const Observable<MaintainNotificationAuthorization>& maintainNotificationAuthorization() const {
        return m_maintainNotificationAuthorization;
    }
    void setNotificationAuthorization(MaintainNotificationAuthorization authorization) {
        m_maintainNotificationAuthorization.set(authorization);
    }
    const Observable<std::optional<FreeSpaceFloorNotice>>& floorNotice() const { return m_floorNotice; }
    void setFloorNotice(std::optional<FreeSpaceFloorNotice> notice) { m_floorNotice.set(notice); }
    const Observable<std::optional<FreeSpaceFloorReview>>& floorReview() const { return m_floorReview; }
    void setFloorReview(std::optional<FreeSpaceFloorReview> review) { m_floorReview.set(std::move(review)); }
    // A floor review asked for that waits for a fresh scan.
    std::optional<Date> floorReviewAfterScan() const { return m_floorReviewAfterScan; }
    void setFloorReviewAfterScan(std::optional<Date> at) { m_floorReviewAfterScan = at; }
    // Due checks put off in a row while the person reviews results.
    int maintainReviewDeferralCount() const { return m_maintainReviewDeferralCount; }
    void setMaintainReviewDeferralCount(int count) { m_maintainReviewDeferralCount = count; }

    std::uint64_t maintainAuthorizationGeneration() const { return m_authorizationGeneration.value(); }
    // Work started under an older generation moves and removes nothing more.
    void raiseMaintainAuthorizationGeneration();
    // Maintain Mode stays on, but nothing moves or goes by itself any more;
    // says `message`.
    void downgradeMaintainModeToReminders(const std::string& message);
    // Asks the notification service for the permission later on the main
    // thread and publishes the latest answer; when it is not authorized while
    // Maintain Mode cleans up automatically, Maintain Mode drops to
    // reminders and says so. Returns at once.
    void refreshMaintainNotificationAuthorization();

    // The single wake-up, armed `seconds` from now; replaces the one before.
    void armWakeup(double seconds, std::function<void()> job);
    void cancelWakeup() { m_wakeup.cancel(); }
    // The repeating floor check: `job` every `period` seconds, the first at once.
    void startFloorChecks(double period, std::function<void()> job);
    void stopFloorChecks() { m_floorChecks.cancel(); }

private:
    const ModelEnvironment& m_env;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    std::shared_ptr<MaintainNotificationServicing> m_notifications;
    std::shared_ptr<MaintainModeHooks> m_hooks;
    std::function<void()> m_cancelMaintainWork;

    Observable<MaintainNotificationAuthorization> m_maintainNotificationAuthorization{
        MaintainNotificationAuthorization::notDetermined};
    Observable<std::optional<FreeSpaceFloorNotice>> m_floorNotice;
    Observable<std::optional<FreeSpaceFloorReview>> m_floorReview;
    std::optional<Date> m_floorReviewAfterScan;
    int m_maintainReviewDeferralCount = 0;
    Generation m_authorizationGeneration;
    // Counts permission reads, so that only the latest one's answer is
    // published; reading the permission changes no authority.
    Generation m_notificationRefreshGeneration;
    BackgroundSteps m_steps;
    BackgroundSteps m_sampling;  // in the sampling group
    MainThreadAlarm m_wakeup;
    BackgroundTask m_floorChecks;
};

}  // namespace dravik
