/*
 * Runs a disk tool as a child process and turns the way it ended into one exit code plus its text.
 * Launch problems, excess output and a missing status become exceptions, so a returned result
 * means that the tool ran to its end.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/DiskTool.h"
#include "platform/PosixError.h"
#include "platform/Processes.h"

extern char** environ;

namespace dravik {
namespace {

// 64 MiB, shared by both output streams because run() merges them.
constexpr std::size_t kOutputLimit = 64u << 20;

std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) variables.emplace_back(*entry);
    return variables;
}

}  // namespace

DiskToolResult ProcessDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& input) {
    ProcessRequest request;
    request.launch.executable = executable;
    request.launch.arguments = arguments;
    request.launch.environment = inheritedEnvironment();
    request.input = input;
    request.mergeOutput = true;
    request.outputLimit = kOutputLimit;
    ProcessResult result = m_runner.run(request, std::stop_token());
    // Tested before the status: a child stopped for its output has none and would be reported as
    // ECHILD.
    if (result.end == ProcessEnd::outputLimitExceeded) throw PosixError(EFBIG, executable);
    // Nothing else stops the child: there is no time limit and no stop request.
    if (!result.status) throw PosixError(ECHILD, executable);
    const ExitStatus& status = *result.status;
    // Signals follow the shell convention: SIGKILL (9) gives 128 + 9 = 137.
    return {status.kind == ExitStatus::Kind::exited ? status.value : 128 + status.value, std::move(result.output)};
}

DiskToolLaunch DiskTool::launchCommand(const std::string& executable, const std::vector<std::string>& arguments) {
    DiskToolLaunch launch;
    launch.argv.reserve(arguments.size() + 1);
    launch.argv.push_back(executable);
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    return launch;
}

}  // namespace dravik
