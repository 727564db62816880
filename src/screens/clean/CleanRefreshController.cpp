/*
 * Decides when to ask the model to refresh its cleanup results, and leaves the decision to rescan
 * to the model. pageShown must come first: until then modelChanged and becameActive do nothing.
 */
#include "screens/clean/CleanRefreshController.h"

namespace dravik {

namespace {
constexpr double kResultsLifetime = 86'400;
// Past the day, so the model's own rule already calls the results stale.
constexpr double kAfterTheDay = 0.1;
}  // namespace

CleanRefreshController::CleanRefreshController(CleanPort& model, std::shared_ptr<MainExecutor> executor,
                                               std::shared_ptr<Clock> clock)
    : m_model(model), m_executor(std::move(executor)), m_clock(std::move(clock)) {}

void CleanRefreshController::pageShown(const CleanPageInputs& inputs) {
    // Later calls are ignored, since m_shown is not reset; one controller serves one showing of
    // the page.
    if (m_shown) return;
    m_shown = true;
    m_needsRefresh = m_model.needsCleanupResultsRefresh();
    m_model.refreshCleanupResultsIfNeeded();
    m_snapshotID = inputs.snapshotID;
    arm(inputs);
}

void CleanRefreshController::modelChanged(const CleanPageInputs& inputs) {
    if (!m_shown) return;
    const bool needs = m_model.needsCleanupResultsRefresh();
    if (needs != m_needsRefresh) {
        // Stored before the call, so a modelChanged that runs inside it compares against the new
        // value and does not ask twice.
        m_needsRefresh = needs;
        m_model.refreshCleanupResultsIfNeeded();
    }
    if (inputs.snapshotID != m_snapshotID) {
        m_snapshotID = inputs.snapshotID;
        arm(inputs);
    }
}

void CleanRefreshController::becameActive() {
    if (m_shown) m_model.refreshCleanupResultsIfNeeded();
}

void CleanRefreshController::arm(const CleanPageInputs& inputs) {
    // The old alarm is dropped before the early returns, so a snapshot without usable results
    // cannot leave the previous one's alarm pending.
    m_alarm = MainThreadAlarm();
    if (!inputs.hasUsableResults) return;
    // Seconds until the results turn a day old. Results finished an hour ago give -3600 + 86400 =
    // 82800, so the alarm is set for 82800.1 seconds.
    const double left = inputs.completedAt.timeIntervalSince(m_clock->now()) + kResultsLifetime;
    // Results already that old are the first trigger's case.
    if (left <= 0) return;
    m_alarm = MainThreadAlarm::after(m_executor, m_clock, left + kAfterTheDay,
                                     [this] { m_model.refreshCleanupResultsIfNeeded(); });
}

}  // namespace dravik
