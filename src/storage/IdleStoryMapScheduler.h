#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/ScanSnapshot.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/IdleConditions.h"
#include "platform/MainExecutor.h"
#include "platform/SystemLog.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

// Wakes about once an hour and, when the machine is idle, asks the model to
// map the disk for the Story. The scheduler decides when to try; the run
// function decides whether a map may start now and starts it.
//
// Threads and ownership: made, started and destroyed on the main thread,
// by the owner of the run function (the model), which keeps it for its own
// lifetime. start() launches one background job that sleeps on the clock's
// continuous time, so neither a wall-clock change nor a suspend restarts the
// hour, and asks the idle conditions on its own thread. When idle, it posts
// the run function to the main thread and goes back to sleep at once,
// without waiting for a map. The destructor stops the job through its stop
// token and waits for it to return: at most one idle check, whose bus calls
// are bounded by their time-outs. A run already posted then does nothing.
// `clock`, `conditions` and `log` must outlive the scheduler.
class IdleStoryMapScheduler {
public:
    // Names the job in log lines.
    static constexpr std::string_view kActivityIdentifier = "lk.norvane.dravik.idle-story-map";
    static constexpr double kIntervalSeconds = 3600;
    // A wake that finds the machine busy tries again this much later.
    static constexpr double kDeferredRetrySeconds = 300;

    static constexpr double kAlwaysDueSeconds = 21'600;
    static constexpr double kUsedSpaceDueSeconds = 1'800;
    static constexpr std::int64_t kUsedSpaceChangeBytes = 5'000'000'000;

    IdleStoryMapScheduler(Clock& clock, IdleConditions& conditions, std::shared_ptr<MainExecutor> main,
                          SystemLog& log = SystemLog::system());
    ~IdleStoryMapScheduler();
    IdleStoryMapScheduler(const IdleStoryMapScheduler&) = delete;
    IdleStoryMapScheduler& operator=(const IdleStoryMapScheduler&) = delete;

    // Starts the hourly job with `run`, called on the main thread; later
    // calls do nothing.
    void start(std::function<void()> run);
    bool isStarted() const { return m_isStarted; }

    // Whether a new map is due: six hours after `lastMap`, or from half an
    // hour on when the used space moved by 5 GB either way on a volume whose
    // total stayed within the Story's tolerance.
    static bool isDue(const StorageStoryCheckpoint& lastMap, const StorageSnapshot& storage, Date now);

private:
    struct Shared {
        bool released = false;  // main thread only
    };

    void runJob(std::stop_token stop);

    Clock& m_clock;
    IdleConditions& m_conditions;
    std::shared_ptr<MainExecutor> m_main;
    SystemLog& m_log;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::function<void()> m_run;  // set once by start(), read by the job
    bool m_isStarted = false;
    TaskGroup m_tasks;
    BackgroundTask m_job;  // last: cancelled before anything above goes
};

}  // namespace dravik
