#pragma once

// The Agents pane's state and operations: the access switch, each client's
// connection state, connecting and disconnecting one client, and copying
// the server's command.
//
// Threads: made, used and destroyed on the main thread. Every status check,
// connect and disconnect blocks on files and on the login shell (up to its
// 20 s time-out), so each runs as a task on a thread of its own (never the
// shared pool, which a blocked shell would starve) in the pane's task group;
// each posts its result to the main thread, holding the pane weakly, so a
// result that lands after the pane is gone is dropped. Destroying the pane
// cancels its tasks (a running shell is stopped) without waiting for them.
// The "Copied" reset is a MainThreadAlarm on the continuous clock.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "agent/AgentConnections.h"
#include "agent/AgentMailbox.h"
#include "agent/AgentSettingsPresentation.h"
#include "core/Observable.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

class AgentSettingsPane : public std::enable_shared_from_this<AgentSettingsPane> {
public:
    static constexpr double kCopiedDuration = 2;
    static constexpr const char* kFallbackExecutable = "/Applications/Dravik.app/Contents/MacOS/TessikNative";

    struct Dependencies {
        AgentConnections connections;
        AgentMailbox mailbox;
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        // Puts plain text on the clipboard (main thread).
        std::function<void(const std::string&)> setClipboard;
        // Runs the shared agent bridge's mailbox check at once (main thread).
        std::function<void()> drainBridge;
    };

    // Reads the access switch from the mailbox once. Throws
    // std::invalid_argument when the executor or the clock is missing.
    static std::shared_ptr<AgentSettingsPane> create(Dependencies dependencies);
    ~AgentSettingsPane();
    AgentSettingsPane(const AgentSettingsPane&) = delete;
    AgentSettingsPane& operator=(const AgentSettingsPane&) = delete;

    // The executable to register: the running program's path, else the
    // fixed path when none is known.
    static std::string executablePath(const std::string& runningExecutable);

    const Observable<AgentSettingsState>& state() const { return m_state; }
    const AgentConnections& connections() const { return m_connections; }
    AgentSettingsPresentation presentation() const;

    void setAllowAgents(bool allowed);
    void copy(const std::string& text);
    // Checks every client again, each on its own task; each row changes as
    // its answer lands.
    void refresh();
    // Connects or disconnects one client, then checks it again.
    void change(AgentClient client, bool connect);

    // For tests and an orderly shutdown: blocks until no task runs (the
    // main thread must not be needed by a task meanwhile; tasks only post).
    void waitForTasks() const { m_tasks.waitUntilIdle(); }

private:
    explicit AgentSettingsPane(Dependencies dependencies);
    void finishChange(AgentClient client, bool connect, std::optional<std::string> failure,
                      AgentConnectionStatus status);
    void startStatusAfterChange(AgentClient client, bool connect, std::optional<std::string> failure);
    // Runs a job on the main thread while the pane lives; tasks hold it
    // instead of the pane.
    struct Poster {
        std::shared_ptr<MainExecutor> executor;
        std::weak_ptr<AgentSettingsPane> pane;
        void operator()(std::function<void(AgentSettingsPane&)> apply) const;
    };
    Poster poster();

    AgentConnections m_connections;
    AgentMailbox m_mailbox;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::function<void(const std::string&)> m_setClipboard;
    std::function<void()> m_drainBridge;
    Observable<AgentSettingsState> m_state;
    std::vector<MainThreadAlarm> m_copyResets;
    TaskGroup m_tasks;
};

}  // namespace dravik
