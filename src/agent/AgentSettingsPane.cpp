/*
 * Keeps the Agents pane's observable state and runs the slow client operations away from the main
 * thread. A task takes copies of what it needs plus a Poster, does its blocking call, and posts a
 * closure that changes the state on the main thread. Refreshing is one such round trip per client.
 * A change is two in a row: connect or disconnect, then a status check, after which finishChange
 * writes the outcome. The access switch and the clipboard work directly on the calling thread.
 */
#include "agent/AgentSettingsPane.h"

#include <stdexcept>

#include "agent/AgentToolError.h"

namespace dravik {
namespace {

// A tool error gives its own description(); other exceptions fall back to what(). The reference
// keeps the dynamic type, which the cast depends on.
std::string descriptionOf(const std::exception& error) {
    if (const auto* tool = dynamic_cast<const AgentToolError*>(&error)) return tool->description();
    return error.what();
}

}  // namespace

// The pane must be owned by a shared_ptr from the start: weak_from_this() would otherwise be empty
// and each posted result would be dropped. The constructor is private, so make_shared cannot be
// used here.
std::shared_ptr<AgentSettingsPane> AgentSettingsPane::create(Dependencies dependencies) {
    if (!dependencies.mainExecutor || !dependencies.clock)
        throw std::invalid_argument("AgentSettingsPane needs a main executor and a clock");
    return std::shared_ptr<AgentSettingsPane>(new AgentSettingsPane(std::move(dependencies)));
}

AgentSettingsPane::AgentSettingsPane(Dependencies dependencies)
    : m_connections(std::move(dependencies.connections)),
      m_mailbox(std::move(dependencies.mailbox)),
      m_executor(std::move(dependencies.mainExecutor)),
      m_clock(std::move(dependencies.clock)),
      m_setClipboard(std::move(dependencies.setClipboard)),
      m_drainBridge(std::move(dependencies.drainBridge)) {
    AgentSettingsState initial;
    // Reads the member, since the mailbox in dependencies has already been moved from.
    initial.allowAgents = m_mailbox.agentsAllowed();
    m_state.set(std::move(initial));
}

AgentSettingsPane::~AgentSettingsPane() { m_tasks.cancelAll(); }

std::string AgentSettingsPane::executablePath(const std::string& runningExecutable) {
    return runningExecutable.empty() ? std::string(kFallbackExecutable) : runningExecutable;
}

AgentSettingsPresentation AgentSettingsPane::presentation() const {
    return AgentSettingsPresentation::present(m_state.value(), m_connections.executablePath);
}

AgentSettingsPane::Poster AgentSettingsPane::poster() {
    return Poster{m_executor, weak_from_this()};
}

void AgentSettingsPane::Poster::operator()(std::function<void(AgentSettingsPane&)> apply) const {
    // The pane is locked when the job runs, not when it is posted, and the locked pointer keeps
    // the pane alive until apply returns.
    executor->post([pane = pane, apply = std::move(apply)] {
        if (auto alive = pane.lock()) apply(*alive);
    });
}

void AgentSettingsPane::setAllowAgents(bool allowed) {
    try {
        // The mailbox is written before the state, so a failed write leaves allowAgents as it was
        // and skips the bridge check below.
        m_mailbox.setAgentsAllowed(allowed);
    } catch (const std::exception& error) {
        // The switch springs back to the stored value.
        m_state.modify([&](AgentSettingsState& s) { s.feedback = "Couldn't change agent access. " + descriptionOf(error); });
        return;
    }
    m_state.modify([&](AgentSettingsState& s) { s.allowAgents = allowed; });
    if (!allowed && m_drainBridge) m_drainBridge();
}

void AgentSettingsPane::copy(const std::string& text) {
    if (m_setClipboard) m_setClipboard(text);
    m_state.modify([](AgentSettingsState& s) { s.copied = true; });
    // Every copy resets the button 2 s after itself; a later copy does not
    // put off an earlier reset.
    std::erase_if(m_copyResets, [](const MainThreadAlarm& alarm) { return !alarm.isPending(); });
    std::weak_ptr<AgentSettingsPane> weak = weak_from_this();
    // Copies at 0 s and 1.5 s set resets for 2 s and 3.5 s: the button turns back at 2 s and the
    // second reset changes nothing.
    m_copyResets.push_back(MainThreadAlarm::after(m_executor, m_clock, kCopiedDuration, [weak] {
        if (auto pane = weak.lock()) pane->m_state.modify([](AgentSettingsState& s) { s.copied = false; });
    }));
}

void AgentSettingsPane::refresh() {
    for (AgentClient client : kAgentClients) {
        // The task captures copies and never `this`, so the pane may be destroyed while a status
        // call is still blocking.
        m_tasks.launch([post = poster(), connections = m_connections, client](std::stop_token stop) {
            AgentConnectionStatus status = connections.status(client, stop);
            // An answer obtained after a stop request may only reflect the interrupted call, so it
            // is not posted.
            if (stop.stop_requested()) return;
            post([client, status](AgentSettingsPane& pane) {
                pane.m_state.modify([&](AgentSettingsState& s) { s.statuses[client] = status; });
            });
        });
    }
}

void AgentSettingsPane::change(AgentClient client, bool connect) {
    // Both fields change in one step before the task starts, so the row shows progress at once and
    // old feedback does not sit beside a new attempt.
    m_state.modify([&](AgentSettingsState& s) {
        s.working = client;
        s.feedback.reset();
    });
    m_tasks.launch([post = poster(), connections = m_connections, client, connect](std::stop_token stop) {
        std::optional<std::string> failure;
        try {
            if (connect)
                connections.connect(client, stop);
            else
                connections.disconnect(client, stop);
        } catch (const std::exception& error) {
            // The text travels through the next two steps; an empty optional there means that the
            // change succeeded.
            failure = descriptionOf(error);  // shown as the client's status line
        }
        if (stop.stop_requested()) return;
        post([client, connect, failure](AgentSettingsPane& pane) { pane.startStatusAfterChange(client, connect, failure); });
    });
}

// Runs on the main thread as a posted job, because it uses the pane's task group. The client stays
// marked as working until finishChange.
void AgentSettingsPane::startStatusAfterChange(AgentClient client, bool connect, std::optional<std::string> failure) {
    m_tasks.launch([post = poster(), connections = m_connections, client, connect, failure](std::stop_token stop) {
        AgentConnectionStatus status = connections.status(client, stop);
        if (stop.stop_requested()) return;
        post([client, connect, failure, status](AgentSettingsPane& pane) {
            pane.finishChange(client, connect, failure, status);
        });
    });
}

void AgentSettingsPane::finishChange(AgentClient client, bool connect, std::optional<std::string> failure,
                                     AgentConnectionStatus status) {
    m_state.modify([&](AgentSettingsState& s) {
        // A failure takes precedence over the freshly read status, so the row tells why the change
        // did not work.
        s.statuses[client] = failure ? AgentConnectionStatus::failed(*failure) : status;
        s.working.reset();
        // Only a successful connect leaves a hint. After a successful disconnect the feedback
        // stays empty, as change() cleared it.
        if (!failure && connect) {
            if (client == AgentClient::claudeDesktop)
                s.feedback = "Quit and reopen Claude to start using Dravik.";
            else
                s.feedback = "Start a new " + AgentSettingsPresentation::clientName(client) + " session to use Dravik.";
        }
    });
    if (failure && client == AgentClient::claudeCode) {
        // Quoting keeps a path with spaces as one argument: /My Apps/x becomes '/My Apps/x' mcp at
        // the end of the command.
        copy("claude mcp add --scope user dravik -- " + shellQuoted(m_connections.executablePath) + " mcp");
        m_state.modify([](AgentSettingsState& s) {
            s.feedback = "Couldn't run Claude Code. The setup command is on your clipboard; paste it into Terminal.";
        });
    }
}

}  // namespace dravik
