/*
 * Carries a request to the application through files in the mailbox and turns each way it can go
 * wrong into an AgentToolError with a message for the caller. send writes the request first,
 * starts the application if none is live, then waits in two stages. Between them it tries to
 * withdraw the request, and that result decides whether it may say that nothing was done or must
 * wait longer.
 */
#include "agent/AgentAppLink.h"

#include <exception>
#include <system_error>
#include <utility>

#include "agent/AgentToolError.h"
#include "cleanup/ErrorDescription.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

// For a request that was claimed but not answered in time, so no text here may say that nothing
// happened. A proposal's id is the request's own id, which lets the caller look it up later.
std::string stillWorkingMessage(const AgentRequest& request) {
    switch (request.kind) {
        case AgentRequest::Kind::scan:
            return "Dravik is still starting the scan. Try again in a minute.";
        case AgentRequest::Kind::propose:
            return "Dravik is still working on this. Check cleanup_status with proposal_id " + request.id.string() +
                   " shortly.";
        case AgentRequest::Kind::restore:
            return "Dravik is still working on this. Check cleanup_receipts shortly before trying again.";
    }
    return {};
}

}  // namespace

AgentAppLink::AgentAppLink()
    : AgentAppLink(AgentMailbox::standard(), std::make_shared<ProgramLauncher>(currentExecutablePath())) {}

AgentAppLink::AgentAppLink(AgentMailbox mailbox, std::shared_ptr<AppLauncher> launcher)
    : mailbox(std::move(mailbox)), m_launcher(std::move(launcher)) {}

std::optional<AgentAppPresence> AgentAppLink::runningApp() {
    m_launcher->reapEnded();
    return mailbox.runningApp();
}

AgentResponse AgentAppLink::send(const AgentRequest& request, double timeout) {
    // The rename of the finished file into "requests" is also what wakes the
    // serving application.
    try {
        mailbox.write(request, mailbox.requestURL(request.id));
    } catch (const std::exception& error) {
        throw AgentToolError("Dravik couldn't save the request: " + localizedDescription(error));
    }
    // The request is already in the mailbox at this point, so a newly started application has it
    // waiting.
    if (!runningApp()) {
        try {
            openApp();
        } catch (const AgentToolError&) {
            // A failed removal is swallowed here so that the rethrow below still passes on the
            // launch error, which is what the caller needs to know.
            try {
                removeFile(mailbox.requestURL(request.id));
            } catch (const std::system_error&) {
                // Unclaimed, it goes with the application's next look after 120 s.
            }
            throw;
        }
    }
    if (auto response = mailbox.waitForResponse(request.id, timeout)) return *response;
    // Withdrawing comes before the error, since only a successful withdrawal shows that nobody
    // claimed the request.
    if (mailbox.withdraw(request.id))
        throw AgentToolError(
            "Dravik didn't answer, so nothing was done. Make sure the latest Dravik is open, then try again.");
    // The application holds the claim: it may still carry the request out.
    if (auto response = mailbox.waitForResponse(request.id, claimedWait)) return *response;
    throw AgentToolError(stillWorkingMessage(request));
}

void AgentAppLink::openApp() {
    try {
        m_launcher->launch({kAgentLaunchArgument});
    } catch (const std::system_error&) {
        // send catches this type to take the request back, so a launch failure has to be converted
        // here.
        throw AgentToolError("Dravik isn't running and couldn't be opened. Open it, then try again.");
    }
}

}  // namespace dravik
