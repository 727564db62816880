#pragma once

#include <memory>
#include <stop_token>

#include "containers/ContainerActivity.h"
#include "containers/ContainerAnalysis.h"
#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerEngineWatch.h"
#include "containers/ContainerModelSteps.h"
#include "containers/PastContainerCleanups.h"
#include "containers/TaskCompletion.h"
#include "containers/VirtualMachineStorageModel.h"
#include "platform/AccessibilityAnnouncing.h"

namespace dravik {

class Clock;
class MainExecutor;

// The container cleanup: building the plan of the ticked items (which opens
// the review), running the reviewed plan on its engine, putting back a
// registry that a cleanup left stopped, and waiting for the work under way
// at quit.
//
// Threads: main thread, except the cleanup itself. It is one job on a worker
// of the model's group: it holds the whole model strongly and the service by
// shared_ptr, runs the service's cleanup there and does each main-thread
// step by asking the main thread through the model's background steps and
// waiting until it has run, so a checkpoint is stored before the next
// engine change. The job lets go of the model on the main thread;
// releasing the model neither cancels nor joins it.
//
// Two things stay the job's own rather than the asker's usual use. Its
// steps are asked without the stop token: asked with it, the asker gives up
// once stop is requested, so a cleanup stopped at quit would no longer store
// its last checkpoint or save its receipt. And the wait for the receipt's
// step is a hand-off of its own (awaitOnMain in the source): the asker
// answers when its step returns, while that wait lasts until the disk
// sizes' chain the step starts (refreshDiskSizes) calls back, later, on the
// main thread.
class ContainerCleanupJob {
public:
    static constexpr const char* kReviewNotOpened = "The review didn\u2019t open";
    static constexpr const char* kCheckingReview = "Checking the reviewed cleanup\u2026";
    static constexpr const char* kRestoringOrbStack = "Restoring OrbStack to its stopped state\u2026";
    static constexpr const char* kCleanupComplete = "Container cleanup complete";
    static constexpr const char* kCleanupNeedsReview = "Container cleanup finished with items to review";

    struct Parts {
        ContainerActivity& activity;
        ContainerEngineWatch& engines;
        ContainerAnalysis& analysis;
        PastContainerCleanups& pastCleanups;
        VirtualMachineStorageModel& virtualMachines;
    };

    ContainerCleanupJob(const ContainerServiceSteps& calls, std::shared_ptr<MainExecutor> executor,
                        std::shared_ptr<Clock> clock, std::shared_ptr<AccessibilityAnnouncing> announcer,
                        Parts parts);
    ContainerCleanupJob(const ContainerCleanupJob&) = delete;
    ContainerCleanupJob& operator=(const ContainerCleanupJob&) = delete;

    // Builds the plan of the ticked items (which opens the review); a plan
    // that cannot be built becomes the action issue.
    void review();
    // Runs the plan under review on its engine, saves the receipt and reads
    // again; ignored unless it is still the plan and analysis shown.
    void execute(const ContainerCleanupPlan& plan);
    // Puts back a registry that a cleanup left stopped, then reads again.
    void restoreRegistry(const StoppedRegistry& registry);

    // The running container cleanup: set when execute() starts it, finished
    // and cleared at its end.
    const std::shared_ptr<TaskCompletion>& cleanupTask() const { return m_cleanupTask; }
    // Stands in a running cleanup (tests of the quit's wait).
    void setCleanupTask(std::shared_ptr<TaskCompletion> task) { m_cleanupTask = std::move(task); }
    // The end of a running cleanup and machine removal, or of `upToSeconds`,
    // whichever comes first; null when neither runs. Nothing is cancelled.
    std::shared_ptr<TaskCompletion> finishingWork(double upToSeconds);
    // Ends when `task` ends or `upToSeconds` have passed on the continuous clock.
    static std::shared_ptr<TaskCompletion> wait(const std::shared_ptr<TaskCompletion>& task, double upToSeconds,
                                                const std::shared_ptr<MainExecutor>& executor,
                                                const std::shared_ptr<Clock>& clock);

private:
    // The cleanup job's body, on its worker; `keep` holds the model, `ask`
    // reaches the main thread.
    void runCleanup(std::shared_ptr<const void> keep, const BackgroundSteps::Asker& ask,
                    const ContainerCleanupPlan& plan, std::stop_token stop);

    const ContainerServiceSteps& m_calls;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AccessibilityAnnouncing> m_announcer;
    Parts m_parts;
    std::shared_ptr<TaskCompletion> m_cleanupTask;
};

}  // namespace dravik
