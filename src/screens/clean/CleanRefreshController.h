#pragma once

#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"
#include "platform/Uuid.h"
#include "screens/clean/CleanPort.h"

namespace dravik {

// The Clean page's three ways of asking the model to refresh stale results
// (the model decides whether a rescan starts): when the page is shown and
// whenever the model's need for a refresh changes; once the results turn a
// day old (an alarm on the continuous clock, so it counts the time the
// machine sleeps, 0.1 s after the day); and when the application becomes
// active again.
//
// Threads: main thread only. The alarm is re-armed when the snapshot
// changes and dropped with the controller; a dropped alarm never calls.
class CleanRefreshController {
public:
    // `model` must outlive the controller.
    CleanRefreshController(CleanPort& model, std::shared_ptr<MainExecutor> executor,
                           std::shared_ptr<Clock> clock);

    // The page came on screen: the first ask, and the alarm. `inputs`: what
    // the page reads of the model now.
    void pageShown(const CleanPageInputs& inputs);
    // After any model change while the page is shown.
    void modelChanged(const CleanPageInputs& inputs);
    // The application became active (not the page's first appearance).
    void becameActive();

    bool isAlarmPending() const { return m_alarm.isPending(); }

private:
    void arm(const CleanPageInputs& inputs);

    CleanPort& m_model;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    bool m_shown = false;
    bool m_needsRefresh = false;
    std::optional<Uuid> m_snapshotID;
    MainThreadAlarm m_alarm;
};

}  // namespace dravik
