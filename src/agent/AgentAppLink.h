#pragma once

// The MCP server's way to the running application: whatever changes
// something (a scan, a cleanup proposal, a restore) is written as a request
// into the agent mailbox, the application is started in its agent mode when
// no live instance has announced itself, and the answer file is waited for.
//
// Threads: one thread at a time; send blocks it for the whole wait.

#include <memory>
#include <optional>

#include "agent/AgentMailbox.h"
#include "agent/AgentRecords.h"
#include "platform/AppLauncher.h"

namespace dravik {

class AgentAppLink {
public:
    // The argument the application is started with to serve agents.
    static constexpr const char* kAgentLaunchArgument = "--agent-launch";

    // The mailbox in the application-support folder; the application is this
    // very executable, as it was when the process started.
    AgentAppLink();
    AgentAppLink(AgentMailbox mailbox, std::shared_ptr<AppLauncher> launcher);

    AgentMailbox mailbox;
    // How much longer to wait once the application has claimed a request.
    double claimedWait = 15;

    // Hands the request to the application and returns its answer, ok or
    // not. Throws AgentToolError when the request cannot be written, the
    // application cannot be started, nobody took the request within
    // `timeout` seconds (the request is withdrawn: nothing was done), or the
    // application took it but did not answer within `claimedWait` more.
    AgentResponse send(const AgentRequest& request, double timeout);

    // The mailbox's live application instance, after reaping any instance
    // this link started that has ended.
    std::optional<AgentAppPresence> runningApp();

private:
    void openApp();

    std::shared_ptr<AppLauncher> m_launcher;
};

}  // namespace dravik
