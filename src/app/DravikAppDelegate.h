#pragma once

// Decides at launch whether the application shows its window or runs in the
// background, starts the updater and the notification clicks, lets running
// work reach a safe stop on quit within fixed limits, and relaunches the
// application when asked to.
//
// Threads: main thread only. The quit waits are a MainThreadAlarm and the
// completions' callbacks, both on the main thread; nothing here blocks.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppPorts.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

class DravikAppDelegate {
public:
    // The MCP server starts the application for an agent with this argument.
    static constexpr const char* kAgentLaunchArgument = "--agent-launch";
    static constexpr double kCleanupWait = 15;
    static constexpr double kContainerWait = 45;

    enum class TerminateReply { cancel, now, later };

    struct Dependencies {
        std::shared_ptr<MainExecutor> mainExecutor;  // required
        std::shared_ptr<Clock> clock;                // required
        std::shared_ptr<QuitConfirming> partitioning;   // required
        std::shared_ptr<FinishingWork> containers;      // required
        std::shared_ptr<CleanupQuitting> cleanup;       // required
        std::function<void()> offerMove;                // the offer to move into Applications
        std::function<void()> startUpdater;
        std::function<void()> installNotificationDelegate;
        // Starts the application again once this process is done with its files.
        std::function<void()> relaunch;
    };

    // Throws std::invalid_argument when a required dependency is missing.
    explicit DravikAppDelegate(Dependencies dependencies);
    DravikAppDelegate(const DravikAppDelegate&) = delete;
    DravikAppDelegate& operator=(const DravikAppDelegate&) = delete;

    // A start at login or for an agent: "--launched-at-login" or
    // "--agent-launch" anywhere after the program's name.
    static bool isBackgroundStart(const std::vector<std::string>& arguments);

    // The end of launch; `arguments` as main() got them. A background start
    // shows no window and makes no offer to move.
    void didFinishLaunching(const std::vector<std::string>& arguments);
    // The main window came on screen. A background start opens no window at
    // launch, so the first one to appear was asked for: it stays, and the
    // background start is over.
    void windowAppeared() { m_launchedAtLogin = false; }

    // A quit was asked for. With `later`, `proceed` is called on the main
    // thread once the running work has stopped or its time is up, or
    // `cancelled` once the person chose not to quit after all.
    TerminateReply shouldTerminate(std::function<void()> proceed, std::function<void()> cancelled = {});
    // The last step before the process ends, after every store was written.
    void willTerminate();

    // Calls `then` once, on the main thread, when `work` finishes or
    // `seconds` have passed on the continuous clock, whichever comes first.
    // The work is never cancelled. The returned handle keeps the time limit
    // armed; dropping it forgets the wait and `then` is never called.
    [[nodiscard]] static std::shared_ptr<void> waitFor(const std::shared_ptr<WorkCompletion>& work, double seconds,
                                                       std::shared_ptr<MainExecutor> executor,
                                                       std::shared_ptr<Clock> clock, std::function<void()> then);

    // Set by the window and menu wiring; weak, as the application owns the model.
    void setModel(std::weak_ptr<TessikModel> model) { m_model = std::move(model); }
    bool hasModel() const { return !m_model.expired(); }

    bool launchedAtLogin() const { return m_launchedAtLogin; }
    bool relaunchAfterQuit() const { return m_relaunchAfterQuit; }
    void setRelaunchAfterQuit(bool relaunch) { m_relaunchAfterQuit = relaunch; }
    bool isWaitingToQuit() const { return static_cast<bool>(m_wait); }

private:
    // The quit once the partitioning model agreed.
    TerminateReply finishWork(std::function<void()> proceed);
    void waitForContainerWork(std::shared_ptr<WorkCompletion> containerWork, std::uint64_t quitRequestedAt,
                              std::function<void()> proceed);

    Dependencies m_deps;
    std::weak_ptr<TessikModel> m_model;
    bool m_relaunchAfterQuit = false;
    bool m_launchedAtLogin = false;
    std::shared_ptr<void> m_wait;  // the quit's bounded wait under way
};

}  // namespace dravik
