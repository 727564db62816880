#pragma once

// The lifetime of the main window's notice: a notice shows for 4 seconds
// from when it is first shown; a new text gets its own 4 seconds and one
// announcement at medium priority; setting the same text again neither
// restarts the wait nor announces it again. When the wait ends, or the
// controller is torn down (the window closes), the notice is cleared only
// if it is still the text the wait was for, so a newer notice is never
// cleared by an older one's wait. A notice already set when the controller
// starts (set while the window was closed) gets its 4 seconds then, without
// an announcement. No Qt.
//
// Threads: main thread only. The wait is a MainThreadAlarm on the
// continuous clock; its job runs on the main thread through the executor.
// Destroying the controller cancels the wait and waits for it to end.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Observable.h"
#include "platform/AccessibilityAnnouncing.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

class NoticeToastController {
public:
    static constexpr double kLifetime = 4;

    struct Dependencies {
        const Observable<std::optional<std::string>>* notice = nullptr;
        // Clears the published notice.
        std::function<void()> clear;
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<AccessibilityAnnouncing> announcer;
    };

    // Throws std::invalid_argument when a dependency is missing.
    explicit NoticeToastController(Dependencies dependencies);
    ~NoticeToastController();
    NoticeToastController(const NoticeToastController&) = delete;
    NoticeToastController& operator=(const NoticeToastController&) = delete;

    // The text whose 4 seconds run; none when no notice shows.
    const std::optional<std::string>& shown() const { return m_shown; }

private:
    void changed(const std::optional<std::string>& text, bool announce);
    void clearIfUnchanged();

    Dependencies m_d;
    std::optional<std::string> m_shown;
    // The alarm's wait sleeps on the clock; it is waited for on teardown,
    // since the clock need not outlive the controller.
    TaskGroup m_waits;
    MainThreadAlarm m_alarm;
    Observation m_observation;
};

}  // namespace dravik
