/*
 * Turns the ticked items into a plan for review, then carries out the accepted plan on a worker
 * while changes to the model go through the main thread. review() publishes the plan, execute()
 * takes it only while it is still the current one, and runCleanup() goes from the service's
 * cleanup to the saved receipt and a last main-thread step that ends the work. The activity's work
 * value is the shared gate: a review, a cleanup or a registry restore does nothing while it is
 * set. finishingWork() offers a time-limited completion over whatever is still running.
 */
#include "containers/ContainerCleanupJob.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "containers/ContainerStorageError.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

using containermodel::Attempt;
using containermodel::attempt;
using containermodel::orbStack;

namespace {

// A worker's wait for one main-thread step.
class Handoff {
public:
    void signal() {
        {
            // The flag changes under the mutex, so a waiter that has just tested it cannot miss
            // the notification that follows.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        // The predicate covers a signal that came before the wait, which then returns at once, as
        // well as spurious wake-ups.
        m_changed.wait(lock, [&] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

// Signals when called, and in any case when the last copy of the function
// holding it goes: a job the executor drops at shutdown, or a chain that
// ends without calling back, does not leave the worker waiting for ever.
class HandoffSignal {
public:
    explicit HandoffSignal(std::shared_ptr<Handoff> handoff) : m_handoff(std::move(handoff)) {}
    HandoffSignal(const HandoffSignal&) = delete;
    HandoffSignal& operator=(const HandoffSignal&) = delete;
    // After an explicit call this signals a second time, which changes nothing because the flag is
    // never reset.
    ~HandoffSignal() { m_handoff->signal(); }
    void operator()() const { m_handoff->signal(); }

private:
    std::shared_ptr<Handoff> m_handoff;
};

// Posts `step` to the main thread and blocks the worker until the step
// calls the function it is given (at once, or at the end of its own chain).
template <class Step>
void awaitOnMain(MainExecutor& executor, Step step) {
    // Shared between the worker and the signal, so the object outlives whichever side finishes
    // first, even while notify_all is still running.
    auto handoff = std::make_shared<Handoff>();
    {
        // The inner block ends the worker's own references to the signal before it waits. If they
        // lived on, a dropped step could not trigger the destructor and the wait would never end.
        auto signal = std::make_shared<HandoffSignal>(handoff);
        std::function<void()> done = [signal] { (*signal)(); };
        executor.post([step = std::move(step), done = std::move(done)]() mutable { step(std::move(done)); });
    }
    handoff->wait();
}


// Runs `step` on the main thread through `ask` and waits until it has run
// (or the main thread dropped it: the application is going away).
template <class Step>
void runOnMain(const BackgroundSteps::Asker& ask, Step step) {
    // The step is captured by reference, which works because the call blocks until the step has
    // run or been dropped. The returned true only gives the asker a value to pass back.
    ask([&step] {
        step();
        return true;
    });
}

}  // namespace

// The calls and the members of Parts are kept as references, so the objects behind them must
// outlive this job.
ContainerCleanupJob::ContainerCleanupJob(const ContainerServiceSteps& calls, std::shared_ptr<MainExecutor> executor,
                                         std::shared_ptr<Clock> clock,
                                         std::shared_ptr<AccessibilityAnnouncing> announcer, Parts parts)
    : m_calls(calls),
      m_executor(std::move(executor)),
      m_clock(std::move(clock)),
      m_announcer(std::move(announcer)),
      m_parts(parts) {}

std::shared_ptr<TaskCompletion> ContainerCleanupJob::finishingWork(double upToSeconds) {
    std::vector<std::shared_ptr<TaskCompletion>> held;
    if (m_cleanupTask) held.push_back(m_cleanupTask);
    if (auto removal = m_parts.virtualMachines.removalTask()) held.push_back(std::move(removal));
    if (held.empty()) return nullptr;
    // One completion for all of them, awaited in turn. The step holds
    // itself weakly: each wait it registers holds it.
    auto all = std::make_shared<TaskCompletion>(m_executor);
    // Walks the held tasks by index: with two of them, step 0 waits for the first, step 1 for the
    // second, and step 2 equals the size and finishes the joint completion. The order does not
    // matter, since the end comes with the last task either way.
    auto step = std::make_shared<std::function<void(std::size_t)>>();
    *step = [held, all, weakStep = std::weak_ptr<std::function<void(std::size_t)>>(step)](std::size_t next) {
        if (next >= held.size()) return all->finish();
        auto again = weakStep.lock();
        if (!again) return;
        held[next]->whenFinished([again, next] { (*again)(next + 1); });
    };
    (*step)(0);
    // The limit covers the whole chain and not each task: with 5 seconds and two tasks, the result
    // ends after 5 seconds at the latest, not 10.
    return wait(all, upToSeconds, m_executor, m_clock);
}

std::shared_ptr<TaskCompletion> ContainerCleanupJob::wait(const std::shared_ptr<TaskCompletion>& task,
                                                          double upToSeconds,
                                                          const std::shared_ptr<MainExecutor>& executor,
                                                          const std::shared_ptr<Clock>& clock) {
    // Ties the result to its timer, so that the task's callback can cancel the timer and finish
    // the result together.
    struct Waiter {
        std::shared_ptr<TaskCompletion> result;
        MainThreadAlarm timer;
    };
    auto waiter = std::make_shared<Waiter>();
    waiter->result = std::make_shared<TaskCompletion>(executor);
    // The task's waiting list owns the waiter; the timer only looks at it.
    waiter->timer = MainThreadAlarm::after(executor, clock, upToSeconds, [weak = std::weak_ptr<Waiter>(waiter)] {
        if (auto w = weak.lock()) w->result->finish();
    });
    auto result = waiter->result;
    // After a timeout this callback stays registered and finishes the result again when the task
    // ends; the task itself is not touched by the timeout.
    task->whenFinished([waiter] {
        waiter->timer.cancel();
        waiter->result->finish();
    });
    return result;
}

void ContainerCleanupJob::review() {
    auto& activity = m_parts.activity;
    const auto& snapshot = m_parts.analysis.snapshot().value();
    // A plan is only built when no work is under way and the analysis belongs to the engine now
    // selected. The null test must come before the snapshot is dereferenced.
    if (activity.work().value() || !snapshot || !(snapshot->engine == m_parts.engines.engine().value())) return;
    activity.actionIssue().set(std::nullopt);
    const auto& analysis = m_parts.analysis;
    const auto part = analysis.returnablePart();
    // Empty space counts as selected only if the option is on and the analysis found a returnable
    // part larger than zero bytes.
    const bool returnSpace = analysis.returnEmptySpace().value() && part && part->bytes > 0;
    try {
        activity.plan().set(ContainerCleanupPlan(*snapshot, analysis.selectedRepositories().value(),
                                                 analysis.includeUnusedImages().value(),
                                                 analysis.includeBuildCache().value(),
                                                 analysis.selectedVolumes().value(), returnSpace,
                                                 analysis.emptySpaceBytes(), *m_clock));
    } catch (const ContainerStorageError& error) {
        // Age decides whether analyzing again is offered: a snapshot dated 1000 with the clock at
        // 1900 is 900 seconds old and gets Retry::analyze, while at 1899 the error has another
        // cause and gets Retry::none.
        const bool stale = m_clock->now() - snapshot->date >= ContainerCleanupPlan::kMaximumAge;
        activity.actionIssue().set(ContainerActionIssue{kReviewNotOpened, ContainerStorageServicing::describe(error),
                                                        stale ? ContainerActionIssue::Retry::analyze
                                                              : ContainerActionIssue::Retry::none});
    }
}

void ContainerCleanupJob::execute(const ContainerCleanupPlan& reviewed) {
    auto& activity = m_parts.activity;
    // Comparing ids makes a request for a plan that has since been replaced or closed do nothing.
    if (activity.work().value() || !activity.plan().value() || !(activity.plan().value()->id() == reviewed.id()))
        return;
    const auto& snapshot = m_parts.analysis.snapshot().value();
    if (!snapshot || !(snapshot->id == reviewed.snapshot().id)) return;
    // A copy: the caller may pass the model's own plan, cleared by the run.
    ContainerCleanupPlan plan = reviewed;
    activity.status().set(kCheckingReview);
    activity.work().set(ContainerActivity::Work::cleaning);
    activity.error().set(std::nullopt);
    activity.actionIssue().set(std::nullopt);
    // Created before the launch, so finishingWork() finds the cleanup from the moment it is
    // started.
    m_cleanupTask = std::make_shared<TaskCompletion>(m_executor);
    // The raw `this` stays valid through `keep`, which is moved on into runCleanup(); the lambda
    // is mutable to allow that move.
    m_calls.steps().launch([this, keep = m_calls.hold().keep(), ask = m_calls.steps().asker(),
                            plan = std::move(plan)](std::stop_token stop) mutable {
        runCleanup(std::move(keep), ask, plan, std::move(stop));
    });
}

void ContainerCleanupJob::runCleanup(std::shared_ptr<const void> keep, const BackgroundSteps::Asker& ask,
                                     const ContainerCleanupPlan& plan, std::stop_token stop) {
    const std::shared_ptr<ContainerStorageServicing> service = m_calls.service();
    const std::shared_ptr<MainExecutor> executor = m_executor;
    ContainerCleanupJob* const job = this;  // alive while `keep` is held
    // Copies the references, not the objects, so the steps below can capture them by value.
    const Parts parts = m_parts;
    const ContainerEngine& engine = plan.snapshot().engine;

    // Each main-thread step is asked without the stop token (see the header).
    runOnMain(ask, [parts] { parts.activity.plan().set(std::nullopt); });
    // Blocks the service until the status is set, which is also why the text can be captured by
    // reference.
    const ContainerStorageServicing::ProgressCallback progress = [ask, parts](const std::string& text) {
        runOnMain(ask, [parts, &text] { parts.activity.status().set(text); });
    };
    using Checkpoint = ContainerStorageServicing::CheckpointCallback;
    const Checkpoint checkpoint = [ask, parts](const ContainerCleanupReceipt& receipt) {
        runOnMain(ask, [parts, &receipt] { parts.pastCleanups.storeCheckpoint(receipt); });
    };
    ContainerCleanupReceipt receipt = service->cleanup(plan, progress, checkpoint, stop);

    // OrbStack is stopped again only if the analysis recorded having started it and the plan ran
    // on it. When the main thread drops the question there is no answer, and value_or leaves
    // OrbStack running.
    const bool stopsOrbStack = ask([parts, &engine] {
                                   const bool stops = parts.analysis.startedOrbStack().value() && engine == orbStack();
                                   if (stops) parts.activity.status().set(kRestoringOrbStack);
                                   return stops;
                               }).value_or(false);
    if (stopsOrbStack) {
        // A failed stop must not lose the receipt: it becomes one more issue in it, and the
        // started flag stays set because only success clears it.
        const auto stopped = attempt([&] {
            service->stopOrbStack(stop);
            return true;
        });
        if (stopped.value)
            runOnMain(ask, [parts] { parts.analysis.setStartedOrbStack(false); });
        else
            receipt.issues.push_back(stopped.failure);
    }
    // Measured after the cleanup and the OrbStack step, and before the save, so the stored receipt
    // holds the final figure.
    receipt.afterAllocated = service->allocatedBytes(engine, stop);

    // The receipt is captured by reference while the worker waits here. Moving `done` into
    // refreshDiskSizes() delays the next step until the sizes have been read.
    awaitOnMain(*executor, [parts, &receipt](std::function<void()> done) {
        parts.pastCleanups.save(receipt);
        parts.analysis.clearTicks();
        parts.activity.status().set(ContainerAnalysis::kReadingStatus);
        parts.engines.refreshDiskSizes(std::move(done));
    });

    // The last step also lets go of the model, on the main thread.
    executor->post([keep = std::move(keep), job, parts, engine, returnsEmptySpace = plan.returnsEmptySpace(),
                    needsReview = !receipt.issues.empty()] {
        if (returnsEmptySpace) parts.virtualMachines.analyze();
        parts.activity.endWork();
        if (job->m_announcer)
            job->m_announcer->announce(needsReview ? kCleanupNeedsReview : kCleanupComplete,
                                       AnnouncementPriority::medium);
        const auto& availability = parts.engines.availability();
        const auto state = availability->find(parts.engines.engine()->id());
        // The new read follows the engine selected now, which may have changed during the cleanup.
        // If it is not known to be running, or analysis on open is off, the cleaned engine's
        // outdated results are dropped instead.
        if (parts.analysis.analyzesOnOpen() && state != availability->end() &&
            state->second == ContainerEngineAvailability::running) {
            parts.analysis.read(false);
        } else {
            parts.analysis.forget(engine);
        }
        // The member is emptied before finish(), so code that runs on completion already sees no
        // cleanup under way.
        if (auto task = std::exchange(job->m_cleanupTask, nullptr)) task->finish();
    });
}

void ContainerCleanupJob::restoreRegistry(const StoppedRegistry& shown) {
    auto& activity = m_parts.activity;
    const auto& snapshot = m_parts.analysis.snapshot().value();
    if (activity.work().value() || !snapshot || !(snapshot->engine == m_parts.engines.engine().value())) return;
    const StoppedRegistry registry = shown;  // may point into the snapshot
    activity.status().set(registry.needsStart ? "Starting " + registry.name + "\u2026"
                                              : "Restoring " + registry.name + "\u2019s restart setting\u2026");
    activity.work().set(ContainerActivity::Work::startingOrStopping);
    activity.actionIssue().set(std::nullopt);
    // Copied now, to be compared at the end with whatever engine is selected by then.
    const ContainerEngine engine = m_parts.engines.engine().value();
    m_calls.run<Attempt<bool>>(
        [registry, engine](ContainerStorageServicing& service, std::stop_token stop) {
            // Turns a failure into a value, so it can be carried to the second function and shown
            // there.
            return attempt([&] {
                service.restoreRegistry(registry, engine, stop);
                return true;
            });
        },
        [this, name = registry.name, engine](Attempt<bool> restored) {
            m_parts.activity.endWork();
            // After a switch to another engine the restored registry is not part of what is shown,
            // so no read starts; a failure is still reported below.
            if (m_parts.engines.engine().value() == engine) m_parts.analysis.read(false);
            // After the read has started: it clears the issue it finds.
            if (!restored.value)
                m_parts.activity.actionIssue().set(ContainerActionIssue{
                    name + " wasn\u2019t restored", restored.failure, ContainerActionIssue::Retry::none});
        });
}

}  // namespace dravik
