/*
 * Runs child processes to completion and reduces how they ended to one status number. run() does
 * the shared work; runAsAdmin() turns a failing status into an exception, while runAsUser()
 * returns the output whatever the status.
 */
#include "devtools/ProtectedSpaceProcess.h"

#include "devtools/ProtectedSpaceStatus.h"
#include "platform/Cancellation.h"

namespace dravik::ProtectedSpaceProcess {

Result run(const std::string& executable, const std::vector<std::string>& arguments, bool capturesErrors,
           std::stop_token stop, ProcessRunner& runner) {
    ProcessRequest request;
    request.launch.executable = executable;
    request.launch.arguments = arguments;
    request.launch.environment = currentEnvironment();
    request.mergeOutput = false;  // both drained by one loop, so neither pipe can fill and stall the child
    ProcessResult result = runner.run(request, stop);
    // Thrown before the output is looked at, so a stopped run never passes for a short result.
    if (result.end == ProcessEnd::cancelled) throw CancellationError();
    Result r;
    if (!result.status) {
        r.status = -1;  // stopped for too much output
    } else {
        // An end other than a normal exit is offset by 128, as shells do, so signal 15 gives 143.
        r.status = result.status->kind == ExitStatus::Kind::exited ? result.status->value : 128 + result.status->value;
    }
    r.output = std::move(result.output);
    if (capturesErrors) r.errors = std::move(result.errorOutput);
    return r;
}

std::string runAsAdmin(const std::string& command, const std::string& launcher, std::stop_token stop) {
    Result result = run(launcher, {"/bin/sh", "-c", command}, true, stop);
    if (result.status == 0) return std::move(result.output);
    throw ProtectedSpaceError(result.status == kPromptDismissed ? ProtectedSpaceError::Kind::cancelled
                                                                : ProtectedSpaceError::Kind::failed);
}

std::string runAsUser(const std::vector<std::string>& arguments, std::stop_token stop, const std::string& du) {
    // du also fails when it cannot read some folder, yet the totals it printed remain useful.
    return run(du, arguments, false, stop).output;
}

}  // namespace dravik::ProtectedSpaceProcess
