/*
 * Handles the start and the quit of the application. A quit passes through shouldTerminate, which
 * gets the partitioning model's answer, and finishWork, which asks the container and cleanup work
 * to stop and waits for them one after the other. `m_wait` holds the wait under way, and replacing
 * or clearing it drops the previous one. Callers get either an immediate reply or `later` followed
 * by a callback, so each path must use just one of the two.
 */
#include "app/DravikAppDelegate.h"

#include <algorithm>
#include <stdexcept>

#include "app/LoginItem.h"
#include "model/TessikModel.h"

namespace dravik {
namespace {

// A wait that two sources can end, the alarm and the work's completion; `done` lets the first
// through and ignores the second.
struct BoundedWait {
    bool done = false;
    std::function<void()> then;
    MainThreadAlarm alarm;

    void finish() {
        if (done) return;
        done = true;
        alarm.cancel();
        // Moved out so that the callback and what it captured are released once the call returns.
        // The callback may replace the delegate's handle to this wait; the strong pointer the
        // caller of finish() holds keeps the object alive until then.
        auto call = std::move(then);
        call();
    }
};

}  // namespace

DravikAppDelegate::DravikAppDelegate(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    if (!m_deps.mainExecutor || !m_deps.clock || !m_deps.partitioning || !m_deps.containers || !m_deps.cleanup)
        throw std::invalid_argument("DravikAppDelegate: a required dependency is missing");
}

bool DravikAppDelegate::isBackgroundStart(const std::vector<std::string>& arguments) {
    // The minimum skips the program's name yet stays in range for an empty list, where both
    // iterators are the end.
    return LoginItem::wasLaunchedAtLogin(arguments) ||
           std::any_of(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(),
                       [](const std::string& a) { return a == kAgentLaunchArgument; });
}

void DravikAppDelegate::didFinishLaunching(const std::vector<std::string>& arguments) {
    // A background start skips the offer, as nobody may be there to answer it; the updater and the
    // notification clicks are set up either way.
    if (isBackgroundStart(arguments))
        m_launchedAtLogin = true;
    else if (m_deps.offerMove)
        m_deps.offerMove();
    if (m_deps.startUpdater) m_deps.startUpdater();
    if (m_deps.installNotificationDelegate) m_deps.installNotificationDelegate();
}

DravikAppDelegate::TerminateReply DravikAppDelegate::shouldTerminate(std::function<void()> proceed,
                                                                    std::function<void()> cancelled) {
    // Without a model there is nothing to ask or stop, so the quit goes ahead at once.
    if (m_model.expired()) return TerminateReply::now;
    struct Answer {
        bool given = false;
        bool yes = false;
        bool deferred = false;  // shouldTerminate returned before the answer came
    };
    // Shared between this call and the callback, because confirmQuit may answer during the call or
    // long after it returned. An answer given during the call is only recorded, and the code below
    // turns it into the reply; `deferred` marks that the callback must act itself. `given` drops a
    // repeated answer.
    auto answer = std::make_shared<Answer>();
    m_deps.partitioning->confirmQuit([this, answer, proceed, cancelled = std::move(cancelled)](bool yes) {
        if (answer->given) return;
        answer->given = true;
        answer->yes = yes;
        if (!answer->deferred) return;
        if (!yes) {
            // A refused quit also forgets the relaunch, or the next ordinary quit would start the
            // application again.
            m_relaunchAfterQuit = false;
            if (cancelled) cancelled();
        } else if (finishWork(proceed) == TerminateReply::now) {
            proceed();
        }
    });
    if (!answer->given) {
        answer->deferred = true;
        return TerminateReply::later;
    }
    if (!answer->yes) {
        m_relaunchAfterQuit = false;
        return TerminateReply::cancel;
    }
    return finishWork(std::move(proceed));
}

// Returns `now` without calling `proceed` when nothing runs; otherwise `proceed` is called when
// the last wait ends.
DravikAppDelegate::TerminateReply DravikAppDelegate::finishWork(std::function<void()> proceed) {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return TerminateReply::now;
    // Both are asked to stop before any waiting, so they wind down side by side.
    std::shared_ptr<WorkCompletion> containerWork = m_deps.containers->finishingWork(kContainerWait);
    std::shared_ptr<WorkCompletion> cleanupWork = m_deps.cleanup->stopCleanupBeforeQuitting(*model);
    if (!containerWork && !cleanupWork) return TerminateReply::now;

    const std::uint64_t requestedAt = m_deps.clock->continuousNanoseconds();
    // With container work alone, this first wait is already on that work, and its time counts
    // towards the container limit.
    const std::shared_ptr<WorkCompletion>& first = cleanupWork ? cleanupWork : containerWork;
    m_wait = waitFor(first, kCleanupWait, m_deps.mainExecutor, m_deps.clock,
                     [this, containerWork, requestedAt, proceed = std::move(proceed)]() mutable {
                         if (containerWork)
                             waitForContainerWork(std::move(containerWork), requestedAt, std::move(proceed));
                         else {
                             // Cleared before `proceed`, so isWaitingToQuit() is already false
                             // when it runs.
                             m_wait.reset();
                             proceed();
                         }
                     });
    return TerminateReply::later;
}

void DravikAppDelegate::waitForContainerWork(std::shared_ptr<WorkCompletion> containerWork,
                                             std::uint64_t quitRequestedAt, std::function<void()> proceed) {
    // The container model ends its work within its own limit; the rest of
    // that limit bounds the wait all the same, so a quit can never hang.
    const double elapsed =
        static_cast<double>(m_deps.clock->continuousNanoseconds() - quitRequestedAt) / 1'000'000'000.0;
    // The limit runs from the quit request, not from here: if cleanup took 10 seconds, 35 of the
    // 45 remain, and if it used its full 15, 30 remain. The maximum turns an overrun into a zero
    // wait instead of a negative one.
    m_wait = waitFor(containerWork, std::max(0.0, kContainerWait - elapsed), m_deps.mainExecutor, m_deps.clock,
                     [this, proceed = std::move(proceed)] {
                         m_wait.reset();
                         proceed();
                     });
}

void DravikAppDelegate::willTerminate() {
    if (m_relaunchAfterQuit && m_deps.relaunch) m_deps.relaunch();
}

std::shared_ptr<void> DravikAppDelegate::waitFor(const std::shared_ptr<WorkCompletion>& work, double seconds,
                                                 std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock,
                                                 std::function<void()> then) {
    auto wait = std::make_shared<BoundedWait>();
    wait->then = std::move(then);
    // The alarm and the work hold only weak pointers, so the returned handle is the sole owner and
    // dropping it silences both.
    std::weak_ptr<BoundedWait> weak = wait;
    wait->alarm = MainThreadAlarm::after(std::move(executor), std::move(clock), seconds, [weak] {
        if (auto w = weak.lock()) w->finish();
    });
    // Null work leaves the time limit as the only way to finish.
    if (work)
        work->whenFinished([weak] {
            if (auto w = weak.lock()) w->finish();
        });
    return wait;
}

}  // namespace dravik
