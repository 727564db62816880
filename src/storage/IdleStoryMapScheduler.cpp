/*
 * Runs a background loop that sleeps, checks for idleness and posts the run function to the main
 * thread, then sleeps again: an hour after a post, five minutes after a busy check. The separate
 * isDue test is not consulted by the loop.
 */
#include "storage/IdleStoryMapScheduler.h"

#include <algorithm>
#include <string>

#include "core/Saturating.h"
#include "storage/StorageStoryAnalysis.h"

namespace dravik {
namespace {

constexpr std::string_view kLogCategory = "Story";

std::uint64_t secondsLater(std::uint64_t nanoseconds, double seconds) {
    return nanoseconds + static_cast<std::uint64_t>(seconds * 1e9);
}

std::int64_t usedBytes(const StorageSnapshot& storage) {
    return std::max<std::int64_t>(saturatingSubtract(storage.total, storage.available), 0);
}

}  // namespace

IdleStoryMapScheduler::IdleStoryMapScheduler(Clock& clock, IdleConditions& conditions,
                                             std::shared_ptr<MainExecutor> main, SystemLog& log)
    : m_clock(clock), m_conditions(conditions), m_main(std::move(main)), m_log(log) {}

IdleStoryMapScheduler::~IdleStoryMapScheduler() {
    // Set before the wait, on the main thread where posted runs check it, so a run still queued
    // finds it true and does nothing.
    m_shared->released = true;
    m_job.cancel();
    m_job.wait();
}

void IdleStoryMapScheduler::start(std::function<void()> run) {
    if (m_isStarted) return;
    m_isStarted = true;
    m_run = std::move(run);
    m_job = m_tasks.start([this](std::stop_token stop) { runJob(stop); });
}

void IdleStoryMapScheduler::runJob(std::stop_token stop) {
    std::uint64_t wake = secondsLater(m_clock.continuousNanoseconds(), kIntervalSeconds);
    while (m_clock.sleepUntil(wake, stop)) {
        const bool idle = m_conditions.isIdle();
        // A stop may arrive during the idle check; nothing is posted after it is seen.
        if (stop.stop_requested()) return;
        // From the moment of waking, not from the missed deadline: after a
        // suspend the job wakes once, not once for every hour it slept.
        const std::uint64_t now = m_clock.continuousNanoseconds();
        if (!idle) {
            wake = secondsLater(now, kDeferredRetrySeconds);
            continue;
        }
        // The closure holds its own copies and never touches `this`, since it may run after the
        // scheduler is gone.
        m_main->post([shared = m_shared, run = m_run] {
            if (!shared->released) run();
        });
        m_log.log(kLogCategory, std::string(kActivityIdentifier) + ": the computer is idle; asking for a Story map");
        wake = secondsLater(now, kIntervalSeconds);
    }
}

// An hour after the last map, 6 GB of movement makes a new one due, while 3 GB waits for the
// six-hour mark. A clock set back gives a negative elapsed time, which is not due.
bool IdleStoryMapScheduler::isDue(const StorageStoryCheckpoint& lastMap, const StorageSnapshot& storage, Date now) {
    const double elapsed = now - lastMap.capturedAt;
    if (elapsed >= kAlwaysDueSeconds) return true;
    if (elapsed < kUsedSpaceDueSeconds) return false;
    if (!sameStoryVolumeSize(lastMap.storage.total, storage.total)) return false;
    const std::int64_t moved = saturatingMagnitude(saturatingSubtract(usedBytes(storage), usedBytes(lastMap.storage)));
    return moved >= kUsedSpaceChangeBytes;
}

}  // namespace dravik
